// Reading zone images with the OCR libraries: the font and threshold overrides, and the refusal
// while the libraries are not loaded.
#include <gtest/gtest.h>

#include <cstring>

#include "quirn/device/SorterDevice.h"
#include "platform/module.h"
#include "support/settings/SettingsTestSupport.h"
#include "snmp/Snmp.h"

namespace sorvel::test {
namespace {

class OcrCodeline : public ::testing::Test {
protected:
    ~OcrCodeline() override { CSnmp::DestroyInstance(); }

    // A device of an engine whose OCR libraries are loaded or not, reporting to the test's
    // SNMP client; its API errors land in apiError_.
    std::unique_ptr<CSorterDevice> Device(bool ocrLoaded) {
        EngineServices services;
        services.engineFolder = SORVEL_FAKES;
        services.setApiError = [this](uint32_t code) { apiError_ = code; };
        services.ocrEnginesLoaded = [ocrLoaded] { return ocrLoaded; };
        auto device = std::make_unique<CSorterDevice>("4711", services);
        CSnmp& snmp = *CSnmp::GetInstance();
        if (!snmp.IsStarted()) {
            EXPECT_EQ(snmp.ServiceStartUp("QnEngine", quirn::kTraits.snmpType, &Incoming), 1);
        }
        client_ = platform::LoadLibraryFromFolder(SORVEL_FAKES, CSnmp::kClientLibrary);
        return device;
    }
    size_t Traps() { return reinterpret_cast<size_t (*)()>(GetProcAddress(client_, "FakeRecordCount"))(); }
    std::string LastTrapText() {
        SnmpData record{};
        reinterpret_cast<int (*)(size_t, SnmpData*)>(GetProcAddress(client_, "FakeRecord"))(Traps() - 1, &record);
        return std::string(reinterpret_cast<const char*>(record.GetItemAddress(2)), record.itemSizes[2]);
    }
    static int Incoming(void*) { return 0; }

    TestFolders folders_;
    LogCapture log_;
    uint32_t apiError_ = 0;
    HMODULE client_ = nullptr;
};

TEST_F(OcrCodeline, WithoutTheOcrLibrariesTheReadingIsRefusedWithApiErrorSixAndATrap) {
    for (const bool loaded : {false, true}) {  // loaded, yet without a ready recognition context
        auto device = Device(loaded);
        const size_t before = Traps();
        char line[64] = "x";
        apiError_ = 0;
        EXPECT_EQ(device->GetOCRCodeline(nullptr, line, sizeof line, 1, 50), 0);
        EXPECT_EQ(apiError_, kApiErrorOcrFont);
        EXPECT_TRUE(log_.Has("ERROR", "-OCR disabled : err=6"));
        EXPECT_EQ(Traps(), before + 1);
        EXPECT_EQ(LastTrapText(), "OCR disabled : err=6");
    }
}

TEST_F(OcrCodeline, FontAndThresholdOverridesApplyOnlyInsideTheirRanges) {
    struct Case {
        uint32_t fontOverride;
        uint32_t thresholdOverride;
        const char* shown;  // font and threshold in the call's log line
    } cases[] = {{7, 80, "0x7,80"}, {40, 0, "0x1,50"}, {38, 101, "0x26,50"}};
    for (const Case& c : cases) {
        WriteMachineHive(folders_, {{kEngineKey + "\\Overrides\\Miscellaneous",
                                     {{"OCRFont", c.fontOverride}, {"OCRThreshold", c.thresholdOverride}}}});
        auto device = Device(false);
        log_.Clear();
        char line[16];
        device->GetOCRCodeline(nullptr, line, sizeof line, 1, 50);
        const std::vector<LogCapture::Line> calls = log_.Matching("-GetOCRCodeline(");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_NE(calls[0].text.find(std::string(",") + c.shown + ")"), std::string::npos) << calls[0].text;
    }
}

TEST_F(OcrCodeline, PageEntriesProcessNothingAndTakeTheFileNameOverride) {
    auto device = Device(false);
    EXPECT_EQ(device->ProcessPage(nullptr, nullptr), 1);
    EXPECT_EQ(log_.Matching(",NULL)", "CALL").size(), 1u);
    EXPECT_EQ(device->ProcessPageXML(nullptr, nullptr), 1);

    WriteMachineHive(folders_,
                     {{kEngineKey + "\\Overrides\\Miscellaneous", {{"PDFFileName", std::string("page.pdf")}}}});
    auto overridden = Device(false);
    EXPECT_EQ(overridden->ProcessPage(nullptr, "mine.pdf"), 1);
    EXPECT_EQ(log_.Matching(",page.pdf)", "CALL").size(), 1u);
}

}  // namespace
}  // namespace sorvel::test
