// How a Halvo run sends a paused document on: the pocket preset before a feed, the commands the
// decided pocket makes (motor words, pause, post-acquisition command) and the franking limits.
#include <gtest/gtest.h>

#include <vector>

#include "halvo/documents/HalvoPocketRules.h"

namespace {

using namespace halvo;

TEST(HalvoPocketRules, ThePresetLetsAOnePocketScannerGoOnByItself) {
    EXPECT_EQ(PresetPocket(1, false, true), 1);
    EXPECT_EQ(PresetPocket(1, true, false), 1);
    EXPECT_EQ(PresetPocket(1, true, true), 0) << "per-document printing waits on the optical reading";
    EXPECT_EQ(PresetPocket(2, false, false), 0);
}

TEST(HalvoPocketRules, EachPocketMakesItsCommands) {
    const struct {
        const char* name;
        PocketCase c;
        bool alternate;
        uint32_t words[2];
        bool update;
        int pause;
        bool clearPaused;
        uint8_t command;
    } cases[] = {
        {"pocket 1, first pause, front only", {1, true}, false, {0, 0}, false, -1, false, 3},
        {"pocket 1, first pause, rear image", {1, true, true}, false, {0, 0}, true, 0, false, 0},
        {"pocket 1, first pause, franking required", {1, true, false, false, true}, false, {0, 0}, true, 0, false, 0},
        {"pocket 1, later pause", {1, false, true}, false, {0, 0}, true, -1, false, 3},
        {"pocket 2, first pause", {2, true}, true, {1, 1}, true, 0, false, 2},
        {"pocket 2, first pause, franking required", {2, true, false, false, true}, false, {0, 1}, true, 0, false, 4},
        {"pocket 2, later pause", {2, false}, true, {1, 1}, true, 0, false, 2},
        {"pocket 2, later pause, franking", {2, false, false, true}, true, {0, 1}, true, 0, false, 4},
        {"pause again", {0, true, true}, false, {0, 1}, true, 1, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PocketCommands p = CommandsForPocket(c.c);
        EXPECT_EQ(p.alternateMotor, c.alternate);
        EXPECT_EQ(std::vector<uint32_t>(p.motorWords, p.motorWords + 2), std::vector<uint32_t>(c.words, c.words + 2));
        EXPECT_EQ(p.updateMotor, c.update);
        EXPECT_EQ(p.pause, c.pause);
        EXPECT_EQ(p.clearPaused, c.clearPaused);
        EXPECT_EQ(p.command, c.command);
    }
}

// L the length, P the position, S the franking length, E the extra length, M the minimum
// position, D millimetres per motor step.
TEST(HalvoPocketRules, FrankingLimitsInMotorSteps) {
    const struct {
        const char* name;
        FrankingGeometry g;
        bool firstPause;
        bool ok;
        uint32_t start, stop;
        const char* failure;
    } cases[] = {
        {"trailing edge: x = L - P - S + M", {150, 20, 30, 10, 5, 0.5, 0}, true, true, 210, 290, ""},
        {"leading edge: (P + M) / D", {150, 20, 30, 10, 5, 0.5, 1}, true, true, 50, 130, ""},
        {"fraction dropped", {150, 20, 30, 10, 5, 3.0, 1}, true, true, 8, 21, ""},
        {"L = P + S",
         {50, 20, 30, 10, 5, 0.5, 0},
         true,
         false,
         0xFFFFFFFF,
         0xFFFFFFFF,
         "Feeding Franking failed (50 <= (20 + 30))"},
        {"later pause, trailing edge: P' = P", {150, 20, 30, 10, 5, 0.5, 0}, false, true, 30, 110, ""},
        {"later pause, leading edge: P' = L - P - S", {150, 20, 30, 10, 5, 0.5, 1}, false, true, 190, 270, ""},
        {"later pause, P' below M",
         {150, 4, 30, 10, 5, 0.5, 0},
         false,
         false,
         0xFFFFFFFF,
         0xFFFFFFFF,
         "Feeding Franking failed (4 < 5)"},
        {"later pause, L = P' + S",
         {50, 20, 30, 10, 5, 0.5, 0},
         false,
         false,
         0xFFFFFFFF,
         0xFFFFFFFF,
         "Feeding Franking failed (50 <= (20 + 30))"},
        {"no motor steps",
         {150, 20, 30, 10, 5, 0, 0},
         true,
         false,
         0xFFFFFFFF,
         0xFFFFFFFF,
         "Feeding Franking failed (no motor steps)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FrankingLimits f = ComputeFrankingLimits(c.g, c.firstPause);
        EXPECT_EQ(f.ok, c.ok);
        EXPECT_EQ(f.start, c.start);
        EXPECT_EQ(f.stop, c.stop);
        EXPECT_EQ(f.failure, c.failure);
    }
}

}  // namespace
