// Every feature number a host can ask, read through the API library from the real engine on the
// simulated Quirn scanner: each answer is what the scanner's description says it is and does,
// by the host's meaning of the number.
#include <gmock/gmock.h>

#include <string>

#include "quirn/sim/QuirnScanner.h"
#include "sim/ScannerDescription.h"
#include "support/api/ScannerHost.h"

namespace sorvel::test {
namespace {

constexpr uint32_t kSerial = 123456789;

struct Model {
    const char* name;
    sim::ScannerDescription description;
};
void PrintTo(const Model& m, std::ostream* os) { *os << m.name; }

const Model kModels[] = {
    {"the two-pocket model", sim::kQuirnScanner},
    {"a one-pocket model with the area printer, no service station, no detector",
     [] {
         sim::ScannerDescription d = sim::kQuirnScanner;
         d.modelText = "QN-SIM-1A";
         d.pockets = 1;
         d.maxDocumentsPerMinute = 120;
         d.areaPrinter = true;
         d.maintenanceStation = false;
         d.ultrasonicDetector = false;
         d.printerLines = 2;
         d.rearSensor = 2;
         return d;
     }()},
};

class DeviceFeatures : public ScannerHost, public ::testing::WithParamInterface<Model> {};

TEST_P(DeviceFeatures, EveryNumberAnswersWhatTheSimulatedScannerIsAndDoes) {
    const sim::ScannerDescription& d = GetParam().description;
    Plug(kSerial, "", d);
    ListDevices(1);
    Device device;
    ASSERT_TRUE(Start(device, kSerial));
    ASSERT_TRUE(WaitFor([&] { return State(device.Id()) == DeviceStateChangeParameters; }));

    // The host's recognition libraries are not installed here (the engine starts without them).
    constexpr uint32_t kRecognition = 0;
    const auto colours = [](uint16_t sensor) { return (sensor & 0x7) == 0x7 ? 1u : 0u; };
    const auto infrared = [](uint16_t sensor) { return (sensor & 0x8) ? 1u : 0u; };
    const struct {
        uint32_t number;
        const char* label;
        uint32_t expected;
    } kValues[] = {
        {0, "DEVICE_TYPE: a Quirn", 7},
        {3, "(none)", 0},
        {4, "(none)", 0},
        {5, "DPM: the track's pace", d.maxDocumentsPerMinute},
        {6, "FEEDER_LIMIT: the feeder takes any deck", 0},
        {7, "FEEDER_SD: no single-document feeder", 0},
        {8, "MICR_E13B: the magnetic head", d.micrHead != 0},
        {9, "MICR_CMC7", d.micrHead != 0},
        {10, "MICR_AUTO", d.micrHead != 0},
        {11, "GLYPTOR_E13B: the host's recognition", kRecognition},
        {12, "GLYPTOR_CMC7", kRecognition},
        {13, "PRINTER_TYPE: multi-line", 2},
        {14, "PRINTER_LINES", d.printerLines},
        {15, "PRINTER_BITMAP", 1},
        {16, "PRINTER_BITMAP_HEIGHT: 25 rows a line", 25 * d.printerLines},
        {17, "IMAGE_FRONT: every document has its front", 1},
        {18, "IMAGE_FRONT_FAST_COLOR", colours(d.frontSensor)},
        {19, "IMAGE_FRONT_TRUE_COLOR", colours(d.frontSensor)},
        {20, "IMAGE_FRONT_FAST_DROPOUT", colours(d.frontSensor)},
        {21, "IMAGE_FRONT_DPI: calibrated first at 300", 300},
        {22, "IMAGE_FRONT_FAST_DROPOUT_IR", infrared(d.frontSensor)},
        {23, "IMAGE_REAR: every document has its rear", 1},
        {24, "IMAGE_REAR_FAST_COLOR", colours(d.rearSensor)},
        {25, "IMAGE_REAR_TRUE_COLOR", colours(d.rearSensor)},
        {26, "IMAGE_REAR_FAST_DROPOUT", colours(d.rearSensor)},
        {27, "IMAGE_REAR_DPI", 300},
        {28, "IMAGE_REAR_FAST_DROPOUT_IR", infrared(d.rearSensor)},
        {29, "OCR_AB", d.recognitionOptions},
        {30, "OCR_MICR", d.recognitionOptions},
        {31, "OCR_BARCODE_1D", d.recognitionOptions},
        {32, "OCR_BARCODE_2D", d.recognitionOptions},
        {33, "IQA", d.recognitionOptions},
        {34, "POCKETS", d.pockets},
        {35, "ROHS_COMPLIANT", 1},
        {36, "PIRELLA: each document's own print data", 1},
        {37, "MAGCARD: the magnetic-stripe reader", 1},
        {38, "OCR_ENGINE: the host's fallback OCR kit", kRecognition},
        {39, "BARCODE_1D_ENGINE", 0},
        {40, "BARCODE_2D_ENGINE", 0},
        {41, "GLYPTOR_ENGINE: the host's recognition", kRecognition},
        {42, "ULTRASONIC_DFD: the board's capability flag, whatever the model", 1},
        {43, "CARDS: the card feeder", 1},
        {44, "FRANKING: none that the engine reads", 0},
        {45, "FRANKING_LENGTH", 0},
        {46, "PAGES: no page path", 0},
        {47, "OCR_PAGE", 0},
        {48, "(capability)", 1},
        {49, "IMAGE_FRONT_UV", 0},
        {50, "IMAGE_REAR_UV", 0},
        {51, "(none)", 0},
        {52, "(fixed)", 1},
        {53, "CARDS_IMAGE_FRONT_DPI", d.cardMaxResolution},
        {54, "CARDS_IMAGE_REAR_DPI", d.cardMaxResolution},
        {55, "PAGES_IMAGE_FRONT_DPI", 0},
        {56, "PAGES_IMAGE_REAR_DPI", 0},
        {57, "FEEDER_ALIGNMENT", sim::QuirnBoardOf(d).alignmentValue != 0},
        {58, "PRINTER_MULTI_AREA: the printer of four areas on a lift", d.areaPrinter},
        {59, "PRINTER_SERVICE: its service station", d.maintenanceStation},
        {60, "front sensor type", d.frontSensor},
        {61, "rear sensor type", d.rearSensor},
    };
    std::vector<bool> asked(62, false);
    for (const auto& v : kValues) {
        uint32_t value = 0xFFFFFFFF;
        EXPECT_EQ(GetDeviceFeature(device.Id(), v.number, &value, sizeof value), 1) << v.number;
        EXPECT_EQ(value, v.expected) << "feature " << v.number << ", " << v.label;
        asked[v.number] = true;
    }
    char text[50] = {};
    ASSERT_EQ(GetDeviceFeature(device.Id(), 1, text, sizeof text), 1);
    EXPECT_EQ(std::string(text), std::to_string(kSerial)) << "SN";
    ASSERT_EQ(GetDeviceFeature(device.Id(), 2, text, sizeof text), 1);
    EXPECT_EQ(std::string(text), d.modelText) << "the model text";
    asked[1] = asked[2] = true;
    EXPECT_THAT(asked, ::testing::Each(true)) << "every number up to 61";
    uint32_t beyond = 0;
    EXPECT_EQ(GetDeviceFeature(device.Id(), 62, &beyond, sizeof beyond), 0);
}

INSTANTIATE_TEST_SUITE_P(Models, DeviceFeatures, ::testing::ValuesIn(kModels));

}  // namespace
}  // namespace sorvel::test
