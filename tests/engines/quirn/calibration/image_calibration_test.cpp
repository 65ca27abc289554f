// The device's image calibration against the simulated scanner and its sensor model: the offset
// calibration on dark images until no line is black, its end when the sensor cannot get there,
// the compensation tables that reach the scanner before it captures, the lights calibration on
// lit images, the scanner's own CIS calibration in time, single tables and the EEPROM tables of
// older boards.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "calibration/CompensationSet.h"
#include "calibration/OffsetSearch.h"
#include "quirn/entry/ServiceEntries.h"
#include "quirn/entry/SorterDllApp.h"
#include "quirn/sim/QuirnScanner.h"
#include "sim/DarkSensor.h"
#include "support/engine/ServiceHost.h"

namespace sorvel::test {
namespace {

using ::testing::ElementsAre;

class ImageCalibration : public ServiceHost {
protected:
    AcquisitionState Acquisition() const { return device_->Acquisition(); }
    // The offset the scanner last received for AFE channel `channel`, from its sign-and-magnitude bytes.
    int SentOffset(uint32_t channel) {
        const std::vector<uint8_t> sent = Scanner([](sim::ScannerState& s) { return s.acquisition.offsets; });
        return sent[2 * channel + 1] ? -sent[2 * channel] : sent[2 * channel];
    }
    // The AFE channel of a side, as the board information tells it.
    uint32_t Channel(bool front) {
        const BoardInformation board = device_->ServiceData().Board();
        return (front ? board.frontChannel : board.rearChannel) & 1;
    }
    // The offsets of both channels and the gains of both last sent.
    std::vector<int> SentOffsetsAndGains() {
        const std::vector<uint8_t> gains = Scanner([](sim::ScannerState& s) { return s.acquisition.gains; });
        return {SentOffset(0), SentOffset(1), gains[0] | gains[1] << 8, gains[2] | gains[3] << 8};
    }
    // Black lines of the sensor behind `channel` at `offset`, its pixel noise aside.
    uint32_t BlackLines(uint32_t channel, int offset, uint32_t capture) {
        sim::DarkSensor sensor = Scanner([channel](sim::ScannerState& s) { return s.sensors[channel]; });
        sensor.noise = 0;
        const std::vector<uint8_t> image = sim::CaptureDarkImage(sensor, offset, 1280, 64, 1000 + capture);
        calibration::DarkImageMeasure measure;
        EXPECT_TRUE(calibration::MeasureDarkImage(image.data(), 1280, 64, 1280, measure));
        return measure.blackLines;
    }
};

TEST_F(ImageCalibration, OffsetsConvergeOnTheSensorModelUntilNoLineIsBlack) {
    EXPECT_EQ(device_->Calibration().RunOffsetCalibration(), 1);
    const AcquisitionState a = Acquisition();
    for (uint32_t at = 0; at < 2; ++at) {
        SCOPED_TRACE(at ? "600 dpi" : "300 dpi");
        ASSERT_TRUE(a.calibratedOffsetsValid[at]);
        for (uint32_t channel = 0; channel < 2; ++channel) {
            const int offset = a.calibratedOffsets[at][channel];
            // The target: the sensor's lines clear of black from about the offset found, black a few
            // codes below it.
            EXPECT_EQ(BlackLines(channel, offset + 2, at * 2 + channel), 0u) << "channel " << channel;
            EXPECT_GT(BlackLines(channel, offset - 4, at * 2 + channel), 0u) << "channel " << channel;
        }
    }
    // The last offsets sent are those found at 600 dpi; the resolutions are the device's again.
    EXPECT_EQ(SentOffset(0), a.calibratedOffsets[1][0]);
    EXPECT_EQ(SentOffset(1), a.calibratedOffsets[1][1]);
    EXPECT_EQ(a.resolution[0], 300u);
    EXPECT_EQ(a.resolution[1], 300u);
    EXPECT_FALSE(log_.Matching("-Offset calibration @600 DPI result : Ret 1", "MESS").empty());
    // Lights off and flat compensation while the dark images were taken.
    const auto [leds, tables, patterns] = Scanner([](sim::ScannerState& s) {
        return std::make_tuple(s.acquisition.leds, s.calibration.tables,
                               std::vector<uint8_t>{s.calibration.patterns[0], s.calibration.patterns[1]});
    });
    EXPECT_EQ(std::count(leds.begin(), leds.end(), 0), 64);
    ASSERT_EQ(tables.size(), calibration::kCompensationSetBytes);
    EXPECT_EQ(std::count(tables.begin(), tables.begin() + calibration::kSetBlockOffset, 0),
              int(calibration::kSetBlockOffset));
    EXPECT_THAT(patterns, ElementsAre(0, 0));
}

// A single table goes as the data stage of request 71 with the caller's value and index; one
// longer than a control transfer carries is refused before anything is sent.
TEST_F(ImageCalibration, ASingleCompensationTableReachesTheScanner) {
    static std::vector<uint8_t> table(1280);
    for (size_t i = 0; i < table.size(); ++i) table[i] = uint8_t(i * 7);
    static std::vector<uint8_t> tooLong(0x10000);
    Run({
        {"a table",
         kDeviceStateOnLine,
         nullptr,
         [this] { return device_->Calibration().SendCompensationTable(3, table.data(), 1280, 0x21); },
         1,
         kUnchanged,
         {Out(71, 0x21, 3, 1280)},
         [](Rig& rig) {
             const auto kept = rig.scanner.Inspect([](sim::ScannerState& s) { return s.calibration.singleTables[3]; });
             EXPECT_EQ(kept.first, 0x21u);
             EXPECT_EQ(kept.second, table);
         }},
        {"longer than a control transfer",
         kDeviceStateOnLine,
         nullptr,
         [this] { return device_->Calibration().SendCompensationTable(3, tooLong.data(), 0x10000, 0); },
         0,
         kUnchanged,
         {},
         [](Rig& rig) { EXPECT_EQ(rig.device.GetDeviceError(), kDeviceErrorWrongParameters); }},
        {"refused by the scanner",
         kDeviceStateOnLine,
         [](Rig& rig) {
             rig.scanner.Faults().Add({sim::FaultTarget::ControlOut(71), {sim::FaultKind::Stall}});
         },
         [this] { return device_->Calibration().SendCompensationTable(3, table.data(), 1280, 0); },
         0,
         kUnchanged,
         {},
         [](Rig& rig) { EXPECT_EQ(rig.device.GetDeviceError(), kDeviceErrorUsbCommunication); }},
    });
}

// An older board keeps its black and white tables in its EEPROM: each pixel's gain factor is
// 256 over its white less its black; a pixel whose white is not above its black is error 25.
TEST_F(ImageCalibration, TheEepromTablesOfAnOlderBoardGiveEachPixelsGain) {
    const auto plant = [this](uint8_t rearWhiteOfPixel5) {
        Scanner([rearWhiteOfPixel5](sim::ScannerState& s) {
            s.eeprom.assign(8192, 0);
            for (uint32_t pixel = 0; pixel < 864; ++pixel) {
                s.eeprom[4132 + pixel] = uint8_t(10 + pixel % 7);  // front black
                s.eeprom[4996 + pixel] = 138;                      // front white
                s.eeprom[5860 + pixel] = 20;                       // rear black
                s.eeprom[6724 + pixel] = 84;                       // rear white
            }
            s.eeprom[6724 + 5] = rearWhiteOfPixel5;
        });
    };
    plant(84);
    TakeRequests();
    ASSERT_EQ(device_->Calibration().LoadCompensationTables(), 1);
    const std::vector<SeenRequest> seen = TakeRequests();
    ASSERT_EQ(seen.size(), 4u * 864 / 8);
    EXPECT_EQ(seen.front(), In(34, 4132, 0, 8));
    EXPECT_EQ(seen.back(), In(34, 6724 + 856, 0, 8));
    const std::vector<double> front = device_->Calibration().GainFactors(true);
    const std::vector<double> rear = device_->Calibration().GainFactors(false);
    ASSERT_EQ(front.size(), 864u);
    EXPECT_DOUBLE_EQ(front[0], 256.0 / 128);
    EXPECT_DOUBLE_EQ(front[6], 256.0 / 122);
    EXPECT_DOUBLE_EQ(rear[863], 4.0);

    plant(20);
    EXPECT_EQ(device_->Calibration().LoadCompensationTables(), 0);
    EXPECT_EQ(device_->GetDeviceError(), kDeviceErrorCompensationTables);
    EXPECT_TRUE(log_.Has("ERROR", "-DEVICE : 25"));
    // The factors loaded before stay as they were.
    EXPECT_DOUBLE_EQ(device_->Calibration().GainFactors(false)[5], 4.0);

    // The board of today has a small EEPROM: the first read fails.
    Scanner([](sim::ScannerState& s) { s.eeprom.assign(256, 0xFF); });
    EXPECT_EQ(device_->Calibration().LoadCompensationTables(), 0);
    EXPECT_TRUE(log_.Has("ERROR", "-ReadE2Prom failed : Front Black"));
}

TEST_F(ImageCalibration, ASensorThatStaysBlackEndsWithAnErrorAndKeepsNothing) {
    Scanner([](sim::ScannerState& s) { s.sensors[1].pedestal = -200.0; });
    EXPECT_EQ(device_->Calibration().RunOffsetCalibration(), 0);
    const AcquisitionState a = Acquisition();
    EXPECT_FALSE(a.calibratedOffsetsValid[0]);
    EXPECT_FALSE(a.calibratedOffsetsValid[1]);
    EXPECT_FALSE(log_.Matching("--OffsetCalibration[1]: wrong  calibration result", "ERROR").empty());
}

// Before the scanner captures, the set of the two sides' modes reaches it with their pattern
// codes: modes 3 (front) and 8 (rear) give codes 2 and 4, the front's pass slots the red,
// white and red tables of its channel.
TEST_F(ImageCalibration, TheCompensationTablesOfTheModesReachTheScanner) {
    Scanner([](sim::ScannerState& s) {
        std::vector<uint8_t>& data = s.flash.blocks[quirn::kImgCompData];
        for (uint32_t t = 0; t < 12; ++t)
            std::fill_n(data.begin() + calibration::kCompensationTableBytes * t, calibration::kCompensationTableBytes,
                        uint8_t(1 + t));
    });
    TakeRequests();
    EXPECT_EQ(device_->SendHWAcquisitionParameters(3, 8, 300, 300), 1);
    const std::vector<SeenRequest> seen = TakeRequests();
    // Each copy of the set waits for the print-data channel (event data 8) first.
    ASSERT_GE(seen.size(), 5u);
    EXPECT_THAT(std::vector<SeenRequest>(seen.end() - 5, seen.end()),
                ElementsAre(Out(109), In(113, 0, 8, 8), Out(5, 5, 25, 5), In(113, 0, 8, 8), Out(5, 5, 25, 5)));
    const auto [tables, front, rear, sets] = Scanner([](sim::ScannerState& s) {
        return std::make_tuple(s.calibration.tables, s.calibration.patterns[0], s.calibration.patterns[1],
                               s.calibration.setsReceived);
    });
    EXPECT_EQ(front, 2);
    EXPECT_EQ(rear, 4);
    EXPECT_EQ(sets, 2u);
    std::vector<int> slots;
    for (uint32_t slot = 0; slot < 8; ++slot) slots.push_back(tables[calibration::kCompensationSlotBytes * slot]);
    // Rear on channel 0: base, white, infrared, infrared; front on channel 1: base, red, white, red.
    EXPECT_THAT(slots, ElementsAre(1, 2, 6, 6, 7, 9, 8, 9));
}

// The noise-free level of `colour` at `current` on the sensor behind `channel`, above its dark level.
double LitLevel(const sim::DarkSensor& sensor, uint32_t colour, uint32_t current) {
    return sensor.levelsPerCurrent * sensor.colourResponse[colour] * current;
}

// Each side's weakest colour (blue) is set just bright enough for its peak to pass 89, and every
// other colour to the mean blue then gives: their lit levels on the sensor model match.
TEST_F(ImageCalibration, LightsConvergeOnTheSensorModelToTheWeakestColoursMean) {
    ASSERT_EQ(device_->Calibration().RunOffsetCalibration(), 1);
    int32_t offsets[3];
    std::copy_n(Acquisition().calibratedOffsets[0], 3, offsets);
    uint8_t currents[8] = {};
    ASSERT_EQ(device_->Calibration().LightsCalibration(currents, offsets, true, true), 1);
    for (uint32_t side = 0; side < 2; ++side) {
        SCOPED_TRACE(side ? "rear" : "front");
        const uint32_t channel = Channel(side == 0);
        const sim::DarkSensor sensor = Scanner([channel](sim::ScannerState& s) { return s.sensors[channel]; });
        const uint8_t* c = currents + 4 * side;
        EXPECT_FALSE(log_.Matching("--CIS[" + std::to_string(channel) + "] Color[2] Light=" + std::to_string(c[2]) +
                                   " MinVpMax=")
                         .empty());
        // Blue's peak, the dark level and the noise's highest pixels on top, lies just above 89.
        EXPECT_GT(c[2], 100);
        EXPECT_LT(c[2], 162);
        for (uint32_t colour : {0u, 1u, 3u})
            EXPECT_NEAR(LitLevel(sensor, colour, c[colour]), LitLevel(sensor, 2, c[2]), 2.0) << "colour " << colour;
        // The more a colour gives back, the less current it needs: red, green, infrared, blue.
        EXPECT_LT(c[0], c[1]);
        EXPECT_LT(c[1], c[3]);
    }
    EXPECT_THAT(SentOffsetsAndGains(), ElementsAre(offsets[0], offsets[1], 0, 0));
    // A side left out keeps no currents.
    uint8_t frontOnly[8];
    std::fill_n(frontOnly, 8, uint8_t(0xEE));
    ASSERT_EQ(device_->Calibration().LightsCalibration(frontOnly, offsets, true, false), 1);
    EXPECT_THAT(std::vector<uint8_t>(frontOnly + 4, frontOnly + 8), ElementsAre(0, 0, 0, 0));
    EXPECT_FALSE(log_.Matching("--LightsCalibration Side 0(", "MESS").empty());
}

// A lamp that has failed, or one too weak to reach the target, ends the calibration with its
// colour named, and nothing is handed out.
TEST_F(ImageCalibration, ALampThatHasFailedEndsTheLightsCalibration) {
    struct Case {
        const char* what;
        uint32_t colour;
        double response;
        std::string logged;
    };
    const Case cases[] = {
        {"a green lamp out", 1, 0.05, "Color[1] VpMax="},
        {"an infrared lamp that lights too little", 3, 0.4, "Color[3] VpMax="},
        {"a red lamp too weak for the target", 0, 0.6, "Color[0] Light=162 MinVpMax="},
    };
    const int32_t offsets[3] = {24, 24, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t channel = Channel(false);
        Scanner([&](sim::ScannerState& s) { s.sensors[channel].colourResponse[c.colour] = c.response; });
        log_.Clear();
        uint8_t currents[8];
        std::fill_n(currents, 8, uint8_t(0xEE));
        EXPECT_EQ(device_->Calibration().LightsCalibration(currents, offsets, false, true), 0);
        EXPECT_FALSE(
            log_.Matching("--LightsCalibration failed. CIS[" + std::to_string(channel) + "] " + c.logged, "ERROR")
                .empty());
        EXPECT_EQ(std::count(currents, currents + 8, 0xEE), 8);
        Scanner([&](sim::ScannerState& s) {
            s.sensors[channel].colourResponse[c.colour] = sim::DarkSensor{}.colourResponse[c.colour];
        });
    }
}

// The scanner's own CIS calibration runs for its time after request 82 turns it on toward the
// VpTarget setting; the values it ends with are the currents that bring the sensor there, and a
// colour that cannot get there is the record's error, which fails the calibration.
TEST_F(ImageCalibration, TheScannersCisCalibrationEndsWithItsValuesOrItsError) {
    TheApp()->Params().VpTarget = 800;
    Scanner([](sim::ScannerState& s) { s.diagnostics.cisCalibratingUntil = 0; });
    TakeRequests();
    const uint64_t start = platform::NowMs();
    ASSERT_EQ(device_->Calibration().MiniCISCalibration(true), 1);
    EXPECT_GE(platform::NowMs() - start, sim::kCisCalibrationMs);
    const std::vector<SeenRequest> seen = TakeRequests();
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), Out(82, 1, 800, 0));
    EXPECT_EQ(seen[1], In(80, 0, 0, 18));
    EXPECT_EQ(seen.back(), In(87, 0, 0, 4));
    const std::array<uint16_t, 9> values = device_->Calibration().CisValues();
    const uint32_t channel = Channel(true);
    const sim::DarkSensor sensor = Scanner([channel](sim::ScannerState& s) { return s.sensors[channel]; });
    // 800 mV of the 2 V range: 102.4 codes.
    for (uint32_t colour = 0; colour < 4; ++colour)
        EXPECT_NEAR(LitLevel(sensor, colour, values[1 + colour]), 102.4, 1.0) << "colour " << colour;
    EXPECT_EQ(values[0], 0);
    EXPECT_EQ(values[8], 0);
    EXPECT_TRUE(log_.Has("MESS", "-MiniCISCalibration - Vp Target 800"));

    Scanner([](sim::ScannerState& s) { s.sensors[1].colourResponse[2] = 0.2; });
    EXPECT_EQ(device_->Calibration().MiniCISCalibration(true), 0);
    EXPECT_EQ(device_->Calibration().CisValues()[8], 3);
    EXPECT_EQ(device_->GetDeviceError(), kDeviceErrorUsbCommunication);
}

uint8_t g_set[calibration::kCompensationSetBytes];
uint8_t g_gamma[515];
uint32_t g_parameter, g_value;

TEST_F(ImageCalibration, ServiceEntriesSendAndReadTheTables) {
    Run({
        {"f87 sends a set",
         kDeviceStateOnLine,
         [](Rig&) { std::fill_n(g_set, sizeof g_set, uint8_t(0x21)); },
         [] { return f87(kId, g_set, 1, 3); },
         1,
         kUnchanged,
         {In(113, 0, 8, 8), Out(5, 5, 25, 5), In(113, 0, 8, 8), Out(5, 5, 25, 5)},
         [](Rig& rig) {
             const auto tables = rig.scanner.Inspect([](sim::ScannerState& s) { return s.calibration.tables; });
             EXPECT_EQ(std::count(tables.begin(), tables.end(), 0x21), int(sizeof g_set));
         }},
        {"f87 reads it back",
         kDeviceStateOnLine,
         [](Rig&) { std::fill_n(g_set, sizeof g_set, uint8_t(0)); },
         [] { return f87(kId, g_set, 0x80, 0); },
         1,
         kUnchanged,
         {Out(99)},
         [](Rig&) { EXPECT_EQ(std::count(g_set, g_set + sizeof g_set, 0x21), int(sizeof g_set)); }},
        {"f119 writes a gamma table",
         kDeviceStateOffLine,
         [](Rig&) {
             g_gamma[2] = 1;
             for (int i = 0; i < 512; ++i) g_gamma[3 + i] = uint8_t(i / 2);
         },
         [] { return f119(kId, g_gamma); },
         1,
         kUnchanged,
         {Out(78, 1, 0, 0)},
         [](Rig& rig) {
             const auto gamma = rig.scanner.Inspect([](sim::ScannerState& s) { return s.calibration.gamma; });
             EXPECT_EQ(gamma[511], 255);
         }},
        {"f119 kind 3 reads it",
         kDeviceStateOffLine,
         [](Rig&) {
             std::fill_n(g_gamma, sizeof g_gamma, uint8_t(0));
             g_gamma[2] = 3;
         },
         [] { return f119(kId, g_gamma); },
         1,
         kUnchanged,
         {Out(78, 3, 0, 0)},
         [](Rig&) { EXPECT_EQ(g_gamma[3 + 511], 255); }},
        {"f129 overrides a flash parameter",
         kDeviceStateChangeParameters,
         [](Rig&) {
             g_parameter = 267;
             g_value = 38;
         },
         [] { return f129(kId, 1, &g_parameter, &g_value); },
         1,
         kUnchanged,
         {Out(106, 0, 1, 8)},
         [](Rig& rig) {
             const auto overrides = rig.scanner.Inspect([](sim::ScannerState& s) { return s.calibration.overrides; });
             ASSERT_EQ(overrides.size(), 1u);
             EXPECT_THAT(overrides[0], ElementsAre(1u, 267u, 38u));
         }},
        {"f87 refused by the scanner",
         kDeviceStateOnLine,
         [](Rig& rig) {
             rig.scanner.Faults().Add({sim::FaultTarget::ControlOut(5), {sim::FaultKind::Stall}});
         },
         [] { return f87(kId, g_set, 1, 3); },
         0,
         kUnchanged,
         {In(113, 0, 8, 8)},
         [](Rig& rig) { EXPECT_EQ(rig.device.GetDeviceError(), kDeviceErrorUsbCommunication); }},
    });
}

}  // namespace
}  // namespace sorvel::test
