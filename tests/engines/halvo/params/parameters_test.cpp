// The Halvo device-parameter checks: a table of records, each accepted with its derived
// acquisition or refused with its text, and the image counts, overrides, hand-drop delay,
// feeding-state choice and feature items around them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "device/ErrorCodes.h"
#include "device/ImageFormatRules.h"
#include "halvo/params/HalvoFeatures.h"
#include "halvo/params/HalvoParameters.h"
#include "params/ParameterCases.h"
#include "support/settings/SettingsTestSupport.h"

namespace sorvel::test {
namespace {

using halvo::Acquisition;
using halvo::CHalvoParameters;
using halvo::ParameterFacts;

const std::string kHalvoKey = "Software\\Corvan\\SorvelApi\\HvEngine";

class Owner final : public halvo::ParametersOwner, public halvo::FeaturesOwner {
public:
    uint32_t LogSerial() const override { return 0; }
    int SetDeviceError(uint32_t code, int) override {
        deviceError = code;
        return 1;
    }
    void SendDeviceErrorTrap(int32_t type, const char* text) override { traps.push_back({type, text}); }
    ParameterFacts Facts() const override { return facts; }

    struct Trap {
        int32_t type;
        std::string text;
    };
    ParameterFacts facts;
    uint32_t deviceError = 0;
    std::vector<Trap> traps;
};

class HalvoParameters : public ::testing::Test {
protected:
    TestFolders folders_;
    LogCapture log_;
    Owner owner_;
};

TEST_F(HalvoParameters, RecordsAreAcceptedWithTheirAcquisitionOrRefusedWithTheirText) {
    const _DeviceParameters previous = BaseRecord();
    for (const ParameterCase& c : ParameterCases()) {
        SCOPED_TRACE(c.name);
        owner_.facts = ParameterFacts();
        CHalvoParameters parameters(owner_, nullptr);
        ASSERT_EQ(parameters.SetDeviceParameters(previous), 1);
        _DeviceParameters record = BaseRecord();
        c.set(record, owner_.facts);
        owner_.deviceError = 0;
        owner_.traps.clear();
        log_.Clear();
        const int result = parameters.SetDeviceParameters(record);
        if (c.refusal) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(owner_.deviceError, kDeviceErrorWrongParameters);
            ASSERT_EQ(owner_.traps.size(), 1u);
            EXPECT_EQ(owner_.traps[0].type, 19);
            EXPECT_EQ(owner_.traps[0].text, c.refusal);
            // Nothing of the refused record is in force.
            EXPECT_EQ(parameters.Current().PrtEnable, previous.PrtEnable);
            EXPECT_EQ(parameters.Current().ImgF1.Format, previous.ImgF1.Format);
            EXPECT_EQ(parameters.CurrentAcquisition().colour[0], 1u);
            EXPECT_EQ(parameters.CurrentAcquisition().resolution[0], 200u);
            EXPECT_FALSE(parameters.Printing().printerEnabled);
            EXPECT_FALSE(parameters.MicrOcr());
            continue;
        }
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(owner_.traps.empty()) << owner_.traps[0].text;
        const Acquisition a = parameters.CurrentAcquisition();
        EXPECT_EQ(a.colour[0], c.acquired.colour[0]);
        EXPECT_EQ(a.colour[1], c.acquired.colour[1]);
        EXPECT_EQ(a.resolution[0], c.acquired.resolution[0]);
        EXPECT_EQ(a.resolution[1], c.acquired.resolution[1]);
        EXPECT_EQ(a.depth[0], 8u);
        EXPECT_EQ(a.depth[1], 8u);
        EXPECT_TRUE(log_.Has("EVENT", "-HWAcquisitionResolutionFront = " + std::to_string(a.resolution[0])));
    }
}

TEST_F(HalvoParameters, RefusalsLogTheirReasons) {
    CHalvoParameters parameters(owner_, nullptr);
    _DeviceParameters r = BaseRecord();
    r.MicrEnable = 1;
    r.MicrFont = 9;
    r.MicrSpaces = 3;
    r.MicrRejectSymbol = 'A' - 40;
    EXPECT_EQ(parameters.SetDeviceParameters(r), 0);
    // All three magnetic fields are tested before the result is taken.
    EXPECT_TRUE(log_.Has("ERROR", "-Invalid MICR font (9)"));
    EXPECT_TRUE(log_.Has("ERROR", "-Invalid MICR spacing (3)"));
    EXPECT_TRUE(log_.Has("ERROR", "-Invalid MICR reject symbol: '\x19'"));
    EXPECT_TRUE(log_.Has("ERROR", "-Device Parameters out of range"));

    r = BaseRecord();
    r.MicrEnable = 1;
    r.MicrFont = 3;
    owner_.facts.modelsState = 1;
    EXPECT_EQ(parameters.SetDeviceParameters(r), 0);
    EXPECT_TRUE(log_.Has("ERROR", "-MICR+OCR needs OCR libraries. (0,1)"));

    r = BaseRecord();
    r.Snippets[0] = Snippet(0x101, true);
    r.Snippets[1] = Snippet(0x101, false);
    EXPECT_EQ(parameters.SetDeviceParameters(r), 0);
    EXPECT_EQ(log_.Matching("-Snippet for decision doesn't make sense without pocket or Pirella", "ERROR").size(), 2u);

    log_.Clear();
    r = BaseRecord();
    r.ImgF1.Format |= kImageFranked | kImageDecision;
    r.ImgR1 = Image(0);
    EXPECT_EQ(parameters.SetDeviceParameters(r), 0);
    EXPECT_TRUE(log_.Has("ERROR", "-Franked image cannot be used for decision (1,1,1)"));
    EXPECT_TRUE(log_.Has("ERROR", "-Front Franked image cannot be used for decision (1,1,1)"));
}

TEST_F(HalvoParameters, DerivedSettingsOfAnAcceptedRecord) {
    CHalvoParameters parameters(owner_, nullptr);
    _DeviceParameters r = BaseRecord();
    r.ImgF1 = Image(3);  // BMP grey: no paging
    r.ImgF1.Paging = 2;
    r.ImgF2 = Image(1, 100, 4);
    r.ImgF2.Paging = 1;
    r.ImgR1 = Image(0, 240);
    r.PrtEnable = 1 | kPrinterTrailingEdge | kPrinterPirella;
    ASSERT_EQ(parameters.SetDeviceParameters(r), 1);
    const _DeviceParameters stored = parameters.Current();
    EXPECT_EQ(stored.ImgF1.Paging, 0u);
    EXPECT_EQ(stored.ImgF2.Paging, 1u);
    // A disabled image is stored at 100 dpi; a grey side takes its larger resolution.
    EXPECT_EQ(stored.ImgR1.Resolution, 100u);
    EXPECT_EQ(parameters.CurrentAcquisition().resolution[0], 200u);
    EXPECT_EQ(parameters.CurrentAcquisition().resolution[1], 300u);
    const halvo::PrintingSwitches p = parameters.Printing();
    EXPECT_TRUE(p.printerEnabled);
    EXPECT_TRUE(p.endAligned);
    EXPECT_TRUE(p.perDocument);
    EXPECT_FALSE(p.virtualEndorsement);
    EXPECT_EQ(log_.Matching("-CSorterDevice::devfunc025(", "CALL").size(), 1u);
    EXPECT_TRUE(log_.Has("MESS", "-PRINTER Enabling : 0x00010003"));
    EXPECT_TRUE(log_.Has("RETURN", "-CSorterDevice::devfunc025"));
}

TEST_F(HalvoParameters, ImageCountsGiveTheDecisionToTheRearWhenBothSidesAskForIt) {
    CHalvoParameters parameters(owner_, nullptr);
    struct Case {
        DWORD f1, f2, r1, r2;
        uint32_t total, franked, decision, frontDecision, rearDecision;
    } cases[] = {
        {2, 1, 2, 0, 3, 0, 0, 0, 0},
        {2 | kImageDecision, 1, 2, 0, 3, 0, 2, 2, 0},
        {2 | kImageFranked | kImageDecision, 1, 0, 0, 2, 1, 1, 2, 0},
        {2 | kImageFranked | kImageDecision, 0, 0, 0, 1, 1, 1, 1, 0},
        {2 | kImageDecision, 0, 2 | kImageDecision, 1, 3, 0, 2, 0, 2},
        {0, 0, 2, 1 | kImageDecision, 2, 0, 2, 0, 2},
    };
    for (const Case& c : cases) {
        _DeviceParameters r = BaseRecord();
        r.ImgF1 = Image(c.f1);
        r.ImgF2 = Image(c.f2);
        r.ImgR1 = Image(c.r1);
        r.ImgR2 = Image(c.r2);
        const ImageCounts n = parameters.CountImages(r);
        EXPECT_EQ(n.total, c.total) << c.f1;
        EXPECT_EQ(n.franked, c.franked) << c.f1;
        EXPECT_EQ(n.decision, c.decision) << c.f1;
        EXPECT_EQ(n.decisionPerSide[0], c.frontDecision) << c.f1;
        EXPECT_EQ(n.decisionPerSide[1], c.rearDecision) << c.f1;
    }
    EXPECT_TRUE(log_.Has("EVENT", "-Image for Decision(3) set for both FRONT(1) and REAR(2) -> set REAR only"));
}

TEST_F(HalvoParameters, RecordOverridesApplyOnlyTheValuesTheScannerTakes) {
    WriteMachineHive(folders_, {{kHalvoKey + "\\Overrides\\DeviceParams",
                                 {{"ImgF2Format", 1u},  // over a disabled image at 200 dpi
                                  {"ImgF2Resolution", 150u},
                                  {"ImgF2Comp", 4u},
                                  {"ImgR1Format", 10u},
                                  {"ImgR1Resolution", 300u},
                                  {"MicrFont", 9u},
                                  {"MicrRejectSymbol", 0x12Au},
                                  {"Snp0Enable", 2u},
                                  {"Snp1Enable", 1u},
                                  {"Snp1Orientation", 8u},
                                  {"FeedingMode", 0u}}}});
    CParamsOverride overrides(nullptr, kHalvoKey.c_str(), 0, 0);
    CHalvoParameters parameters(owner_, &overrides);
    _DeviceParameters r = BaseRecord();
    r.ImgF2 = Image(0);
    ASSERT_EQ(parameters.LoadDevParamsOverrides(r), 1);
    EXPECT_EQ(r.ImgF2.Format, 1u);
    EXPECT_EQ(r.ImgF2.Resolution, 200u);  // 150 is not a resolution of the scanner
    EXPECT_EQ(r.ImgF2.Comp, 4u);
    EXPECT_EQ(r.ImgR1.Format, 2u);  // true colour needs a high-speed host
    EXPECT_EQ(r.ImgR1.Resolution, 300u);
    EXPECT_EQ(r.MicrFont, 0u);
    EXPECT_EQ(r.MicrRejectSymbol, 0x2Au);
    EXPECT_EQ(r.Snippets[0].Enable, 0u);
    EXPECT_EQ(r.Snippets[1].Enable, 1u);
    EXPECT_EQ(r.Snippets[1].Orientation, 0u);
    EXPECT_EQ(r.FeedingMode, 1u);
    EXPECT_TRUE(log_.Has("RETURN", "-CSorterDevice::LoadDevParamsOverrides RetCode: 1"));

    // The host's record goes through the same overrides before it is checked.
    _DeviceParameters host = BaseRecord();
    host.ImgF2 = Image(0);
    ASSERT_EQ(parameters.SetDeviceParameters(host), 1);
    EXPECT_EQ(parameters.Current().ImgF2.Format, 1u);

    CHalvoParameters without(owner_, nullptr);
    EXPECT_EQ(without.LoadDevParamsOverrides(r), 0);
    EXPECT_TRUE(log_.Has("ERROR", "-ParamsOverride instance not created"));
}

TEST_F(HalvoParameters, FeedingOverridesAndTheHandDropDelay) {
    WriteMachineHive(folders_, {{kHalvoKey + "\\Overrides\\Miscellaneous",
                                 {{"HandDropDly", 60000u},
                                  {"ImgAdjBrightnessFrontV1", 120u},
                                  {"ImgAdjContrastFrontV1", 90u},
                                  {"ImgAdjBrightnessRearV1", 110u},
                                  {"ImgAdjContrastRear", 110u},
                                  {"DestPocket", 2u},
                                  {"OCRFont", 7u},
                                  {"FrankingStartPos", 15u},
                                  {"PrinterText", std::string("PAID")},
                                  {"PDFFileName", std::string("page.pdf")}}}});
    CParamsOverride overrides(nullptr, kHalvoKey.c_str(), 0, 0);
    CHalvoParameters parameters(owner_, &overrides);
    halvo::FeedingOverrides o;
    ASSERT_EQ(parameters.LoadOverrides(&o), 1);
    EXPECT_EQ(parameters.HandDropDelayTicks(), 2400u);
    ASSERT_TRUE(o.adjustment[0].has_value());
    EXPECT_EQ((*o.adjustment[0])[0], 20);
    EXPECT_EQ((*o.adjustment[0])[1], -10);
    EXPECT_FALSE(o.adjustment[1].has_value());  // the rear contrast is missing
    EXPECT_EQ(o.destPocket, 2u);
    EXPECT_EQ(o.ocrFont, 7u);
    EXPECT_EQ(o.ocrThreshold, 0u);
    EXPECT_EQ(o.frankingTrailingEdgeAlign, -1);
    EXPECT_EQ(o.frankingStartPos, 15u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(o.printer[0].value)), "PAID");
    EXPECT_EQ(o.printer[0].present, 1u);
    EXPECT_EQ(o.printer[1].present, 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(o.pdfFileName.value)), "page.pdf");

    struct Delay {
        uint32_t ms;
        int result;
        uint32_t ticks;
    } delays[] = {{24, 0, 2400}, {25, 1, 1}, {0, 0, 1}, {60000, 1, 2400}, {60001, 0, 2400}, {49, 1, 1}};
    for (const Delay& d : delays) {
        EXPECT_EQ(parameters.SetHandDropDelay(d.ms), d.result) << d.ms;
        EXPECT_EQ(parameters.HandDropDelayTicks(), d.ticks) << d.ms;
    }
}

TEST_F(HalvoParameters, FeedingStateForTheHostSpeed) {
    CHalvoParameters parameters(owner_, nullptr);
    _DeviceParameters noImages = BaseRecord();
    noImages.ImgF1 = noImages.ImgR1 = Image(0);
    _DeviceParameters trueColour = BaseRecord();
    trueColour.ImgF1 = Image(11);
    struct Case {
        uint32_t packet;
        const _DeviceParameters* record;
        std::optional<uint32_t> state;
    } cases[] = {{64, nullptr, 'A'},
                 {64, &noImages, 'B'},
                 {512, nullptr, 'C'},
                 {512, &trueColour, 'A'},
                 {128, nullptr, std::nullopt}};
    for (const Case& c : cases) {
        owner_.facts.maxPacketSize = 512;
        ASSERT_EQ(parameters.SetDeviceParameters(c.record ? *c.record : BaseRecord()), 1);
        owner_.facts.maxPacketSize = c.packet;
        EXPECT_EQ(parameters.SelectFeedingStateForSpeed('A', 'B', 'C'), c.state) << c.packet;
    }
}

TEST_F(HalvoParameters, FeatureItems) {
    halvo::FeatureFacts facts;
    facts.configuration[5] = 77;
    facts.vuvadLoaded = true;
    struct Case {
        uint32_t item;
        uint32_t size;
        int result;
        uint32_t value;
    } cases[] = {{0, 4, 1, 3},  {0, 3, 0, 0},  {5, 8, 1, 77}, {38, 4, 1, 1}, {41, 4, 1, 0},
                 {44, 4, 1, 1}, {49, 4, 1, 0}, {52, 4, 1, 0}, {53, 4, 0, 0}};
    for (const Case& c : cases) {
        uint32_t buffer[2] = {0xFFFFFFFF, 0xFFFFFFFF};
        owner_.deviceError = 0;
        owner_.traps.clear();
        EXPECT_EQ(halvo::GetFeature(owner_, facts, c.item, buffer, c.size), c.result) << c.item;
        EXPECT_EQ(buffer[0] & (c.size >= 4 ? 0xFFFFFFFF : 0xFFFFFF), c.value) << c.item;
        if (c.size == 8) {
            EXPECT_EQ(buffer[1], 0u);
        }
        if (c.result) continue;
        EXPECT_EQ(owner_.deviceError, kDeviceErrorWrongParameters);
        ASSERT_EQ(owner_.traps.size(), 1u);
        EXPECT_EQ(owner_.traps[0].text, "GetFeature invalid parameter (" + std::to_string(c.item) + ")");
    }
    facts.micrOcrAvailable = true;
    uint32_t value = 0;
    EXPECT_EQ(halvo::GetFeature(owner_, facts, 41, &value, 4), 1);
    EXPECT_EQ(value, 1u);
}

}  // namespace
}  // namespace sorvel::test
