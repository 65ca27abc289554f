// The offset calibration of one AFE channel: the dark-image measurement, the coarse and fine
// phases on the black-line count, and the search on the simulated sensor's dark output.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <vector>

#include "calibration/OffsetSearch.h"
#include "sim/DarkSensor.h"
#include "support/LogCapture.h"

namespace {

using calibration::DarkImageMeasure;
using calibration::OffsetSearchEnd;
using calibration::SearchChannelOffset;

constexpr uint32_t kWidth = 1280;
constexpr uint32_t kLines = 64;

// A trial over the simulated sensor: capture at the offset, measure.
calibration::DarkImageTrial SensorTrial(const sim::DarkSensor& sensor, std::vector<int>* tried = nullptr) {
    auto captures = std::make_shared<uint32_t>(0);
    return [sensor, tried, captures](int offset, DarkImageMeasure& measure) {
        if (tried) tried->push_back(offset);
        const std::vector<uint8_t> image = sim::CaptureDarkImage(sensor, offset, kWidth, kLines, (*captures)++);
        return calibration::MeasureDarkImage(image.data(), kWidth, kLines, kWidth, measure) ? 1 : -1;
    };
}

TEST(DarkImage, LinesAreMeasuredOnTheirCentreHalf) {
    // Four lines of 16 pixels: the centre half is columns 4 to 11.
    std::vector<uint8_t> image(4 * 16, 0);
    for (int x = 0; x < 16; ++x) {
        image[0 * 16 + x] = (x >= 4 && x < 12) ? 1 : 200;                                  // black where it counts
        image[1 * 16 + x] = (x >= 4 && x < 12) ? 2 : 0;                                    // mean 2: not black
        image[2 * 16 + x] = static_cast<uint8_t>(x >= 4 && x < 12 ? (x % 2 ? 3 : 0) : 0);  // mean 1.5 -> 1
        image[3 * 16 + x] = 50;
    }
    DarkImageMeasure m;
    ASSERT_TRUE(calibration::MeasureDarkImage(image.data(), 16, 4, 16, m));
    EXPECT_EQ(m.blackLines, 2u);
    EXPECT_EQ(m.lowestMean, 1u);
    EXPECT_EQ(m.highestMean, 50u);
    EXPECT_FALSE(calibration::MeasureDarkImage(image.data(), 7, 4, 16, m)) << "narrower than 8 pixels";
    EXPECT_FALSE(calibration::MeasureDarkImage(image.data(), 16, 0, 16, m)) << "no lines";
    EXPECT_FALSE(calibration::MeasureDarkImage(nullptr, 16, 4, 16, m));
    EXPECT_FALSE(calibration::MeasureDarkImage(image.data(), 16, 4, 8, m)) << "lines shorter than their width";
}

// The coarse phase by the black-line counts the dark images give.
TEST(OffsetSearch, TheCoarsePhaseHalvesTheBoundsByTheBlackCount) {
    struct Case {
        const char* name;
        uint32_t blackAtZero;
        int next;
    } cases[] = {
        {"30 black lines: the lower bound moves to 0", 30, 127},
        {"26 black lines: the lower bound moves to 0", 26, 127},
        {"5 black lines: the upper bound moves to 0", 5, -127},
        {"11 black lines: the upper bound moves to 0", 11, -127},
        {"18 black lines: the fine phase", 18, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> tried;
        std::atomic<bool> running{true};
        const auto trial = [&](int offset, DarkImageMeasure& m) {
            tried.push_back(offset);
            m.blackLines = offset == 0 ? c.blackAtZero : 0;
            if (tried.size() == 2) running = false;
            return 1;
        };
        SearchChannelOffset(trial, running, 0, 0);
        ASSERT_GE(tried.size(), 2u);
        EXPECT_EQ(tried[1], c.next);
    }
}

TEST(OffsetSearch, ConvergesOnTheSimulatedSensorToNoBlackLine) {
    for (uint32_t seed : {3u, 11u, 24u}) {
        SCOPED_TRACE(seed);
        sim::DarkSensor sensor;
        sensor.seed = seed;
        std::vector<int> tried;
        std::atomic<bool> running{true};
        const calibration::OffsetSearchResult result = SearchChannelOffset(SensorTrial(sensor, &tried), running, 0, 0);
        ASSERT_EQ(result.end, OffsetSearchEnd::kFound);
        // At the offset found no line is black; the sensor's darkest lines sit just above black.
        DarkImageMeasure at;
        const auto image = sim::CaptureDarkImage(sensor, result.offset, kWidth, kLines, 999);
        ASSERT_TRUE(calibration::MeasureDarkImage(image.data(), kWidth, kLines, kWidth, at));
        EXPECT_LE(at.blackLines, 1u);
        EXPECT_LE(at.lowestMean, 4u);
        EXPECT_GT(result.offset, 0);
        EXPECT_LT(result.trials, 40u);
        EXPECT_EQ(tried.front(), 0);
        EXPECT_EQ(tried[1], 127);
    }
}

TEST(OffsetSearch, EndsWithAnErrorWhenItCannotFinish) {
    sorvel::test::LogCapture log;
    // A channel whose offset does nothing stays black up to the highest offset.
    sim::DarkSensor dead;
    dead.levelsPerOffsetCode = 0;
    dead.pedestal = -40;
    std::atomic<bool> running{true};
    calibration::OffsetSearchResult result = SearchChannelOffset(SensorTrial(dead), running, 0, 1);
    EXPECT_EQ(result.end, OffsetSearchEnd::kNoConvergence);
    EXPECT_EQ(result.offset, 255);
    EXPECT_EQ(log.Matching("--OffsetCalibration[1]: wrong  calibration result (Cnt 64, Off=255)", "ERROR").size(), 1u);

    // Stopped half-way: a failure, not the offset reached.
    std::atomic<bool> stopping{true};
    int trials = 0;
    const auto stopper = [&](int offset, DarkImageMeasure& m) {
        if (++trials == 3) stopping = false;
        m.blackLines = offset < 40 ? 64 : 0;
        return 1;
    };
    result = SearchChannelOffset(stopper, stopping, 0, 0);
    EXPECT_EQ(result.end, OffsetSearchEnd::kStopped);

    const auto failing = [](int, DarkImageMeasure&) { return 0; };
    EXPECT_EQ(SearchChannelOffset(failing, running, 0, 0).end, OffsetSearchEnd::kAcquisitionFailed);
    EXPECT_TRUE(log.Has("ERROR", "--OffsetCalibration: USB commands failed"));
    const auto unusable = [](int, DarkImageMeasure&) { return -1; };
    EXPECT_EQ(SearchChannelOffset(unusable, running, 0, 0).end, OffsetSearchEnd::kImageUnusable);
    EXPECT_TRUE(log.Has("ERROR", "--OffsetCalibration: Image analysis failed"));
    EXPECT_FALSE(log.Matching("--OffsetCalibration: Offset 0, Black Cnt 64, Min 0, Max 0, Ret 1").empty());
}

}  // namespace
