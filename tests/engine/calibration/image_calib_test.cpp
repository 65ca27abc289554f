// The full image calibration on a simulated scanner of the generation whose sides acquire: its
// sensors (sim/DarkSensor.h) answer the offsets, gains and LED block the calibration sends, so
// that each step finds what the sensors were given; the results saved into the E2PROM and the
// flash are read back, the report line checked; and a failing lamp, a saturated sensor, a gain
// at its limit and a disconnect at any point each end the calibration with its error, nothing
// saved.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "calibration/ImageCalib.h"
#include "flash/FlashUtils.h"
#include "sim/DarkSensor.h"
#include "support/LogCapture.h"

namespace {

using calibration::CalibImage;
using calibration::E2PromContent;
using calibration::ImageCalib;

constexpr uint32_t kWidth = 32;
constexpr uint32_t kRows = ImageCalib::kSensorRows;

const calibration::E2PromEntry kMap[] = {
    {52, E2PromContent::kInfraredPair}, {208, E2PromContent::kWhite}, {232, E2PromContent::kGains},
    {235, E2PromContent::kOffsets},     {288, E2PromContent::kRed},   {296, E2PromContent::kGreen},
    {304, E2PromContent::kBlue},
};
const calibration::ImageCalibSequence kSequence = {kMap, std::size(kMap), 235, 239, 0x100000};

// A sensor that reads black below offset `clearsAt` and clear from it on.
sim::DarkSensor SensorClearingAt(int clearsAt, uint32_t seed) {
    sim::DarkSensor sensor;
    sensor.seed = seed;
    sensor.levelsPerOffsetCode = 4.0;
    sensor.lineSpread = 0.4;
    sensor.pedestal = 3.0 - 4.0 * clearsAt;
    return sensor;
}

// The scanner: what it was last sent, its sensors' images of what it was sent, its E2PROM and
// flash, its magnetic channel's rest signal and its photocells; after `requestsLeft` requests it
// is gone and every request fails.
class ModelScanner final : public calibration::ImageCalibDevice {
public:
    ModelScanner() : flash(CFlashUtils::DefaultLayout().imageSize, 0x5A), e2prom(1024, 0) {
        const uint8_t manufacturing[8] = {3, 0, 4, 0, 20, 1, 20, 1};  // rear 3, front 4, MICR -20
        std::memcpy(e2prom.data() + 235, manufacturing, sizeof manufacturing);
        CFlashUtils image(flash.data());
        image.SetTablesVersion(0, 0);
        image.UpdateCrc();
        std::memcpy(flash.data(), image.GetImageData(), flash.size());
    }

    uint32_t LogSerial() const override { return 0; }
    std::string SerialNumber() const override { return "123456789"; }
    std::string ReportPath() const override { return report; }
    int SetADOffsets(const uint8_t* b, uint32_t length) override {
        if (!Up() || length != 6) return 0;
        for (int i = 0; i < 3; ++i) offsets[i] = b[2 * i + 1] ? -b[2 * i] : b[2 * i];
        return 1;
    }
    int SetADGains(const uint8_t* b, uint32_t length) override {
        if (!Up() || length != 3) return 0;
        std::memcpy(gains, b, 3);
        return 1;
    }
    int SetImageLeds(const uint8_t* b, uint32_t length) override {
        if (!Up() || (length != 40 && length != 48)) return 0;
        const uint32_t n = length == 48 ? 8 : 6;
        std::memset(planes, 0, sizeof planes);
        std::memcpy(planes[0], b, n);
        for (uint32_t p = 1; p < 4; ++p) std::memcpy(planes[p], b + n + (p - 1) * (n + 2) + 2, n);
        lastLedBlock.assign(b, b + length);
        return 1;
    }
    void LedCurrentWords(uint32_t& front, uint32_t& rear) const override { front = 0x11223344, rear = 0x55667788; }
    int FirmwareSwitchAlign() override { return Up(); }
    int LinkMotorCommand(uint32_t, int, int, uint32_t) override { return Up(); }
    int GetPhotosStatus(uint8_t* status) override {
        if (!Up()) return 0;
        *status = documentPolls > 0 ? 0x04 : 0;
        if (documentPolls > 0) --documentPolls;
        return 1;
    }
    int MeasureMicrSignal(uint32_t, int32_t* mean) override {
        if (!Up()) return 0;
        *mean = -1300 + 12 * (offsets[2] - micrZero);
        return 1;
    }
    int SwitchSideAcquisition(uint32_t side, int on) override {
        if (!Up() || side > 1) return 0;
        if (!on) acquired[side] = true;
        return 1;
    }
    int ReadSideImage(uint32_t selector, CalibImage& image) override {
        const uint32_t side = selector == 1 ? 1 : 0;
        if (!Up() || !acquired[side]) return 0;
        acquired[side] = false;
        // Plane p lights the samples p, p + 4, ... of every line.
        std::vector<uint8_t> byPlane[4];
        for (uint32_t p = 0; p < 4; ++p) {
            const uint16_t currents[4] = {planes[p][side], planes[p][2 + side], planes[p][4 + side],
                                          planes[p][6 + side]};
            byPlane[p] = sim::CaptureSensorImage(sensors[side], offsets[side], gains[side],
                                                 sim::LightOf(sensors[side], currents), kWidth, kRows, captures++);
        }
        image.width = kWidth, image.rows = kRows;
        image.pixels.resize(kWidth * kRows);
        for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = byPlane[i % 4][i];
        return 1;
    }
    int ReadE2Prom(uint32_t address, void* buffer, uint32_t length) override {
        if (!Up() || address + length > e2prom.size()) return 0;
        std::memcpy(buffer, e2prom.data() + address, length);
        return 1;
    }
    int WriteE2Prom(uint32_t address, const void* data, uint32_t length) override {
        if (!Up() || address + length > e2prom.size()) return 0;
        std::memcpy(e2prom.data() + address, data, length);
        return 1;
    }
    int ReadFlash(CFlashUtils& image) override {
        if (!Up()) return 0;
        std::memcpy(image.GetImageData(), flash.data(), flash.size());
        return 1;
    }
    int WriteFlash(const uint8_t* data, uint32_t size) override {
        if (!Up() || size != flash.size()) return 0;
        flash.assign(data, data + size);
        ++flashWrites;
        return 1;
    }
    int SendWorkTable(const uint8_t* table, uint32_t length) override {
        if (!Up()) return 0;
        workTable.assign(table, table + length);
        return 1;
    }
    int SetCalibrationResolutions() override { return Up(); }
    int RestoreResolutions() override { return Up(); }
    uint64_t TickMs() const override { return tick; }
    void WaitMs(uint32_t ms) override { tick += ms; }

    sim::DarkSensor sensors[2] = {SensorClearingAt(6, 1), SensorClearingAt(9, 2)};  // rear, front
    int micrZero = -37;
    int documentPolls = 3;
    uint64_t requestsLeft = UINT64_MAX;
    uint64_t requests = 0;
    int offsets[3] = {};
    uint8_t gains[3] = {};
    uint8_t planes[4][8] = {};
    bool acquired[2] = {};
    uint32_t captures = 0;
    std::vector<uint8_t> lastLedBlock;
    std::vector<uint8_t> workTable;
    std::vector<uint8_t> flash;
    uint32_t flashWrites = 0;
    std::vector<uint8_t> e2prom;
    std::string report;
    uint64_t tick = 0;

private:
    int Up() {
        ++requests;
        if (requestsLeft == 0) return 0;
        if (requestsLeft != UINT64_MAX) --requestsLeft;
        return 1;
    }
};

class ImageCalibration : public ::testing::Test {
protected:
    ImageCalibration() {
        char pattern[] = "/tmp/image_calib_XXXXXX";
        folder_ = mkdtemp(pattern);
        scanner.report = folder_ + "/report.txt";
        calib.SetResultsFolder(folder_ + "/ImageCalibResults");
    }
    ~ImageCalibration() override { std::filesystem::remove_all(folder_); }

    std::string Report() const {
        std::ifstream in(scanner.report);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::vector<uint8_t> E2Prom(uint32_t address, uint32_t length) const {
        return {scanner.e2prom.begin() + address, scanner.e2prom.begin() + address + length};
    }

    std::string folder_;
    ModelScanner scanner;
    ImageCalib calib{scanner, kSequence, CFlashUtils::DefaultLayout()};
};

TEST_F(ImageCalibration, TheWholeCalibrationFindsWhatTheSensorsWereGivenAndSavesIt) {
    const std::vector<uint8_t> oldFlash = scanner.flash;
    ASSERT_EQ(calib.Calibrate(true, true), 1);

    // Black level: each side at the offset its sensor clears at; the MICR offset where the rest
    // signal lies in its window.
    EXPECT_EQ(E2Prom(235, 6), (std::vector<uint8_t>{6, 0, 9, 0, 37, 1}));
    // The LED records: red, green and blue as found, white a third of each, infrared apart.
    const std::vector<uint8_t> red = E2Prom(288, 8), green = E2Prom(296, 8), blue = E2Prom(304, 8);
    const std::vector<uint8_t> white = E2Prom(208, 8);
    EXPECT_EQ(red[6], 62);
    EXPECT_EQ(red[7], 62);
    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(side);
        EXPECT_GT(red[side], 10);
        EXPECT_EQ(green[2 + side] > 10 && blue[4 + side] > 10, true);
        EXPECT_EQ(white[side], red[side] / 3);
        EXPECT_EQ(white[2 + side], green[2 + side] / 3);
        EXPECT_EQ(white[4 + side], blue[4 + side] / 3);
        // The sensor is least sensitive to blue, the weakest colour, which keeps the highest
        // current; red, the most sensitive, the lowest.
        EXPECT_GT(blue[4 + side], green[2 + side]);
        EXPECT_GT(green[2 + side], red[side]);
    }
    // The gains: at the lights' levels no sample reaches white at the highest gain.
    EXPECT_EQ(E2Prom(232, 3), (std::vector<uint8_t>{63, 63, 0}));

    // The flash: the compensation rows and gain table of the calibration, the rest as it was,
    // its CRC renewed.
    ASSERT_EQ(scanner.flashWrites, 1u);
    CFlashUtils saved(scanner.flash.data());
    EXPECT_TRUE(saved.IsCrcValid());
    const uint32_t rows = CFlashUtils::kTables * saved.RowBytes();
    EXPECT_EQ(0, std::memcmp(saved.GetImageData() + CFlashUtils::kTableAreaOffset,
                             calib.FlashImage().GetImageData() + CFlashUtils::kTableAreaOffset, rows));
    EXPECT_EQ(0, std::memcmp(scanner.flash.data(), oldFlash.data(), CFlashUtils::kGainTableOffset));
    uint8_t table[64];
    saved.GetGainTable(table, sizeof table);
    EXPECT_EQ(table[0], 64);
    EXPECT_EQ(table[63], 127);
    // Each side's black row holds its black compensation, non-zero where the sensor's dark level
    // lies above the target.
    EXPECT_GT(calib.BlackMaximum(0), 0u);
    EXPECT_LE(calib.BlackMaximum(0), 63u);

    // The debug files of the results folder: each side's black table, one value a line, its
    // images and line profiles, and the colour gain tables.
    const std::filesystem::path results = folder_ + "/ImageCalibResults";
    for (const char* name :
         {"FrontTableBlack.txt", "RearTableBlack.txt", "FrontCompBlack00.bmp", "RearCompBlack02.bmp",
          "CISProfileFrontCompBlack01.txt", "FrontTableCompGainsWhite.txt", "RearTableCompGainsIR.txt"})
        EXPECT_TRUE(std::filesystem::exists(results / name)) << name;
    std::ifstream black(results / "FrontTableBlack.txt");
    EXPECT_EQ(std::count(std::istreambuf_iterator<char>(black), std::istreambuf_iterator<char>(), '\n'), kRows);

    // The report: one line, the serial, the gains front rear third, the offsets front rear MICR.
    const std::string report = Report();
    ASSERT_EQ(std::count(report.begin(), report.end(), '\n'), 1);
    EXPECT_NE(report.find("\t123456789\t63\t63\t00\t9\t6\t-37\t"), std::string::npos) << report;
    EXPECT_NE(report.find("\t162\t"), std::string::npos);
    EXPECT_NE(report.find("\t0.71V\t"), std::string::npos) << report;  // the target level 90
}

TEST_F(ImageCalibration, ANewTablesVersionChoosesTheLateGainTable) {
    CFlashUtils image(scanner.flash.data());
    image.SetTablesVersion(0, 14);
    image.UpdateCrc();
    std::memcpy(scanner.flash.data(), image.GetImageData(), scanner.flash.size());
    ASSERT_EQ(calib.Calibrate(true, true), 1);
    CFlashUtils saved(scanner.flash.data());
    uint8_t table[64];
    saved.GetGainTable(table, sizeof table);
    EXPECT_EQ(table[47], 111);
    EXPECT_EQ(table[48], 113);
    EXPECT_EQ(table[63], 153);
}

TEST_F(ImageCalibration, EachFaultEndsTheCalibrationWithItsErrorAndSavesNothing) {
    struct Case {
        const char* name;
        void (*fault)(ModelScanner&);
        const char* message;
    };
    const Case cases[] = {
        {"dead front green lamp", [](ModelScanner& s) { s.sensors[1].colourResponse[1] = 0; },
         "--LightsCalibration failed. CIS[1] Color[1] VpMax="},
        // A dim lamp: 162 x 0.8 x 0.48 = 62 levels over the black.
        {"dim rear blue lamp", [](ModelScanner& s) { s.sensors[0].colourResponse[2] = 0.48; }, "< MinAcceptableVp(72)"},
        {"saturated rear sensor", [](ModelScanner& s) { s.sensors[0].levelsPerCurrent = 60; },
         "--LightsCalibration failed. CIS[0] Color[0] Light=2 MinVpMax="},
        {"rear sensor black at every offset", [](ModelScanner& s) { s.sensors[0].pedestal = -200; },
         "--OffsetCalibration[0]: wrong  calibration result (Cnt 1280, Off=14)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelScanner scanner;
        scanner.report = folder_ + "/report.txt";
        std::filesystem::remove(scanner.report);
        c.fault(scanner);
        ImageCalib calibration(scanner, kSequence, CFlashUtils::DefaultLayout());
        calibration.SetResultsFolder(folder_ + "/ImageCalibResults");
        const std::vector<uint8_t> e2prom = scanner.e2prom, flash = scanner.flash;
        sorvel::test::LogCapture log;
        EXPECT_EQ(calibration.Calibrate(true, true), 0);
        EXPECT_FALSE(log.Matching(c.message).empty()) << c.message;
        EXPECT_EQ(scanner.e2prom, e2prom);
        EXPECT_EQ(scanner.flash, flash);
        EXPECT_FALSE(std::filesystem::exists(scanner.report));
    }
}

TEST_F(ImageCalibration, ADisconnectAnywhereEndsTheCalibrationLeavingTheFlashWhole) {
    ASSERT_EQ(calib.Calibrate(true, true), 1);
    const uint64_t whole = scanner.requests;
    std::filesystem::remove(scanner.report);
    // Cut points through every step, the last ones inside the saving.
    for (uint64_t cut : {uint64_t{3}, whole / 10, whole / 3, whole / 2, whole * 9 / 10, whole - 40, whole - 3}) {
        SCOPED_TRACE(cut);
        ModelScanner scanner;
        scanner.report = folder_ + "/report.txt";
        scanner.requestsLeft = cut;
        ImageCalib calibration(scanner, kSequence, CFlashUtils::DefaultLayout());
        calibration.SetResultsFolder(folder_ + "/ImageCalibResults");
        EXPECT_EQ(calibration.Calibrate(true, true), 0);
        EXPECT_TRUE(CFlashUtils(scanner.flash.data()).IsCrcValid());
        EXPECT_FALSE(std::filesystem::exists(scanner.report));
    }
}

TEST_F(ImageCalibration, TheWeakestColourPassesThePeakTargetAndTheOthersItsMean) {
    // At gain 0 and full current a colour lights 162 x 0.8 x its response over a black of 3.
    struct Case {
        const char* name;
        double blueResponse;  // blue is the weakest colour
        bool blueKeepsFullCurrent;
    };
    const Case cases[] = {
        {"blue above the target at full current", 0.8, false},
        {"blue under the target at full current keeps it", 0.6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelScanner scanner;
        for (auto& sensor : scanner.sensors) sensor = SensorClearingAt(0, 4), sensor.colourResponse[2] = c.blueResponse;
        ImageCalib calibration(scanner, kSequence, CFlashUtils::DefaultLayout());
        calibration.SetResultsFolder(folder_ + "/ImageCalibResults");
        uint8_t currents[8] = {}, lights[16] = {};
        const int offsets[3] = {0, 0, 0};
        ASSERT_EQ(calibration.LightsCalibration(currents, offsets, lights, true, true), 1);
        for (uint32_t side = 0; side < 2; ++side) {
            SCOPED_TRACE(side);
            const uint8_t* found = currents + (side == 1 ? 0 : 4);  // front first
            const uint8_t* peaks = lights + 8 * side;
            const uint8_t* means = peaks + 4;
            // The peaks at full current follow the responses: red, green, infrared, blue.
            EXPECT_GT(peaks[0], peaks[1]);
            EXPECT_GT(peaks[1], peaks[3]);
            EXPECT_GT(peaks[3], peaks[2]);
            if (c.blueKeepsFullCurrent) {
                EXPECT_EQ(found[2], 162);
                EXPECT_LE(peaks[2], 89);
            } else {
                EXPECT_LT(found[2], 162);
            }
            // Every other colour's mean reaches the weakest one's, at a current that lights it
            // about as much: current x response within a few units of the weakest's.
            const double weakLight = found[2] * c.blueResponse;
            const double responses[4] = {1.0, 0.92, c.blueResponse, 0.86};
            for (uint32_t colour : {0u, 1u, 3u}) {
                EXPECT_GE(means[colour], means[2]) << colour;
                EXPECT_NEAR(found[colour] * responses[colour], weakLight, 4.0) << colour;
            }
        }
    }
}

TEST_F(ImageCalibration, TheGainIsTheHighestAtWhichFewerThanOnePerCentReachWhite) {
    // Full currents on clear sensors: red, the brightest colour, gives 162 x levelsPerCurrent
    // levels at gain 0 and x (64 + g) / 64 at gain g, so 1 % of its samples (noise 1.2 levels)
    // reach 255 at about g = 64 x 252 / (162 x levelsPerCurrent + 3) - 64.
    struct Case {
        double levelsPerCurrent;
        int lowest, highest;  // the gain expected, give or take the noise; 0: saturated at gain 0
    };
    const Case cases[] = {{0.8, 55, 58}, {1.2, 15, 18}, {1.7, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.levelsPerCurrent);
        ModelScanner scanner;
        for (auto& sensor : scanner.sensors)
            sensor = SensorClearingAt(0, 3), sensor.levelsPerCurrent = c.levelsPerCurrent;
        ImageCalib calibration(scanner, kSequence, CFlashUtils::DefaultLayout());
        calibration.SetResultsFolder(folder_ + "/ImageCalibResults");
        const uint8_t currents[8] = {162, 162, 162, 162, 162, 162, 162, 162};
        const int offsets[3] = {0, 0, 0};
        uint8_t gains[3] = {9, 9, 9};
        sorvel::test::LogCapture log;
        const int result = calibration.GainsCalibration(gains, currents, offsets, false, true, true);
        if (c.highest == 0) {
            EXPECT_EQ(result, 0);
            EXPECT_FALSE(log.Matching("--GainsCalibration White failed. CISFront Gain=0").empty());
            continue;
        }
        ASSERT_EQ(result, 1);
        for (int side = 0; side < 2; ++side) {
            EXPECT_GE(gains[side], c.lowest);
            EXPECT_LE(gains[side], c.highest);
        }
        EXPECT_EQ(gains[2], 0);
        // The scanner works at the gains chosen, with the infrared compensation last sent.
        EXPECT_EQ(scanner.gains[0], gains[0]);
        EXPECT_EQ(scanner.gains[1], gains[1]);
        EXPECT_TRUE(std::any_of(scanner.workTable.begin(), scanner.workTable.end(), [](uint8_t b) { return b != 0; }));
    }
}

TEST_F(ImageCalibration, TheLedBlockCarriesEachPlaneAndTheCurrentWords) {
    uint8_t planes[4][8];
    for (uint32_t p = 0; p < 4; ++p)
        for (uint32_t i = 0; i < 8; ++i) planes[p][i] = static_cast<uint8_t>(16 * p + i + 1);
    const std::vector<uint8_t> withInfrared = ImageCalib::LedBlock(planes, true, 0x11223344, 0xA1A2A3A4);
    const std::vector<uint8_t> expected = {
        1,  2,  3,  4,  5,  6,  7,  8,  62, 62, 17, 18, 19, 20, 21, 22, 23,   24,   62,   62,   33,   34,   35,   36,
        37, 38, 39, 40, 62, 62, 49, 50, 51, 52, 53, 54, 55, 56, 62, 62, 0x44, 0x33, 0x22, 0x11, 0xA4, 0xA3, 0xA2, 0xA1};
    EXPECT_EQ(withInfrared, expected);
    const std::vector<uint8_t> without = ImageCalib::LedBlock(planes, false, 0, 0);
    ASSERT_EQ(without.size(), 40u);
    EXPECT_EQ(std::vector<uint8_t>(without.begin(), without.begin() + 16),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 62, 62, 17, 18, 19, 20, 21, 22, 62, 62}));
}

TEST_F(ImageCalibration, TheReportIsAppendedOnlyToARegularFile) {
    ASSERT_EQ(calib.Calibrate(true, true), 1);
    ASSERT_EQ(calib.Calibrate(true, true), 1);
    const std::string report = Report();
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 2);
    // A link to another file or a folder: nothing written through it, the calibration fails.
    const std::string target = folder_ + "/elsewhere.txt";
    std::ofstream(target) << "kept\n";
    const std::string link = folder_ + "/link.txt";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    for (const std::string& path : {link, folder_}) {
        SCOPED_TRACE(path);
        scanner.report = path;
        EXPECT_EQ(calib.Calibrate(true, true), 0);
    }
    std::ifstream in(target);
    std::string kept;
    std::getline(in, kept);
    EXPECT_EQ(kept, "kept");
}

}  // namespace
