// The scanner's reading of the acquisition commands.
#include "quirn/sim/CommandedScan.h"

#include <array>
#include <optional>

#include "quirn/protocol/CommandRecords.h"
#include "quirn/protocol/FlashRecords.h"
#include "quirn/sim/FlashData.h"

namespace sim {

namespace {

namespace features = quirn::device_features;
namespace led = quirn::led_block;

// A capture pass by the lights it turns on.
enum class Light { None, White, Red, Green, Blue, Infrared, Ultraviolet, Other };

Light LightOf(const std::vector<uint8_t>& leds, uint32_t pass, uint32_t channel, uint16_t infrared,
              uint16_t ultraviolet) {
    const uint16_t r = LedCurrent(leds, pass, channel, led::kRed), g = LedCurrent(leds, pass, channel, led::kGreen),
                   b = LedCurrent(leds, pass, channel, led::kBlue), x = LedCurrent(leds, pass, channel, led::kInfrared);
    const int colours = (r != 0) + (g != 0) + (b != 0);
    if (x != 0) {
        if (colours) return Light::Other;
        if (x == ultraviolet && ultraviolet != infrared) return Light::Ultraviolet;
        return Light::Infrared;
    }
    if (colours == 3) return Light::White;
    if (colours == 0) return Light::None;
    if (colours > 1) return Light::Other;
    return r ? Light::Red : g ? Light::Green : Light::Blue;
}

using L = Light;
struct ModeLights {
    int mode;
    uint32_t passes;
    std::array<Light, 4> lights;
};
// The lights of each mode's passes; a three-pass mode leaves its fourth pass dark.
constexpr ModeLights kModes[] = {
    {1, 4, {L::White, L::White, L::White, L::White}},
    {2, 4, {L::Green, L::Red, L::Green, L::Blue}},
    {3, 4, {L::Red, L::White, L::Red, L::White}},
    {4, 4, {L::Green, L::White, L::Green, L::White}},
    {5, 4, {L::Blue, L::White, L::Blue, L::White}},
    {6, 3, {L::Red, L::Green, L::Blue, L::None}},
    {7, 4, {L::Infrared, L::Infrared, L::Infrared, L::Infrared}},
    {8, 3, {L::White, L::White, L::Infrared, L::None}},
    {9, 4, {L::Infrared, L::White, L::Infrared, L::White}},
    {10, 4, {L::Ultraviolet, L::White, L::Ultraviolet, L::White}},
};

// The firmware that takes grey at 600 dpi as three lines per pixel: the first generation (third
// byte of the version 0 or 1) from one release on, the later ones from another.
bool TakesGreyInThreeLines(uint32_t firmware) {
    const bool firstGeneration = (firmware >> 16 & 0xFF) <= 1;
    return firmware >= (firstGeneration ? 0x02010300u : 0x02020100u);
}

// CALIB_DATA: the 300 or 600-dpi current of a side's infrared or ultraviolet light.
uint16_t CalibratedLight(const FlashData& flash, bool front, bool ultraviolet, uint32_t dpi) {
    const quirn::calib_data::SideWords& side = front ? quirn::calib_data::kFront : quirn::calib_data::kRear;
    const uint32_t word =
        (ultraviolet ? side.ultraviolet : side.infrared) + (dpi == 600 ? quirn::calib_data::kAt600Dpi : 0);
    return static_cast<uint16_t>(ReadWord(flash.blocks[quirn::kCalibData], word * 4));
}

}  // namespace

uint16_t LedCurrent(const std::vector<uint8_t>& leds, uint32_t pass, uint32_t channel, uint32_t colour) {
    const size_t at = 2 * led::Current(pass, channel & 1, colour);
    return at + 1 < leds.size() ? static_cast<uint16_t>(leds[at] | leds[at + 1] << 8) : 0;
}

// SYSTEM_DATA keeps each side's AFE channel plus one.
uint32_t SideChannel(const FlashData& flash, bool front) {
    const std::vector<uint8_t>& system = flash.blocks[quirn::kSystemData];
    const size_t at = front ? quirn::system_data::kFrontChannel : quirn::system_data::kRearChannel;
    const uint32_t stored = at + 1 < system.size() ? static_cast<uint32_t>(system[at] | system[at + 1] << 8) : 1;
    return (stored - 1) & 1;
}

documents::SideSettings SideOfCode(uint8_t code) {
    documents::SideSettings side;
    side.dpi = 300;
    side.linesPerInch = 300;
    for (const ResolutionCode& c : kResolutionCodes)
        if (c.code == code) {
            side.dpi = c.dpi;
            side.linesPerInch = c.linesPerInch;
        }
    return side;
}

int ColourModeOfLights(const std::vector<uint8_t>& leds, uint32_t passes, uint32_t channel, uint16_t infrared,
                       uint16_t ultraviolet, uint32_t dpi, uint32_t firmware) {
    for (const ModeLights& m : kModes) {
        if (m.passes != passes) continue;
        bool match = true;
        for (uint32_t pass = 0; pass < m.passes && match; ++pass)
            match = LightOf(leds, pass, channel, infrared, ultraviolet) == m.lights[pass];
        if (!match) continue;
        if (m.mode == 1 && dpi == 600 && TakesGreyInThreeLines(firmware)) return 11;
        return m.mode;
    }
    return -1;
}

documents::ScanSettings CommandedScan(const ScannerState& state, const documents::ScanSettings& base) {
    documents::ScanSettings settings = base;
    const AcquisitionCommands& a = state.acquisition;
    for (const bool front : {true, false}) {
        documents::SideSettings& side = front ? settings.front : settings.rear;
        if (state.deviceFeatures.size() > features::kRearResolutionCodes) {
            const size_t codes = front ? features::kFrontResolutionCodes : features::kRearResolutionCodes;
            const documents::SideSettings coded = SideOfCode(state.deviceFeatures[codes] & 0x0F);
            side.dpi = coded.dpi;
            side.linesPerInch = coded.linesPerInch;
        }
        if (a.leds.empty()) continue;
        const int mode = ColourModeOfLights(
            a.leds, a.ledPasses, SideChannel(state.flash, front), CalibratedLight(state.flash, front, false, side.dpi),
            CalibratedLight(state.flash, front, true, side.dpi), side.dpi, state.firmwareVersion);
        // Lights it has no mode for: the sensor takes every line in the light of the first pass,
        // which the engine reads as grey.
        side.colourMode = mode < 0 ? 1 : mode;
    }
    return settings;
}

}  // namespace sim
