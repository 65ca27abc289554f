// The compression thread alone, behind a double of the faces it takes (the compression device
// and the bookkeeping's device): a side scanned at one resolution and asked for at others comes
// out at the resolution each image asks for, whatever the acquisition's.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "common/ExtendedParams.h"
#include "compression/DocumentWaits.h"
#include "device/DocumentBookkeeping.h"
#include "device/OutsideLibraries.h"
#include "device/RecognitionBindings.h"
#include "documents/DocumentMaker.h"
#include "documents/DocumentScan.h"
#include "documents/NativeLayout.h"
#include "framework/CompressionDevice.h"
#include "framework/FamilyTraits.h"
#include "pipeline/BridgeThread.h"
#include "pipeline/BufferManager.h"
#include "pipeline/CompressionThread.h"
#include "pipeline/EngineMemory.h"
#include "pipeline/EventQueue.h"
#include "snmp/Snmp.h"
#include "support/TestFolders.h"
#include "support/WaitFor.h"
#include "support/images/ImageFixtures.h"

namespace sorvel::test {
namespace {

constexpr uint32_t kDocument = 5;
constexpr DWORD kGreyJpeg = 2;

class NoWaits final : public compression::IDocumentWaitSource {
public:
    bool IsVirtualEndorsementEnabled() override { return false; }
    bool IsFeeding() override { return true; }
    bool FindVirtualEndorsement(uint32_t, compression::IVirtualEndorsement*&) override { return false; }
    void RemoveVirtualEndorsement(uint32_t) override {}
    void SignalSoftwareOverload(uint32_t) override {}
    bool IsMicrCompleted(uint32_t, bool& known) override {
        known = false;
        return true;
    }
};

// The device as the compression thread and the documents' parts see it: a run's parameters
// and processing, and the images record the bridge would deliver.
class CompressionDeviceDouble final : public ICompressionDevice, public DocumentBookkeepingDevice {
public:
    ~CompressionDeviceDouble() {
        if (delivered) {
            for (uint32_t i = 0; i < 5; ++i) MemFree(delivered->table[i].buffer);
            MemFree(delivered->table);
            MemFree(delivered);
        }
    }

    // IWorkerDevice and the bookkeeping's lookups.
    const FamilyTraits& Traits() const override { return traits_; }
    uint32_t LogSerial() const override { return 7; }
    uint32_t GetDeviceState() const override { return 8; }
    bool PostBridgeEvent(int32_t code, uint32_t, void* data) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (code == CBridgeThread::kImages && !delivered) delivered = static_cast<_ImagesStruct*>(data);
        return true;
    }
    void ReportException(uint32_t code, uint32_t, int32_t, const char*) override { exceptions.push_back(code); }
    void SignalSoftwareOverload(uint32_t code, uint32_t, uint32_t) override { exceptions.push_back(code); }
    void AbortImages() override {}
    bool DocumentEnded(uint32_t) const override { return false; }
    CSnmp* Snmp() const override { return nullptr; }

    // ICompressionDevice
    const RegistryParams* RegistrySettings() const override { return nullptr; }
    CExtendedParams& ExtendedParams() override { return extended_; }
    _DeviceParameters CurrentParameters() const override { return parameters; }
    ProcessingSettings CurrentProcessing() const override { return processing; }
    bool CardReverseAcquisition() const override { return false; }
    std::array<int32_t, 2> ImageAdjustment(int) const override { return {0, 0}; }
    uint8_t FirstImageBottomCropping(int) const override { return 0; }
    OcrContext* OcrRecognition() override { return nullptr; }
    compression::IDocumentWaitSource& WaitSource() override { return waits_; }
    const COutsideLibraries& OutsideLibraries() const override { return libraries_; }
    const char* SerialNumber() const override { return "123456789"; }
    void SignalException(uint32_t code, uint32_t, int32_t, const char*) override { exceptions.push_back(code); }

    // The bookkeeping's device.
    ImageSpec GetImageSpec(uint32_t slot) const override {
        const ImageSpec* specs[4] = {&parameters.ImgF1, &parameters.ImgF2, &parameters.ImgR1, &parameters.ImgR2};
        return slot < 4 ? *specs[slot] : ImageSpec{};
    }
    void CountImageError() override { ++imageErrors; }
    std::unique_ptr<SnmpIqaImage> SampleImageQuality(uint32_t, int, const ImageEntry&, uint32_t) override {
        return nullptr;
    }
    void QueueImageQualitySample(std::unique_ptr<SnmpIqaImage>) override {}
    int32_t CurrentBridgeEvent(uint32_t*) const override { return -1; }
    CEventQueue& BridgeQueue() override { return bridgeQueue_; }
    uint32_t MaxPocket() const override { return 2; }
    bool LongDocumentMode() const override { return false; }
    bool PocketDecisionRequired() const override { return false; }
    void SetHostPocket(uint32_t, uint8_t) override {}
    bool ImagesAborted() const override { return false; }
    bool EndDocument(uint32_t) override { return true; }
    int IsUpStreamCompleted(uint32_t) override { return 0; }
    void SetImagesTransferred(uint32_t) override {}
    int CheckDocCompleted(uint32_t, int) override { return 0; }
    bool LogWholeCodelines() const override { return false; }
    void ReportMagneticException(uint32_t) override {}
    int SetDeviceError(uint32_t, int) override { return 1; }
    void SendSoftwareErrorTrap(int32_t, const char*) override {}

    _ImagesStruct* Delivered() {
        std::lock_guard<std::mutex> lock(mutex_);
        return delivered;
    }

    _DeviceParameters parameters{};
    ProcessingSettings processing;
    std::vector<uint32_t> exceptions;
    uint32_t imageErrors = 0;

private:
    TestFolders folders_;
    FamilyTraits traits_{};
    CExtendedParams extended_{"Software\\Corvan\\SorvelApi\\SeamEngine", 7};
    NoWaits waits_;
    COutsideLibraries libraries_;
    CEventQueue bridgeQueue_;
    std::mutex mutex_;
    _ImagesStruct* delivered = nullptr;
};

struct Resolutions {
    uint32_t acquisition;
    uint32_t first, second;  // the front's two images
};

class CompressionSeam : public ::testing::TestWithParam<Resolutions> {};

TEST_P(CompressionSeam, EachImageOfASideComesAtItsOwnResolutionNotTheAcquisitions) {
    const Resolutions r = GetParam();
    CompressionDeviceDouble device;
    device.parameters.ImgF1 = {kGreyJpeg, 0, r.first, 256, 80};
    device.parameters.ImgF2 = {kGreyJpeg, 0, r.second, 256, 80};
    device.processing.formats[0] = device.processing.formats[1] = kGreyJpeg;
    device.processing.imagesPerSide[0] = 2;

    CRecognitionBindings recognition;
    CDocumentBookkeeping documents(recognition, device);
    auto record = std::make_unique<DocumentRecord>();
    record->id = kDocument;
    record->imagesExpected[0] = 2;
    record->imageExpected[0] = true;
    documents.Table().Add(std::move(record));

    const documents::DocumentDescription cheque = documents::MakeCheque(codeline::Font::E13B, 3);
    const documents::NativeScan scan =
        documents::ScanSide(cheque, documents::Side::Front, documents::SideSettings{r.acquisition, 1});
    const std::vector<uint8_t> native = documents::NativeScanToDib(scan, documents::Side::Front);
    CBufferManager buffers;
    ASSERT_EQ(buffers.AllocateBuffers(uint32_t(native.size())), 1);
    ImageBufferDescriptor* side = buffers.GetBuffer();
    ASSERT_NE(side, nullptr);
    std::memcpy(side->buffer, native.data(), native.size());
    const fixtures::DibInfo info = fixtures::InfoOf(native.data());
    side->documentId = kDocument;
    side->side = 1;
    side->width = info.width;
    side->height = info.height;
    side->resolution = int32_t(r.acquisition);
    side->colourMode = 1;

    CEventQueue queue;
    CCompressionThread thread;
    thread.SetDevice(&device);
    thread.SetDocuments(&documents);
    thread.SetBufferManager(&buffers);
    thread.SetEventQueue(&queue);
    ASSERT_TRUE(thread.CreateSuspended("CompSeam", ThreadPriority::Normal));
    ASSERT_TRUE(thread.Resume());
    ASSERT_EQ(queue.Put(CCompressionThread::kCompressSide, kDocument, side), 1);
    const bool delivered = WaitFor([&] { return device.Delivered() != nullptr; }, 20000);
    thread.RequestStop();
    ASSERT_TRUE(thread.WaitForEnd(20000));
    ASSERT_TRUE(delivered);
    EXPECT_TRUE(device.exceptions.empty());
    EXPECT_EQ(device.imageErrors, 0u);

    // The cheque's width at each image's resolution, less the crop's margins and the trim to a
    // multiple of 8 (a few per cent); a side left at the acquisition's resolution is a third or
    // more off.
    const double inches = cheque.widthMm / 25.4;
    const _ImagesStruct* images = device.Delivered();
    const uint32_t wanted[2] = {r.first, r.second};
    for (uint32_t slot = 0; slot < 2; ++slot) {
        SCOPED_TRACE("front image " + std::to_string(slot + 1) + " at " + std::to_string(wanted[slot]) + " dpi");
        const ImageEntry& entry = images->table[slot];
        ASSERT_NE(entry.buffer, nullptr);
        const fixtures::Decoded jpeg = fixtures::DecodeJpeg(entry.buffer, entry.size);
        ASSERT_TRUE(jpeg.ok);
        EXPECT_NEAR(jpeg.width, inches * wanted[slot], 0.03 * inches * wanted[slot]);
        EXPECT_EQ(jpeg.densityX, int(wanted[slot]));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, CompressionSeam,
                         ::testing::Values(Resolutions{300, 200, 100}, Resolutions{200, 100, 200},
                                           Resolutions{600, 300, 200}),
                         [](const auto& info) {
                             const Resolutions& r = info.param;
                             return std::to_string(r.acquisition) + "_to_" + std::to_string(r.first) + "_and_" +
                                    std::to_string(r.second);
                         });

}  // namespace
}  // namespace sorvel::test
