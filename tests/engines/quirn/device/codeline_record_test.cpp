// The code-line area of a document record: the magnetic line alone, the MICR+OCR combination
// stored with its readings, the bounds of the area and of the caller's buffers, the request
// flag, the completion and the micro-perforation strings.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "quirn/device/SorterDevice.h"
#include "platform/clock.h"
#include "recognition/CodelineCombiner.h"
#include "support/settings/SettingsTestSupport.h"
#include "snmp/Snmp.h"

namespace sorvel::test {
namespace {

constexpr uint32_t kDoc = 7;
constexpr uint32_t kUnknown = 9;

class CodelineRecords : public ::testing::Test {
protected:
    CodelineRecords() {
        EngineServices services;
        services.engineFolder = folders_.Root();
        device_ = std::make_unique<CSorterDevice>("1", services);
        EXPECT_EQ(device_->CreateNewDoc(kDoc, 0), 1);
    }
    ~CodelineRecords() override {
        device_.reset();
        CSnmp::DestroyInstance();
    }
    DocumentRecord Record() {
        DocumentRecord copy;
        EXPECT_TRUE(device_->Documents().Copy(kDoc, &copy));
        return copy;
    }
    // The NUL-separated parts of the record's code-line area, up to the first empty one.
    std::vector<std::string> AreaParts() {
        const DocumentRecord r = Record();
        std::vector<std::string> parts;
        for (size_t at = 0; at < kCodelineAreaBytes && r.codeline[at];) {
            parts.emplace_back(r.codeline + at, strnlen(r.codeline + at, kCodelineAreaBytes - at));
            at += parts.back().size() + 1;
        }
        return parts;
    }

    TestFolders folders_;
    platform::VirtualClock clock_;
    platform::ScopedClock installed_{clock_};
    LogCapture log_;
    std::unique_ptr<CSorterDevice> device_;
};

TEST_F(CodelineRecords, CombinationFillsAMagneticRejectRunFromTheOpticalReading) {
    // What the compression thread does for a MICR+OCR document: the blank-free magnetic line and
    // the optical line merged, the result stored with both readings.
    const std::string asRead = ":021000021: 12??567890< 0123";
    char magnetic[kVstMaxAlignedLength + 1] = ":021000021:12??567890<0123";
    char optical[kVstMaxAlignedLength + 1] = ":021000021:1234567890<0123";
    char reference[kVstMaxAlignedLength + 1];
    std::snprintf(reference, sizeof reference, "%s", asRead.c_str());
    char combined[kVstCombinedSize] = {};
    VstCombineCodelines(magnetic, optical, '?', combined, 10, reference);
    EXPECT_STREQ(combined, ":021000021: 1234567890< 0123");

    device_->Codelines().SetGlyptorCodeline(kDoc, combined, asRead.c_str(), optical, 'E');
    EXPECT_EQ(AreaParts(), (std::vector<std::string>{combined, "E", asRead, optical}));
    EXPECT_EQ(Record().codelineType, 'E');
    // The transfer step and the compression thread read the line and its type only.
    char line[64];
    ASSERT_EQ(device_->Codelines().ReturnMICRCodeline(kDoc, line, sizeof line), 1);
    EXPECT_STREQ(line, combined);
    EXPECT_EQ(line[std::strlen(combined) + 1], 'E');
}

TEST_F(CodelineRecords, LinesStayInsideTheAreaAndTheCallersBuffer) {
    struct Case {
        size_t magnetic, ocr, third;
        std::vector<size_t> kept;  // lengths of the parts stored after the type
        size_t magneticKept;
    } cases[] = {
        {1200, 0, 0, {}, 998},
        {20, 30, 40, {30, 40}, 20},
        {990, 20, 20, {5}, 990},
        {998, 20, 20, {}, 998},
    };
    for (const Case& c : cases) {
        const std::string m(c.magnetic, '1'), o(c.ocr, '2'), t(c.third, '3');
        if (c.ocr == 0) device_->Codelines().SetMICRCodeline(kDoc, m.c_str(), 'E');
        else device_->Codelines().SetGlyptorCodeline(kDoc, m.c_str(), o.c_str(), t.c_str(), 'E');
        const auto parts = AreaParts();
        ASSERT_GE(parts.size(), 2u) << c.magnetic;
        EXPECT_EQ(parts[0].size(), c.magneticKept) << c.magnetic;
        EXPECT_EQ(parts[1], "E") << c.magnetic;
        std::vector<size_t> kept;
        for (size_t i = 2; i < parts.size(); ++i) kept.push_back(parts[i].size());
        EXPECT_EQ(kept, c.kept) << c.magnetic;
    }
    // Room for the line, its NUL and the type, or nothing.
    device_->Codelines().SetMICRCodeline(kDoc, "12345678", 'E');
    char buffer[11];
    EXPECT_EQ(device_->Codelines().ReturnMICRCodeline(kDoc, buffer, 10), 0);
    EXPECT_TRUE(log_.Has("ERROR", "-ReturnMICRCodeline Dest buffer short 10"));
    EXPECT_EQ(device_->Codelines().ReturnMICRCodeline(kDoc, buffer, 11), 1);
    EXPECT_STREQ(buffer, "12345678");
}

TEST_F(CodelineRecords, RequestFlagCompletionAndMicroPerforationStrings) {
    EXPECT_EQ(device_->Codelines().IsGlyptorRequested(kDoc), 0);
    EXPECT_EQ(device_->Codelines().SetGlyptorFlag(kDoc, 1), 1);
    EXPECT_EQ(device_->Codelines().IsGlyptorRequested(kDoc), 1);
    EXPECT_TRUE(log_.Has("MESS", "-MICR+OCR: ID 7 Request 1"));

    int complete = -1;
    EXPECT_EQ(device_->Codelines().IsMicrCompleted(kDoc, nullptr), 0);
    ASSERT_EQ(device_->Codelines().IsMicrCompleted(kDoc, &complete), 1);
    EXPECT_EQ(complete, 1);  // the document's type asks for no code line
    EXPECT_EQ(device_->Codelines().CompleteMICR(kDoc), 1);
    EXPECT_TRUE(Record().micrDone);

    const std::string text(60, 'F');
    device_->Codelines().setMicroPerforationString(kDoc, text.c_str(), static_cast<uint32_t>(text.size()), 1);
    device_->Codelines().setMicroPerforationString(kDoc, "OCRB", 4, 2);
    device_->Codelines().setMicroPerforationString(kDoc, "never", 5, 3);
    char rear[8], front[64], ocrb[3];
    ASSERT_EQ(device_->Codelines().GetMicrPerfStrings(kDoc, rear, sizeof rear, front, sizeof front, ocrb, sizeof ocrb),
              1);
    EXPECT_STREQ(rear, "");
    EXPECT_EQ(std::string(front), std::string(50, 'F'));
    EXPECT_STREQ(ocrb, "OC");
    EXPECT_TRUE(log_.Has("MESS", "-MicroPerforation OCR-B \"OCRB\""));

    // An identifier not listed: the software overload and the operation's line.
    struct Unknown {
        const char* line;
        std::function<int()> call;
    } unknown[] = {
        {"-OVERLOAD SetGlyptorFlag ID 9", [&] { return device_->Codelines().SetGlyptorFlag(kUnknown, 1); }},
        {"-OVERLOAD IsGlyptorRequested ID 9", [&] { return device_->Codelines().IsGlyptorRequested(kUnknown); }},
        {"-OVERLOAD CompleteMICR ID 9", [&] { return device_->Codelines().CompleteMICR(kUnknown); }},
        {"-Feeding OVERLOAD IsMicrCompleted ID 9",
         [&] { return device_->Codelines().IsMicrCompleted(kUnknown, &complete); }},
        {"-OVERLOAD SetMICRCodeline", [&] { return device_->Codelines().SetMICRCodeline(kUnknown, "1", 'E'); }},
        {"-OVERLOAD GetMicrPerfStrings",
         [&] {
             return device_->Codelines().GetMicrPerfStrings(kUnknown, rear, sizeof rear, front, sizeof front, ocrb, 3);
         }},
    };
    for (const Unknown& u : unknown) {
        device_->SetDeviceError(kDeviceErrorNone, __LINE__);
        EXPECT_EQ(u.call(), 0) << u.line;
        EXPECT_TRUE(log_.Has("ERROR", u.line)) << u.line;
        EXPECT_EQ(device_->GetDeviceError(), kDeviceErrorSoftwareOverload) << u.line;
    }
}

}  // namespace
}  // namespace sorvel::test
