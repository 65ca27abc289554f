// The image-quality sampling of SNMP reporting over the real recognition front end and a
// stand-in client library: which documents are sampled, the runs and failures of each listed
// test counted per side in the device's counters exactly as the checks gave them, the thread's
// users, a client without image-quality settings, and a device that goes.
#include <gtest/gtest.h>

#include <cstring>

#include "device/IqaBlock.h"
#include "ocr/IqaEngine.h"
#include "ocr/OcrEngine.h"
#include "platform/module.h"
#include "settings/RecognitionGlue.h"
#include "snmp/Snmp.h"
#include "snmp/SnmpImageQualityThread.h"
#include "support/LogCapture.h"
#include "support/TestFolders.h"
#include "support/WaitFor.h"
#include "support/images/ImageFixtures.h"
#include "support/snmp/FakeSnmpDevice.h"

namespace sorvel::test {
namespace {

constexpr uint32_t kQn = 7;  // the engine type of "QnEngine"
// Small images keep the checks quick (under the sanitizers too).
constexpr uint32_t kDpi = 100;

int Incoming(void* notification) { return CSnmp::GetInstance()->FreeData(notification); }

// A grey BMP file of printed-looking content, `width` x `height` pixels at 100 dpi.
std::vector<uint8_t> Page(uint32_t width, uint32_t height) {
    return fixtures::MakeBmpFile(fixtures::MakeScene(width, height, 1), width, height, 8);
}

class SnmpImageQuality : public ::testing::Test {
protected:
    void SetUp() override {
        OCRSetLibraryPath(SORVEL_RECOGNITION_FOLDER "/");
        HMODULE* frontEnd = nullptr;
        OCREngineInitialization(&frontEnd, nullptr);
        ASSERT_EQ(EngineLoad(frontEnd), 1) << "the recognition front end's image-quality entries";
        client_ = platform::LoadLibraryFromFolder(SORVEL_FAKES, CSnmp::kClientLibrary);
        Call<void (*)()>("FakeReset")();
    }
    void TearDown() override {
        CSnmp::DestroyInstance();
        OCRFreeEngineLibrary();
        FreeLibrary(client_);
    }
    template <typename Fn>
    Fn Call(const char* name) {
        return reinterpret_cast<Fn>(GetProcAddress(client_, name));
    }
    // Reporting with sampling interval `interval`.
    CSnmp& Start(uint32_t interval) {
        Call<void (*)(unsigned, unsigned, int)>("FakeSetParameter")(2, interval, 1);
        CSnmp& snmp = *CSnmp::GetInstance();
        snmp.SetLibraryPath(SORVEL_FAKES "/");
        EXPECT_EQ(snmp.ServiceStartUp("QnEngine", kQn, &Incoming), 1);
        return snmp;
    }
    bool WaitForChecked(size_t count) {
        return WaitFor([&] { return log_.Matching("Processing Image - End").size() == count; });
    }
    // The verdicts of the checks themselves, on a context whose slot `slot` has its checks on.
    static IqaBlock Verdicts(const std::vector<uint8_t>& image, uint32_t slot) {
        IqaContext context;
        EXPECT_EQ(IQAEngineStartUp(context), 0);
        EXPECT_EQ(context.IQASetParameter(slot, 20, 0, 0), 1);
        uint8_t block[kIqaResultBlockBytes];
        EXPECT_EQ(
            CheckImage(context, image.data(), static_cast<uint32_t>(image.size()), kDpi, nullptr, 0, 0, slot, block),
            1);
        IQAEngineShutDown(context);
        IqaBlock verdicts;
        verdicts.Store(slot, block);
        return verdicts;
    }

    TestFolders folders_;
    LogCapture log_;
    HMODULE client_ = nullptr;
    FakeSnmpDevice device_;
};

TEST_F(SnmpImageQuality, SampledSidesCountTheRunsAndFailuresOfEachListedTestAsTheChecksGaveThem) {
    CSnmp& snmp = Start(3);
    ASSERT_EQ(snmp.OcrIqaEngineLoad(), 1) << "the first user starts the thread";
    EXPECT_TRUE(log_.Has("MESS", "--CSnmp has startup OCR."));
    EXPECT_TRUE(log_.Has("MESS", "--CSnmp has startup IQA."));
    // A cheque of 6 by 2.75 inches, and a slip of 5 by 2 inches, too small for a cheque.
    const std::vector<uint8_t> cheque = Page(600, 275), slip = Page(500, 200);
    struct Side {
        uint32_t document;
        int front;
        const std::vector<uint8_t>* image;
    };
    const Side sides[] = {{1, 1, &slip}, {1, 0, &cheque}, {2, 1, &slip}, {3, 0, &slip}, {4, 1, &cheque}, {4, 0, &slip}};
    std::array<uint32_t, SnmpTrapCounters::kCount> expected{};
    size_t queued = 0;
    for (const Side& side : sides) {
        std::unique_ptr<SnmpIqaImage> sample = snmp.SampleImageForIQA(
            &device_, side.document, side.image->data(), static_cast<uint32_t>(side.image->size()), kDpi, side.front);
        const bool sampled = (side.document - 1) % 3 == 0;
        ASSERT_EQ(sample != nullptr, sampled) << "document " << side.document;
        if (!sample) continue;
        ASSERT_EQ(snmp.AddImageForIQATrap(std::move(sample)), 1);
        ++queued;
        const uint32_t slot = side.front ? 0 : 2;
        const IqaBlock verdicts = Verdicts(*side.image, slot);
        for (uint32_t p = 0; p < std::size(CSnmpImageQualityThread::kTests); ++p) {
            int32_t outcome = 0;
            verdicts.Result(slot, CSnmpImageQualityThread::kTests[p], &outcome);
            if (outcome == 1) ++expected[(side.front ? kCounterIqaFrontFailures : kCounterIqaRearFailures) + p];
            if (outcome == 1 || outcome == 2) ++expected[(side.front ? kCounterIqaFrontRuns : kCounterIqaRearRuns) + p];
        }
    }
    ASSERT_TRUE(WaitForChecked(queued));
    EXPECT_EQ(device_.counters.value, expected);
    // Both kinds of outcome on both sides, so that runs and failures cannot be mistaken.
    for (uint32_t side : {kCounterIqaFrontRuns, kCounterIqaRearRuns}) {
        uint32_t runs = 0, failures = 0;
        for (uint32_t p = 0; p < 15; ++p) {
            runs += expected[side + p];
            failures += expected[side + 15 + p];
        }
        EXPECT_GT(failures, 0u);
        EXPECT_GT(runs, failures);
    }
    EXPECT_TRUE(device_.counters.changed);
    EXPECT_TRUE(log_.Has("MESS", "--IQAProcessingHandler Processing Image - Begin Doc 4 (1)"));

    // A second user keeps the thread through the first one's end.
    EXPECT_EQ(snmp.OcrIqaEngineLoad(), 0);
    EXPECT_EQ(snmp.OcrIqaEngineUnLoad(), 0);
    EXPECT_TRUE(log_.Has("CALL", "--CSnmp::OcrIqaEngineUnLoad(): Ref cnt 2"));
    EXPECT_FALSE(log_.Has("MESS", "--End of IQAProcessingHandler(0)"));
    EXPECT_NE(snmp.SampleImageForIQA(&device_, 10, cheque.data(), static_cast<uint32_t>(cheque.size()), kDpi, 1),
              nullptr);
    EXPECT_EQ(snmp.OcrIqaEngineUnLoad(), 0);
    EXPECT_TRUE(log_.Has("MESS", "--End of IQAProcessingHandler(0)"));
    EXPECT_EQ(snmp.SamplingInterval(), 0u) << "not started again in this process";
    EXPECT_EQ(snmp.SampleImageForIQA(&device_, 10, cheque.data(), static_cast<uint32_t>(cheque.size()), kDpi, 1),
              nullptr);
    EXPECT_EQ(snmp.OcrIqaEngineLoad(), 0);
}

TEST_F(SnmpImageQuality, WithoutImageQualitySettingsFromTheClientTheThreadEndsAndNothingIsSampled) {
    Call<void (*)(unsigned, unsigned, int)>("FakeSetParameter")(3, 0, 0);
    CSnmp& snmp = Start(1);
    ASSERT_EQ(snmp.OcrIqaEngineLoad(), 1);
    ASSERT_TRUE(WaitFor([&] { return log_.Has("MESS", "--End of IQAProcessingHandler(0)"); }));
    EXPECT_TRUE(log_.Has("ERROR", "--IQAProcessingHandler, Failed to load config param(3)"));
    const std::vector<uint8_t> cheque = Page(600, 275);
    EXPECT_EQ(snmp.SampleImageForIQA(&device_, 1, cheque.data(), static_cast<uint32_t>(cheque.size()), kDpi, 1),
              nullptr);
    EXPECT_EQ(snmp.OcrIqaEngineUnLoad(), 0);
}

TEST_F(SnmpImageQuality, WithoutASamplingIntervalNoThreadStarts) {
    CSnmp& snmp = Start(0);
    EXPECT_EQ(snmp.OcrIqaEngineLoad(), 0);
    const std::vector<uint8_t> cheque = Page(600, 275);
    EXPECT_EQ(snmp.SampleImageForIQA(&device_, 1, cheque.data(), static_cast<uint32_t>(cheque.size()), kDpi, 1),
              nullptr);
    EXPECT_EQ(snmp.OcrIqaEngineUnLoad(), 0);
    EXPECT_FALSE(log_.Has("MESS", "--IQAProcessingHandler, Running..."));
}

TEST_F(SnmpImageQuality, TheSamplesOfADeviceThatWentCountForNoOneNotEvenADeviceAtItsAddress) {
    CSnmp& snmp = Start(1);
    ASSERT_EQ(snmp.OcrIqaEngineLoad(), 1);
    const std::vector<uint8_t> slip = Page(500, 200);
    const auto sample = [&] {
        return snmp.SampleImageForIQA(&device_, 1, slip.data(), static_cast<uint32_t>(slip.size()), kDpi, 1);
    };
    std::unique_ptr<SnmpIqaImage> before = sample();
    ASSERT_NE(before, nullptr);
    snmp.ForgetIqaDevice(&device_);
    // The same address is a new device now: its own samples count, the earlier one does not.
    std::unique_ptr<SnmpIqaImage> after = sample();
    ASSERT_EQ(snmp.AddImageForIQATrap(std::move(before)), 1);
    ASSERT_TRUE(WaitForChecked(1));
    EXPECT_EQ(device_.counters.value, (std::array<uint32_t, SnmpTrapCounters::kCount>{}));
    ASSERT_EQ(snmp.AddImageForIQATrap(std::move(after)), 1);
    ASSERT_TRUE(WaitForChecked(2));
    uint32_t runs = 0;
    for (uint32_t p = 0; p < 15; ++p) runs += device_.counters.value[kCounterIqaFrontRuns + p];
    EXPECT_GT(runs, 0u);
    EXPECT_EQ(snmp.OcrIqaEngineUnLoad(), 0);
}

}  // namespace
}  // namespace sorvel::test
