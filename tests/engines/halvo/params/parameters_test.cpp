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

ImageSpec Image(DWORD format, DWORD dpi = 200, DWORD quality = 75) { return ImageSpec{format, 0, dpi, 256, quality}; }

// JPEG grey on both sides at 200 dpi, magnetic reading and printer off.
_DeviceParameters BaseRecord() {
    _DeviceParameters r{};
    r.MicrRejectSymbol = '?';
    r.ImgF1 = Image(2);
    r.ImgR1 = Image(2);
    r.FeedingMode = 1;
    return r;
}

SnippetSpec Snippet(DWORD enable, bool front, DWORD colour = 0) {
    SnippetSpec s{};
    s.Enable = enable;
    s.Front = front ? 1 : 0;
    s.Width = s.Height = 100;
    s.Color = colour;
    return s;
}

class HalvoParameters : public ::testing::Test {
protected:
    TestFolders folders_;
    LogCapture log_;
    Owner owner_;
};

constexpr const char* kOutOfRange = "SetDeviceParameters: Device Parameters out of range";

TEST_F(HalvoParameters, RecordsAreAcceptedWithTheirAcquisitionOrRefusedWithTheirText) {
    struct Case {
        const char* name;
        std::function<void(_DeviceParameters&, ParameterFacts&)> set;
        const char* refusal;  // null: accepted
        Acquisition acquired;
    };
    const auto highSpeedColour = [](ParameterFacts& f) { f.maxPacketSize = 512; };
    const Case cases[] = {
        {"grey both sides", [](auto&, auto&) {}, nullptr, {{1, 1}, {200, 200}}},
        {"MICR font 9", [](auto& r, auto&) { r.MicrEnable = 1, r.MicrFont = 9; }, kOutOfRange, {}},
        {"MICR spacing 3", [](auto& r, auto&) { r.MicrEnable = 1, r.MicrSpaces = 3; }, kOutOfRange, {}},
        {"reject symbol 50", [](auto& r, auto&) { r.MicrEnable = 1, r.MicrRejectSymbol = 50; }, kOutOfRange, {}},
        {"infrared MICR+OCR font",
         [](auto& r, auto& f) { r.MicrEnable = 1, r.MicrFont = 8, f.ocrEngineStarted = 1; },
         "MICR+OCR IR not avalilable on Kvx",
         {}},
        {"G4 beside a drop-out",
         [](auto& r, auto&) { r.ImgF1 = Image(1, 200, 4), r.ImgF2 = Image(7, 200, 4); },
         kOutOfRange,
         {}},
        {"JPEG grey beside PNG fast colour",
         [](auto& r, auto&) { r.ImgF2 = Image(24, 200, 5); },
         nullptr,
         {{2, 1}, {300, 200}}},
        {"true colour on a full-speed host", [](auto& r, auto&) { r.ImgF1 = Image(10); }, kOutOfRange, {}},
        {"true colour on a high-speed host",
         [&](auto& r, auto& f) { r.ImgF1 = Image(10), highSpeedColour(f); },
         nullptr,
         {{6, 6}, {300, 300}}},
        {"ultraviolet never", [&](auto& r, auto& f) { r.ImgF1 = Image(17), highSpeedColour(f); }, kOutOfRange, {}},
        {"resolution 150", [](auto& r, auto&) { r.ImgF1.Resolution = 150; }, kOutOfRange, {}},
        {"fast colour in 64 levels", [](auto& r, auto&) { r.ImgF1 = Image(6), r.ImgF1.Clr = 64; }, kOutOfRange, {}},
        {"G4 quality 10", [](auto& r, auto&) { r.ImgF1 = Image(1, 200, 10); }, kOutOfRange, {}},
        {"front G4, no rear",
         [](auto& r, auto&) { r.ImgF1 = Image(1, 200, 4), r.ImgR1 = Image(0); },
         nullptr,
         {{1, 0}, {200, 300}}},
        {"MICR+OCR at 100 dpi",
         [](auto& r, auto& f) { r.MicrEnable = 1, r.MicrFont = 3, r.ImgF1.Resolution = 100, f.modelsState = 2; },
         nullptr,
         {{1, 1}, {200, 200}}},
        {"MICR+OCR without front image",
         [](auto& r, auto& f) {
             r.MicrEnable = 1, r.MicrFont = 4, r.ImgF1 = Image(0), f.ocrEngineStarted = 1, f.fontReplacement = false;
         },
         "MICR+OCR needs Front image enabled",
         {}},
        {"replaced font without front image",
         [](auto& r, auto& f) { r.MicrEnable = 1, r.MicrFont = 1, r.ImgF1 = Image(0), f.ocrEngineStarted = 1; },
         nullptr,
         {{0, 1}, {300, 200}}},
        {"MICR+OCR without libraries",
         [](auto& r, auto&) { r.MicrEnable = 1, r.MicrFont = 5; },
         "MICR+OCR needs OCR libraries. (0)",
         {}},
        {"front snippet raises the front",
         [](auto& r, auto& f) { r.Snippets[0] = Snippet(1, true), f.snippetFrontResolution = 300; },
         nullptr,
         {{1, 1}, {300, 200}}},
        {"rear snippet above the maximum",
         [](auto& r, auto& f) { r.Snippets[0] = Snippet(1, false), f.snippetRearResolution = 600; },
         nullptr,
         {{1, 1}, {200, 300}}},
        {"decision snippet, one pocket", [](auto& r, auto&) { r.Snippets[0] = Snippet(0x101, true); }, kOutOfRange, {}},
        {"decision snippet, two pockets",
         [](auto& r, auto& f) { r.Snippets[0] = Snippet(0x101, true), f.pockets = 2; },
         nullptr,
         {{1, 1}, {200, 200}}},
        {"snippet enable 2", [](auto& r, auto&) { r.Snippets[3] = Snippet(2, true); }, kOutOfRange, {}},
        {"snippet orientation 8",
         [](auto& r, auto&) { r.Snippets[0] = Snippet(1, true), r.Snippets[0].Orientation = 8; },
         kOutOfRange,
         {}},
        {"colour snippet on a grey side",
         [](auto& r, auto&) { r.Snippets[0] = Snippet(1, true, 2); },
         "Snippet color options doesn't match the acquisition color",
         {}},
        {"colour snippet on a colour side",
         [](auto& r, auto&) { r.Snippets[0] = Snippet(1, true, 2), r.ImgF1 = Image(6); },
         nullptr,
         {{2, 1}, {300, 200}}},
        {"feeding mode 0", [](auto& r, auto&) { r.FeedingMode = 0; }, kOutOfRange, {}},
        {"franked rear", [](auto& r, auto&) { r.ImgR1.Format |= kImageFranked; }, kOutOfRange, {}},
        {"franked front for decision",
         [](auto& r, auto& f) { r.ImgF1.Format |= kImageFranked | kImageDecision, r.ImgR1 = Image(0), f.pockets = 2; },
         kOutOfRange,
         {}},
        {"printer quality 3", [](auto& r, auto&) { r.PrtEnable = 1 | 3 << 8; }, "PRINTER quality out of range (3)", {}},
        {"quality 1 without its head",
         [](auto& r, auto& f) { r.PrtEnable = 1 | 1 << 8, f.printerPresent = true; },
         "PRINTER quality not available for this kind of printer (0)",
         {}},
        {"quality 1 with its head",
         [](auto& r, auto& f) { r.PrtEnable = 1 | 1 << 8, f.printerPresent = true, f.printHeadType = 1; },
         nullptr,
         {{1, 1}, {200, 200}}},
        {"virtual endorsement without rear image",
         [](auto& r, auto&) { r.PrtEnable = 1 | kPrinterVirtualEndorsement, r.ImgR1 = Image(0); },
         "VirtualEndorsement needs Rear image enabled",
         {}},
        {"virtual endorsement with a rear decision snippet",
         [](auto& r, auto& f) {
             r.PrtEnable = 1 | kPrinterVirtualEndorsement, r.Snippets[1] = Snippet(0x101, false), f.pockets = 2;
         },
         "VirtualEndorsement is not compatible with Rear snippet for decision",
         {}},
        {"per-document print with MICR+OCR in true colour",
         [&](auto& r, auto& f) {
             r.PrtEnable = 1 | kPrinterPirella, r.MicrEnable = 1, r.MicrFont = 3, r.ImgR1 = Image(11);
             f.ocrEngineStarted = 1, highSpeedColour(f);
         },
         "PRINTER Pirella and MICR+OCR not compatible with TrueColor",
         {}},
        {"per-document print from a decision snippet in true colour",
         [&](auto& r, auto& f) {
             r.PrtEnable = 1 | kPrinterPirella, r.ImgR1 = Image(11), r.Snippets[0] = Snippet(0x101, true),
             highSpeedColour(f);
         },
         "PRINTER Pirella from Img not compatible with TrueColor",
         {}},
        {"printer off skips the printer rules",
         [&](auto& r, auto& f) {
             r.PrtEnable = 3 << 8 | kPrinterPirella, r.ImgR1 = Image(11), r.Snippets[0] = Snippet(0x101, true),
             highSpeedColour(f);
         },
         nullptr,
         {{6, 6}, {300, 300}}},
        {"colour front on a green-only sensor",
         [](auto& r, auto& f) { r.ImgF1 = Image(6), f.sensor.greenOnly = true; },
         "IMAGE Front format is not compatible with the sensor",
         {}},
        {"colour rear on a green sensor with infrared",
         [](auto& r, auto& f) { r.ImgR1 = Image(5), f.sensor.greenInfrared = true; },
         "IMAGE Rear format is not compatible with the sensor",
         {}},
        {"colour on an RGB sensor with infrared",
         [](auto& r, auto& f) { r.ImgR1 = Image(5), f.sensor.rgbInfrared = true; },
         nullptr,
         {{1, 2}, {200, 300}}},
    };
    const _DeviceParameters previous = BaseRecord();
    for (const Case& c : cases) {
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
