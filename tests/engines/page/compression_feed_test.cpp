// A page-scanner document's images through the framework's compression and bridge threads to a
// host window, fed by a script of scanned sides in place of a feeding run: each side's snippets
// as the side is done, the images the pocket decision needs as soon as they are all there (a
// copy, the document keeping its own), and every image once the last side is done, whichever
// side came first.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/ExtendedParams.h"
#include "compression/DocumentWaits.h"
#include "device/DocTypeParameters.h"
#include "device/DocumentBookkeeping.h"
#include "device/ImageFormatRules.h"
#include "device/OutsideLibraries.h"
#include "device/RecognitionBindings.h"
#include "documents/DocumentMaker.h"
#include "documents/DocumentScan.h"
#include "documents/NativeLayout.h"
#include "framework/BridgeDevice.h"
#include "framework/CompressionDevice.h"
#include "framework/FamilyTraits.h"
#include "page/images/ImageDelivery.h"
#include "pipeline/BridgeThread.h"
#include "pipeline/BufferManager.h"
#include "pipeline/CompressionThread.h"
#include "pipeline/EngineMemory.h"
#include "pipeline/EventQueue.h"
#include "platform/window_messages.h"
#include "snmp/Snmp.h"
#include "support/TestFolders.h"
#include "support/WaitFor.h"
#include "support/images/ImageFixtures.h"

namespace sorvel::test {
namespace {

constexpr UINT kMessage = WM_USER + 9;
constexpr WPARAM kHostImages = 7, kHostSnippets = 8, kHostImageForDecision = 13;
constexpr uint32_t kDocument = 41;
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

// The device as both threads and the documents' parts see it: the type's parameters and
// processing, and a bridge queue that the compression thread's events go into.
class FeedDevice final : public ICompressionDevice, public IBridgeDevice, public DocumentBookkeepingDevice {
public:
    const FamilyTraits& Traits() const override { return traits_; }
    uint32_t LogSerial() const override { return 11; }
    uint32_t GetDeviceState() const override { return 8; }
    bool PostBridgeEvent(int32_t code, uint32_t id, void* data) override { return queue.Put(code, id, data) == 1; }
    void ReportException(uint32_t code, uint32_t id, int32_t trap, const char* text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        reported_.push_back({code, id, trap, text ? text : ""});
    }
    void SignalException(uint32_t code, uint32_t, int32_t, const char*) override { Exception(code); }
    void SignalSoftwareOverload(uint32_t code, uint32_t, uint32_t) override { Exception(code); }
    void AbortImages() override {}
    bool DocumentEnded(uint32_t) const override { return false; }
    CSnmp* Snmp() const override { return nullptr; }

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

    void BeforeNewDocument() override {}
    void AfterNewDocument(uint32_t) override {}
    void AfterSetItemOutput() override {}
    void FlushBridgeSpill() override {}
    void SetDownstreamComplete() override {}
    int KillDocument(uint32_t) override { return 1; }
    void CountImageError() override { Exception(0); }
    SnmpDevice& SnmpSubject() override { throw std::logic_error("the double reports to no SNMP agent"); }
    void SnmpReportStartingUp() override {}
    int SnmpSendDeviceStateChangeTrap(int) override { return 1; }

    ImageSpec GetImageSpec(uint32_t slot) const override {
        const ImageSpec* specs[4] = {&parameters.ImgF1, &parameters.ImgF2, &parameters.ImgR1, &parameters.ImgR2};
        return slot < 4 ? *specs[slot] : ImageSpec{};
    }
    std::unique_ptr<SnmpIqaImage> SampleImageQuality(uint32_t, int, const ImageEntry&, uint32_t) override {
        return nullptr;
    }
    void QueueImageQualitySample(std::unique_ptr<SnmpIqaImage>) override {}
    int32_t CurrentBridgeEvent(uint32_t*) const override { return -1; }
    CEventQueue& BridgeQueue() override { return queue; }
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

    std::vector<uint32_t> Exceptions() {
        std::lock_guard<std::mutex> lock(mutex_);
        return exceptions_;
    }
    // The exceptions that stop the run, with their document, trap type and text.
    struct Reported {
        uint32_t code, id;
        int32_t trap;
        std::string text;
        bool operator==(const Reported&) const = default;
    };
    std::vector<Reported> ReportedExceptions() {
        std::lock_guard<std::mutex> lock(mutex_);
        return reported_;
    }

    _DeviceParameters parameters{};
    ProcessingSettings processing;
    CEventQueue queue;

private:
    void Exception(uint32_t code) {
        std::lock_guard<std::mutex> lock(mutex_);
        exceptions_.push_back(code);
    }

    TestFolders folders_;
    FamilyTraits traits_{};
    CExtendedParams extended_{"Software\\Corvan\\SorvelApi\\PageFeedEngine", 11};
    NoWaits waits_;
    COutsideLibraries libraries_;
    std::mutex mutex_;
    std::vector<uint32_t> exceptions_;
    std::vector<Reported> reported_;
};

// A host window that records each images, snippets and decision event with its record, which
// it owns from then on.
struct RecordingHost {
    struct Event {
        WPARAM code;
        _ImagesStruct* record;
    };
    static LRESULT Procedure(HWND window, UINT message, WPARAM code, LPARAM value) {
        auto* host = static_cast<RecordingHost*>(GetTargetContext(window));
        // The item output that follows the decision is another road's.
        if (message != kMessage || (code != kHostImages && code != kHostSnippets && code != kHostImageForDecision))
            return 0;
        std::lock_guard<std::mutex> lock(host->mutex);
        host->events.push_back({code, reinterpret_cast<_ImagesStruct*>(value)});
        return 1;
    }
    ~RecordingHost() {
        for (const Event& e : events) FreeImagesRecord(e.record, e.code == kHostSnippets ? kSnippetSlots : kImageSlots);
    }
    std::vector<Event> Events() {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }

    std::mutex mutex;
    std::vector<Event> events;
};

struct FeedCase {
    const char* name;
    DWORD formats[4];  // front 1, front 2, rear 1, rear 2
    bool frontFirst;
    std::vector<WPARAM> expected;
};

void PrintTo(const FeedCase& c, std::ostream* os) { *os << c.name; }

class PageCompressionFeed : public ::testing::TestWithParam<FeedCase> {};

TEST_P(PageCompressionFeed, TheHostHearsSnippetsDecisionAndImagesInTheirOrder) {
    const FeedCase& c = GetParam();
    FeedDevice device;
    _DeviceParameters& p = device.parameters;
    ImageSpec* specs[4] = {&p.ImgF1, &p.ImgF2, &p.ImgR1, &p.ImgR2};
    for (int i = 0; i < 4; ++i) *specs[i] = {c.formats[i], 0, 200, 256, 80};
    // One grey snippet of each side.
    for (int i = 0; i < 2; ++i) p.Snippets[i] = {1, i == 0 ? 1u : 0u, 10, 10, 60, 20, 0, 1, 0, 1};
    ASSERT_EQ(SetDocProcessing(p, ProcessingInputs{}, device.processing, device.LogSerial()) != 0u, true);

    CRecognitionBindings recognition;
    CDocumentBookkeeping documents(recognition, device);
    auto record = std::make_unique<DocumentRecord>();
    record->id = kDocument;
    page::PlanImageDelivery(p, *record);
    record->snippetsExpected[0] = record->snippetsExpected[1] = true;
    documents.Table().Add(std::move(record));

    // Both sides of a cheque scanned at 300 dpi into the two input buffers.
    const documents::DocumentDescription cheque = documents::MakeCheque(codeline::Font::E13B, 5);
    CBufferManager buffers;
    std::vector<uint8_t> natives[2];
    for (int front = 0; front < 2; ++front) {
        const documents::Side s = front ? documents::Side::Front : documents::Side::Rear;
        natives[front] = documents::NativeScanToDib(documents::ScanSide(cheque, s, documents::SideSettings{300, 1}), s);
    }
    ASSERT_EQ(buffers.AllocateBuffers(uint32_t(std::max(natives[0].size(), natives[1].size()))), 1);
    ImageBufferDescriptor* sides[2] = {};
    for (int front = 0; front < 2; ++front) {
        ImageBufferDescriptor* side = buffers.GetBuffer();
        ASSERT_NE(side, nullptr);
        std::memcpy(side->buffer, natives[front].data(), natives[front].size());
        const fixtures::DibInfo info = fixtures::InfoOf(natives[front].data());
        side->documentId = kDocument;
        side->side = front;
        side->width = info.width;
        side->height = info.height;
        side->resolution = 300;
        side->colourMode = 1;
        sides[front] = side;
    }

    RecordingHost host;
    HWND window = CreateMessageTarget(&RecordingHost::Procedure, &host, TRUE);
    ASSERT_NE(window, nullptr);
    CBridgeThread bridge;
    bridge.SetDevice(&device);
    bridge.SetDocuments(&documents);
    bridge.SetEventQueue(&device.queue);
    bridge.SetNotifyWindow(window, kMessage);
    CEventQueue compressionQueue;
    CCompressionThread compression;
    compression.SetDevice(&device);
    compression.SetDocuments(&documents);
    compression.SetBufferManager(&buffers);
    compression.SetEventQueue(&compressionQueue);
    ASSERT_TRUE(bridge.CreateSuspended("PageFeedBridge", ThreadPriority::Normal) && bridge.Resume());
    ASSERT_TRUE(compression.CreateSuspended("PageFeedComp", ThreadPriority::Normal) && compression.Resume());

    for (int front : {c.frontFirst ? 1 : 0, c.frontFirst ? 0 : 1})
        ASSERT_EQ(compressionQueue.Put(CCompressionThread::kCompressSide, kDocument, sides[front]), 1);
    const bool heard = WaitFor([&] { return host.Events().size() >= c.expected.size(); }, 20000);
    compression.RequestStop();
    EXPECT_TRUE(compression.WaitForEnd(20000));
    bridge.RequestStop();
    EXPECT_TRUE(bridge.WaitForEnd(20000));
    DestroyMessageTarget(window);
    ASSERT_TRUE(heard);

    // The host sets no pocket at the item output (exception 15); no image went wrong.
    for (uint32_t code : device.Exceptions()) EXPECT_EQ(code, 15u);
    const std::vector<RecordingHost::Event> events = host.Events();
    std::vector<WPARAM> codes;
    for (const RecordingHost::Event& e : events) codes.push_back(e.code);
    EXPECT_EQ(codes, c.expected);

    const _ImagesStruct* images = nullptr;
    const _ImagesStruct* decision = nullptr;
    for (const RecordingHost::Event& e : events) {
        ASSERT_NE(e.record, nullptr);
        EXPECT_EQ(e.record->documentId, kDocument);
        if (e.code == kHostImages) images = e.record;
        if (e.code == kHostImageForDecision) decision = e.record;
    }
    ASSERT_NE(images, nullptr);
    for (uint32_t slot = 0; slot < 4; ++slot)
        EXPECT_EQ(images->table[slot].buffer != nullptr, IsImageEnabled(c.formats[slot])) << "slot " << slot;
    if (!decision) return;
    // The decision's images are its own copies of the document's.
    for (uint32_t slot = 0; slot < 4; ++slot) {
        if (!decision->table[slot].buffer) continue;
        ASSERT_NE(images->table[slot].buffer, nullptr);
        EXPECT_NE(decision->table[slot].buffer, images->table[slot].buffer);
        ASSERT_EQ(decision->table[slot].size, images->table[slot].size);
        EXPECT_EQ(std::memcmp(decision->table[slot].buffer, images->table[slot].buffer, images->table[slot].size), 0);
    }
}

constexpr DWORD kDecision = kGreyJpeg | kImageDecision;
constexpr DWORD kFranked = kGreyJpeg | kImageFranked;

INSTANTIATE_TEST_SUITE_P(Documents, PageCompressionFeed,
                         ::testing::Values(
                             // The front decides: its snippets, then its image for the decision, the rear after.
                             FeedCase{"FrontDecides", {kDecision, 0, kGreyJpeg, 0}, true, {8, 13, 8, 7}},
                             FeedCase{"FrontDecidesRearFirst", {kDecision, 0, kGreyJpeg, 0}, false, {8, 8, 13, 7}},
                             // The rear decides for a front taken after the franking, which comes last.
                             FeedCase{"RearDecidesForAFrankedFront", {kFranked, 0, kDecision, 0}, false, {8, 13, 8, 7}},
                             // Without a franked front the rear's decision waits for the images.
                             FeedCase{"RearDecidesNoFranking", {kGreyJpeg, 0, kDecision, 0}, false, {8, 8, 7}},
                             FeedCase{"NoDecision", {kGreyJpeg, kGreyJpeg, kGreyJpeg, 0}, true, {8, 8, 7}}),
                         [](const auto& info) { return std::string(info.param.name); });

// An images or decision event that comes without its record: no message, exception 23 for the
// document with trap 10.
TEST(PageBridge, AnImagesEventWithoutItsRecordIsTheDocumentsException23) {
    FeedDevice device;
    CRecognitionBindings recognition;
    CDocumentBookkeeping documents(recognition, device);
    for (uint32_t id : {kDocument, kDocument + 1}) {
        auto record = std::make_unique<DocumentRecord>();
        record->id = id;
        documents.Table().Add(std::move(record));
    }
    RecordingHost host;
    HWND window = CreateMessageTarget(&RecordingHost::Procedure, &host, TRUE);
    ASSERT_NE(window, nullptr);
    CBridgeThread bridge;
    bridge.SetDevice(&device);
    bridge.SetDocuments(&documents);
    bridge.SetEventQueue(&device.queue);
    bridge.SetNotifyWindow(window, kMessage);
    ASSERT_TRUE(bridge.CreateSuspended("PageNullImages", ThreadPriority::Normal) && bridge.Resume());
    ASSERT_EQ(device.queue.Put(CBridgeThread::kImages, kDocument, nullptr), 1);
    ASSERT_EQ(device.queue.Put(CBridgeThread::kImageForDecision, kDocument + 1, nullptr), 1);
    const bool reported = WaitFor([&] { return device.ReportedExceptions().size() >= 2; }, 20000);
    bridge.RequestStop();
    EXPECT_TRUE(bridge.WaitForEnd(20000));
    DestroyMessageTarget(window);
    ASSERT_TRUE(reported);
    const std::vector<FeedDevice::Reported> expected = {
        {23, kDocument, 10, "Event Bridge Compression Complete Error (DocID=41)"},
        {23, kDocument + 1, 10, "Event Compression for Decision Error (DocID=42)"}};
    EXPECT_EQ(device.ReportedExceptions(), expected);
    EXPECT_TRUE(host.Events().empty());
}

}  // namespace
}  // namespace sorvel::test
