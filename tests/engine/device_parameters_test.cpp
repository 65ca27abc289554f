// A whole parameters record set on a connected device through the engine: what its checks
// refuse and with which error, the registry overrides laid on top of it, what stays in force
// after a refusal, and an accepted record taking the device on line.
#include <gmock/gmock.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "support/engine/StartedScanner.h"
#include "device/DeviceState.h"
#include "device/ErrorCodes.h"
#include "support/settings/SettingsTestSupport.h"
#include "quirn/sim/QuirnScanner.h"

namespace sorvel::test {
namespace {

constexpr DWORD kDecision = 1u << 17;
constexpr DWORD kFranked = 1u << 16;
constexpr DWORD kPrinted = 1u << 18;

struct ParametersCase {
    const char* name;
    void (*edit)(_DeviceParameters&);
    void (*describe)(sim::ScannerDescription&);  // null: the standard scanner
    std::vector<RegValue> overrides;             // values of the record's overrides key
    uint32_t deviceError;                        // 0: the record is accepted
    const char* logged;                          // a line the call writes; null: none asked
    // What the current record holds afterwards (an accepted record with its overrides).
    bool (*holds)(const _DeviceParameters&);
};

void PrintTo(const ParametersCase& c, std::ostream* os) { *os << c.name; }

void Keep(_DeviceParameters&) {}

const ParametersCase kCases[] = {
    {"the default record", Keep, nullptr, {}, 0, "-HWAcquisitionColorFront      = 1", nullptr},
    {"magnetic code line in E-13B",
     [](_DeviceParameters& r) {
         r.MicrEnable = 1;
         r.MicrFont = 1;
     },
     nullptr,
     {},
     0,
     nullptr,
     [](const _DeviceParameters& r) { return r.MicrEnable == 1 && r.MicrFont == 1; }},
    {"grey rear at 600 dpi",
     [](_DeviceParameters& r) {
         r.ImgR1.Resolution = 600;
         r.ImgR2.Resolution = 600;
     },
     nullptr,
     {},
     0,
     "-HWAcquisitionResolutionRear  = 600",
     nullptr},
    {"colour front on an infrared sensor",
     [](_DeviceParameters& r) { r.ImgF1.Format = 6; },
     nullptr,
     {},
     0,
     "-HWAcquisitionColorFront      = 2",
     nullptr},

    // Each range the record's fields must keep.
    {"magnetic font above 8",
     [](_DeviceParameters& r) {
         r.MicrEnable = 1;
         r.MicrFont = 9;
     },
     nullptr,
     {},
     kDeviceErrorWrongParameters,
     "-Invalid MICR font (9)",
     nullptr},
    {"magnetic spacing above 2",
     [](_DeviceParameters& r) {
         r.MicrEnable = 1;
         r.MicrSpaces = 3;
     },
     nullptr,
     {},
     kDeviceErrorWrongParameters,
     "-Invalid MICR spacing (3)",
     nullptr},
    {"digit as reject symbol",
     [](_DeviceParameters& r) {
         r.MicrEnable = 1;
         r.MicrRejectSymbol = '5';
     },
     nullptr,
     {},
     kDeviceErrorWrongParameters,
     "-Invalid MICR reject symbol: '5'",
     nullptr},
    {"feeding mode 2",
     [](_DeviceParameters& r) { r.FeedingMode = 2; },
     nullptr,
     {},
     kDeviceErrorWrongParameters,
     "-Invalid feeding mode (2)",
     nullptr},
    {"true colour in a whole record",
     [](_DeviceParameters& r) { r.ImgF1.Format = 10; },
     nullptr,
     {},
     kDeviceErrorWrongParameters,
     "-Device Parameters out of range",
     nullptr},
    {"format that is never valid",
     [](_DeviceParameters& r) { r.ImgR2.Format = 20; },
     nullptr,
     {},
     kDeviceErrorWrongParameters,
     "-Device Parameters out of range",
     nullptr},
    {"resolution of 150 dpi",
     [](_DeviceParameters& r) { r.ImgF2.Resolution = 150; },
     nullptr,
     {},
     kDeviceErrorWrongParameters,
     "-Device Parameters out of range",
     nullptr},
    {"32 grey levels",
     [](_DeviceParameters& r) { r.ImgR1.Clr = 32; },
     nullptr,
     {},
     kDeviceErrorWrongParameters,
     "-Device Parameters out of range",
     nullptr},
    {"JPEG quality 100",
     [](_DeviceParameters& r) { r.ImgF1.Comp = 100; },
     nullptr,
     {},
     kDeviceErrorWrongParameters,
     "-Device Parameters out of range",
     nullptr},
    {"colour format with 64 grey levels",
     [](_DeviceParameters& r) {
         r.ImgF1.Format = 6;
         r.ImgF1.Clr = 64;
     },
     nullptr,
     {},
     kDeviceErrorWrongParameters,
     "-Device Parameters out of range",
     nullptr},
    {"bi-tonal with a red drop-out",
     [](_DeviceParameters& r) {
         r.ImgF1.Format = 1;
         r.ImgF1.Comp = 4;
         r.ImgF2.Format = 7;
     },
     nullptr,
     {},
     kDeviceErrorWrongParameters,
     "-Image Formats are not compatible Image 1:1 Image 2:7",
     nullptr},
    {"franked rear image",
     [](_DeviceParameters& r) { r.ImgR1.Format |= kFranked; },
     nullptr,
     {},
     kDeviceErrorWrongParameters,
     "-Device Parameters out of range",
     nullptr},
    {"printed front image",
     [](_DeviceParameters& r) { r.ImgF1.Format |= kPrinted; },
     nullptr,
     {},
     kDeviceErrorWrongParameters,
     "-Device Parameters out of range",
     nullptr},
    {"only franked images, one for decision",
     [](_DeviceParameters& r) {
         r.ImgF1.Format |= kFranked | kDecision;
         r.ImgF2.Format = r.ImgR1.Format = r.ImgR2.Format = 0;
     },
     nullptr,
     {},
     kDeviceErrorWrongParameters,
     "-Franked image cannot be used for decision (1,1,1)",
     nullptr},
    {"snippet enabled with 2",
     [](_DeviceParameters& r) { r.Snippets[0].Enable = 2; },
     nullptr,
     {},
     kDeviceErrorWrongParameters,
     "-Device Parameters out of range",
     nullptr},
    {"snippet turned 8 ways",
     [](_DeviceParameters& r) { r.Snippets[0] = {1, 1, 0, 0, 100, 100, 8, 0, 0, 0}; },
     nullptr,
     {},
     kDeviceErrorWrongParameters,
     "-Device Parameters out of range",
     nullptr},
    {"decision snippet on a two-pocket scanner",
     [](_DeviceParameters& r) { r.Snippets[0] = {0x101, 1, 0, 0, 100, 100, 0, 0, 0, 0}; },
     nullptr,
     {},
     0,
     nullptr,
     [](const _DeviceParameters& r) { return r.Snippets[0].Enable == 0x101; }},
    {"decision snippet on a one-pocket scanner",
     [](_DeviceParameters& r) { r.Snippets[0] = {0x101, 1, 0, 0, 100, 100, 0, 0, 0, 0}; },
     [](sim::ScannerDescription& d) { d.pockets = 1; },
     {},
     kDeviceErrorWrongParameters,
     "-Snippet for Decision doesn't make sense without pocket or Pirella",
     nullptr},
    {"colour snippet of a grey image",
     [](_DeviceParameters& r) { r.Snippets[0] = {1, 1, 0, 0, 100, 100, 0, 2, 0, 0}; },
     nullptr,
     {},
     kDeviceErrorWrongParameters,
     "-Snippet color options doesn't match the acquisition color",
     nullptr},
    {"code line read with OCR and no OCR libraries",
     [](_DeviceParameters& r) {
         r.MicrEnable = 1;
         r.MicrFont = 3;
     },
     nullptr,
     {},
     kDeviceErrorWrongParameters,
     "-MICR+OCR needs OCR libraries. (0,0)",
     nullptr},
    {"printer quality 3",
     [](_DeviceParameters& r) { r.PrtEnable = 0x0301; },
     nullptr,
     {},
     kDeviceErrorWrongParameters,
     "-PRINTER quality out of range (3)",
     nullptr},
    {"virtual endorsement without a rear image",
     [](_DeviceParameters& r) {
         r.PrtEnable = 0x01000001;
         r.ImgR1.Format = r.ImgR2.Format = 0;
     },
     nullptr,
     {},
     kDeviceErrorWrongParameters,
     "-VirtualEndorsement needs Rear image enabled",
     nullptr},
    {"printed rear image without Pirella printing",
     [](_DeviceParameters& r) {
         r.PrtEnable = 1;
         r.ImgR1.Format |= kPrinted;
         r.Snippets[0] = {0x101, 1, 0, 0, 100, 100, 0, 0, 0, 0};
     },
     nullptr,
     {},
     kDeviceErrorWrongParameters,
     "-PRINTED IMAGE flag requires Pirella AND Snippet for decision",
     nullptr},

    // What the scanner's sensors and firmware allow.
    {"infrared drop-out on a rear sensor without infrared",
     [](_DeviceParameters& r) { r.ImgR2.Format = 15; },
     nullptr,
     {},
     kDeviceErrorWrongParameters,
     "-Device Parameters out of range",
     nullptr},
    {"colour on a green-only front sensor",
     [](_DeviceParameters& r) { r.ImgF1.Format = 6; },
     [](sim::ScannerDescription& d) {
         static const sim::QuirnBoard kGreenFront = [] {
             sim::QuirnBoard board;
             board.frontSensorDetails = 0x1502;
             return board;
         }();
         d.frontSensor = 2;
         d.familyPart = &kGreenFront;
     },
     {},
     kDeviceErrorWrongParameters,
     "-IMAGE Front format is not compatible with the sensor",
     nullptr},
    {"colour front with a high-resolution grey rear",
     [](_DeviceParameters& r) {
         r.ImgF1.Format = 6;
         r.ImgR1.Resolution = 600;
     },
     nullptr,
     {},
     kDeviceErrorWrongParameters,
     "-IMAGE Front and Rear format are not compatible (2,11)",
     nullptr},
    {"several print areas on an early firmware",
     [](_DeviceParameters& r) { r.PrtEnable = 0x11; },
     [](sim::ScannerDescription& d) { d.firmwareVersion = 0x02010005; },
     {},
     kDeviceErrorWrongParameters,
     "-PRINTER MultiArea is available from FW version 2010100",
     nullptr},

    // Registry overrides on top of the host's record: taken when they pass the field's check.
    {"spacing override taken",
     Keep,
     nullptr,
     {{"MicrSpaces", 1u}, {"ImgF1Resolution", 300u}},
     0,
     nullptr,
     [](const _DeviceParameters& r) { return r.MicrSpaces == 1 && r.ImgF1.Resolution == 300; }},
    {"feeding and printer overrides taken",
     Keep,
     nullptr,
     {{"FeedingMode", 0u}, {"PrtEnable", 0x0101u}},
     0,
     nullptr,
     [](const _DeviceParameters& r) { return r.FeedingMode == 0 && r.PrtEnable == 0x0101; }},
    {"an override that breaks the image pair",
     [](_DeviceParameters& r) {
         r.ImgF1.Format = 1;
         r.ImgF1.Comp = 4;
     },
     nullptr,
     {{"ImgF2Format", 7u}},
     kDeviceErrorWrongParameters,
     "-Image Formats are not compatible Image 1:1 Image 2:7",
     nullptr},
    {"overrides out of range left out",
     Keep,
     nullptr,
     {{"ImgF1Resolution", 150u}, {"MicrRejectSymbol", 0x35u}, {"PrtEnable", 0x0301u}, {"FeedingMode", 7u}},
     0,
     nullptr,
     [](const _DeviceParameters& r) {
         return r.ImgF1.Resolution == 200 && r.MicrRejectSymbol == '?' && r.PrtEnable == 0 && r.FeedingMode == 1;
     }},
    {"a refused override leaves the host's value",
     [](_DeviceParameters& r) { r.ImgF1.Resolution = 300; },
     nullptr,
     {{"ImgF1Resolution", 150u}},
     0,
     nullptr,
     [](const _DeviceParameters& r) { return r.ImgF1.Resolution == 300; }},
};

class SetDeviceParameters : public StartedScanner, public ::testing::WithParamInterface<ParametersCase> {
protected:
    _DeviceParameters Current() {
        _DeviceParameters record{};
        EXPECT_EQ(Entry<decltype(&devfunc026)>("devfunc026")(id_, &record), 1);
        return record;
    }
};

TEST_P(SetDeviceParameters, ChecksTheRecordWithItsOverridesAndKeepsTheLastGoodOne) {
    const ParametersCase& c = GetParam();
    const RegKey ocr = kWithoutRecognition;
    WriteMachineHive(folders_, {ocr, {kEngineKey + "\\Overrides\\DeviceParams", c.overrides}});
    sim::ScannerDescription description = sim::kQuirnScanner;
    if (c.describe) c.describe(description);
    ASSERT_TRUE(Start(description));
    ASSERT_TRUE(WaitForState(kDeviceStateChangeParameters));

    const _DeviceParameters before = Current();
    _DeviceParameters record = before;
    c.edit(record);
    ClearLog();
    const int accepted = Entry<decltype(&devfunc025)>("devfunc025")(id_, record);
    EXPECT_EQ(accepted, c.deviceError == 0 ? 1 : 0);
    EXPECT_EQ(DeviceError(), c.deviceError);
    if (c.logged) {
        EXPECT_TRUE(Logged(c.logged)) << c.logged;
    }
    const _DeviceParameters after = Current();
    if (c.holds) {
        EXPECT_TRUE(c.holds(after));
    }
    if (c.deviceError) {
        EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0) << "a refused record leaves the last one in force";
        return;
    }
    // An accepted record takes the device on line.
    EXPECT_EQ(Entry<decltype(&devfunc031)>("devfunc031")(id_), 1);
    EXPECT_EQ(State(), kDeviceStateOnLine);
}

INSTANTIATE_TEST_SUITE_P(Records, SetDeviceParameters, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name = info.param.name;
    std::replace_if(
        name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
    return name;
});

}  // namespace
}  // namespace sorvel::test
