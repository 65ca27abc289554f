// The device page's start sequence through the recording API: the calls and their order for
// each kind of device, the steps whose failure ends it and those that let it go on, and the
// endorsement decision.
#include <gmock/gmock.h>

#include "PageFixture.h"

namespace sorvel::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The function names of the calls, in order, from the first ChangeParameters on.
std::vector<std::string> Names(const std::vector<std::string>& calls) {
    std::vector<std::string> names;
    for (const std::string& call : calls) names.push_back(call.substr(0, call.find('(')));
    return names;
}

class StartSequence : public PageFixture {
protected:
    std::vector<std::string> Start() {
        api.ClearCalls();
        page->OnStartStop();
        return api.Calls();
    }
    // The calls without the repeated document-processing and image-quality ones.
    static std::vector<std::string> Outline(const std::vector<std::string>& calls) {
        std::vector<std::string> names;
        for (const std::string& name : Names(calls))
            if (names.empty() || names.back() != name || name.rfind("Set", 0) != 0) names.push_back(name);
        return names;
    }
};

TEST_F(StartSequence, AQuirnScannerGetsItsSettingsThenGoesOnLineAndFeeds) {
    Connect({{43, 1}});  // with cards
    const auto calls = Start();
    EXPECT_THAT(Outline(calls),
                ElementsAre("ChangeParameters", "GetSorterParameter", "SetMaxPocket", "SetGlyptorFontOverride",
                            "SetDeviceParameters", "SetDocProcessingParam", "SetExtendedParameter", "OnLine",
                            "SetVirtualEndorsementAreaProperty", "StartFeeding", "GetDeviceStateString"));
    EXPECT_TRUE(page->Busy());
    EXPECT_EQ(page->Status(demo::kStatusFeeding), "FEEDING");
    EXPECT_EQ(api.Count("SetMaxPocket(1,1)"), 1u) << "pocketing mode 0 uses one pocket";
    // The extended parameters in their order, the very long documents after the tapes.
    std::vector<std::string> extended;
    for (const std::string& call : api.CallsOf("SetExtendedParameter")) extended.push_back(call);
    EXPECT_THAT(extended, ElementsAre("SetExtendedParameter(1,0,0,4)", "SetExtendedParameter(1,1,0,4)",
                                      "SetExtendedParameter(1,2,0,4)", "SetExtendedParameter(1,3,0,4)",
                                      "SetExtendedParameter(1,4,20,4)", "SetExtendedParameter(1,5,15,4)",
                                      "SetExtendedParameter(1,6,0,4)", "SetExtendedParameter(1,7,1524,4)",
                                      "SetExtendedParameter(1,20,0,4)", "SetExtendedParameter(1,8,200,4)",
                                      "SetExtendedParameter(1,9,200,4)", "SetExtendedParameter(1,10,100,4)",
                                      "SetExtendedParameter(1,11,100,4)", "SetExtendedParameter(1,12,0,4)",
                                      "SetExtendedParameter(1,13,0,4)", "SetExtendedParameter(1,14,11,4)",
                                      "SetExtendedParameter(1,15,0,4)"));
    // The card kind's parameters: the MICR words, then the image and snippet words.
    const auto processing = api.CallsOf("SetDocProcessingParam(1,1,");
    ASSERT_EQ(processing.size(), 6u + 20u + 100u);
    EXPECT_THAT(std::vector<std::string>(processing.begin(), processing.begin() + 8),
                ElementsAre("SetDocProcessingParam(1,1,0,0,0)", "SetDocProcessingParam(1,1,1,1,0)",
                            "SetDocProcessingParam(1,1,2,0,0)", "SetDocProcessingParam(1,1,3,0,0)",
                            "SetDocProcessingParam(1,1,6,0,0)", "SetDocProcessingParam(1,1,5,0,0)",
                            "SetDocProcessingParam(1,1,7,3,0)", "SetDocProcessingParam(1,1,8,0,0)"));
    EXPECT_EQ(processing.back(), "SetDocProcessingParam(1,1,132,0,0)");
}

struct DeviceCase {
    const char* name;
    uint32_t deviceType;
    std::vector<std::string> extended;  // the numbers sent
};

class ExtendedByDevice : public StartSequence, public ::testing::WithParamInterface<DeviceCase> {};

TEST_P(ExtendedByDevice, AreSentToTheDevicesThatTakeThem) {
    Connect({{0, GetParam().deviceType}});
    Start();
    std::vector<std::string> numbers;
    for (const std::string& call : api.CallsOf("SetExtendedParameter")) {
        const size_t comma = call.find(',');
        numbers.push_back(call.substr(comma + 1, call.find(',', comma + 1) - comma - 1));
    }
    EXPECT_THAT(numbers, ElementsAreArray(GetParam().extended));
}

INSTANTIATE_TEST_SUITE_P(DeviceTypes, ExtendedByDevice,
                         ::testing::Values(DeviceCase{"Lorix",
                                                      1,
                                                      {"0", "1", "2", "3", "4", "5", "6", "7", "20", "8", "9", "10",
                                                       "11", "12", "13", "14", "15"}},
                                           DeviceCase{"Pemba", 2, {}}, DeviceCase{"Halvo", 3, {"15"}},
                                           DeviceCase{"Tavik", 4, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct IqaCase {
    const char* name;
    uint32_t iqaFeature, engineFeature;
    std::vector<bool> switches;
    size_t calls;
    size_t slotOff, slotOn;
};

class ImageQuality : public StartSequence, public ::testing::WithParamInterface<IqaCase> {};

TEST_P(ImageQuality, SettingsGoOnlyWithTheTestsAndTheirEngine) {
    const IqaCase& c = GetParam();
    Connect({{33, c.iqaFeature}, {41, c.engineFeature}});
    for (size_t i = 0; i < c.switches.size(); ++i) page->IqaSwitches()[i] = c.switches[i];
    Start();
    EXPECT_EQ(api.Count("SetIQAParameter"), c.calls);
    size_t off = 0, on = 0;
    for (const std::string& call : api.CallsOf("SetIQAParameter")) {
        off += call.find(",19,0,1)") != std::string::npos;
        on += call.find(",20,0,1)") != std::string::npos;
    }
    EXPECT_EQ(off, c.slotOff);
    EXPECT_EQ(on, c.slotOn);
    EXPECT_TRUE(page->Busy());
}

INSTANTIATE_TEST_SUITE_P(Switches, ImageQuality,
                         ::testing::Values(IqaCase{"NoTests", 0, 1, {}, 0, 0, 0},
                                           IqaCase{"NoEngine", 1, 0, {}, 0, 0, 0},
                                           IqaCase{"EverySlotOff", 1, 1, {}, 4, 4, 0},
                                           IqaCase{"Front1On", 1, 1, {true}, 3 + 1 + 63, 3, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartSequence, TheImageQualityTestsOfTheFirstImageAreSentAsTheTableHoldsThem) {
    Connect({{33, 1}, {41, 1}});
    page->IqaSwitches()[0] = true;
    page->Iqa()[0][0].value = 1;  // the undersize test on
    Start();
    const auto calls = api.CallsOf("SetIQAParameter(1,0,");
    ASSERT_EQ(calls.size(), 64u);
    EXPECT_EQ(calls[0], "SetIQAParameter(1,0,20,0,1)");
    EXPECT_EQ(calls[1], "SetIQAParameter(1,0,1,0,1)");
    EXPECT_EQ(calls[2], "SetIQAParameter(1,0,1,1,22)");
    EXPECT_EQ(calls[4], "SetIQAParameter(1,0,2,0,0)") << "a switch that is off (2) goes as 0";
}

struct FailureCase {
    const char* name;
    const char* function;
    uint32_t deviceError;
    const char* message;
    bool started;
};

class Failures : public StartSequence, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(Failures, EndTheSequenceOrLetItGoOn) {
    const FailureCase& c = GetParam();
    Connect({{43, 1}, {33, 1}, {41, 1}});
    api.SetResult(c.function, 0);
    api.deviceError = c.deviceError;
    Start();
    EXPECT_TRUE(Logged(c.message)) << c.message;
    EXPECT_EQ(page->Busy(), c.started);
    EXPECT_EQ(api.Count("StartFeeding"), c.started || std::string(c.function) == "StartFeeding" ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, Failures,
    ::testing::Values(
        FailureCase{"ChangeParameters", "ChangeParameters", 0, "ChangeParameters failed", false},
        FailureCase{"DeviceParameters", "SetDeviceParameters", 0, "SetDeviceParameters failed", false},
        FailureCase{"CardParameters", "SetDocProcessingParam", 0, "SetDocProcessingParam(DOC_TYPE_CARD) failed", true},
        FailureCase{"ImageQualityWithoutItsEngine", "SetIQAParameter", 28, "text of GetDeviceStateString", true},
        FailureCase{"ImageQuality", "SetIQAParameter", 3, "SetIQAParameters failed", false},
        FailureCase{"Extended", "SetExtendedParameter", 0, "SetExtendedParameter(EP_IP_IGNORE_CROPPING_ERROR) failed",
                    false},
        FailureCase{"OnLine", "OnLine", 0, "Online failed", false},
        // Without virtual endorsement a missing font does not stop feeding.
        FailureCase{"EndorsementFont", "SetVirtualEndorsementAreaProperty", 0, "Virtual endorsement definition failed",
                    true},
        FailureCase{"StartFeeding", "StartFeeding", 0, "StartFeeding failed", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartSequence, WithVirtualEndorsementAMissingFontStopsTheStart) {
    Connect();
    page->Block(demo::KindCheque).Virtual = 1;
    api.SetResult("SetVirtualEndorsementAreaProperty", 0);
    Start();
    EXPECT_TRUE(Logged("Virtual endorsement definition failed"));
    EXPECT_FALSE(page->Busy());
}

TEST_F(StartSequence, StopTheRunWithTheSecondPressOfTheButton) {
    Connect();
    Start();
    ASSERT_TRUE(page->Busy());
    EXPECT_FALSE(page->Buttons().startVisible);
    page->OnStartStop();
    EXPECT_FALSE(page->Busy());
    EXPECT_TRUE(Logged("StopFeeding Successful"));
    EXPECT_EQ(page->Status(demo::kStatusFeeding), "ONLINE");
    EXPECT_TRUE(page->Buttons().startVisible && page->Buttons().startEnabled);
}

TEST_F(StartSequence, TheEndorsementCarriesTheNumberOfTheDocumentItIsFor) {
    Connect({{13, 1}});  // a single-line printer
    demo::DocKindSettings& b = page->Block(demo::KindCheque);
    std::snprintf(b.SingleLineText, sizeof b.SingleLineText, "PAID");
    b.AddCount = 1;
    page->Record(demo::KindCheque).PrtEnable = 1;
    Start();
    // Before the first document: number 1; each new document's decision is for the next one.
    Send(DeviceEventNewDocument, 1);
    Send(DeviceEventNewDocument, 2);
    EXPECT_THAT(api.CallsOf("SendPrinterData"), ElementsAre("SendPrinterData(1,0,\">000001< PAID\",0,null,0,0)",
                                                            "SendPrinterData(1,0,\">000002< PAID\",0,null,0,0)",
                                                            "SendPrinterData(1,0,\">000003< PAID\",0,null,0,0)"));
}

TEST_F(StartSequence, AreaPrintingFillsThePlaceholdersOfEachArea) {
    Connect();
    demo::DocKindSettings& b = page->Block(demo::KindCheque);
    std::snprintf(b.Areas[1].text, sizeof b.Areas[1].text, "No #DOCID on #DATE");
    page->Record(demo::KindCheque).PrtEnable = 1 | (1u << 4);
    Start();
    api.ClearCalls();
    Send(DeviceEventNewDocument, 41);
    const auto calls = api.CallsOf("SetPrinterParam");
    ASSERT_EQ(calls.size(), 4u * 9u + 1u);
    EXPECT_EQ(calls.back(), "SetPrinterParam(1,4,9,0)");
    const std::string text = calls[9 + 5];
    EXPECT_EQ(text.rfind("SetPrinterParam(1,1,3,\"No 000042 on ", 0), 0u) << text;
    EXPECT_EQ(text.size(), std::string("SetPrinterParam(1,1,3,\"No 000042 on 01/22/20\")").size()) << text;
}

}  // namespace
}  // namespace sorvel::test
