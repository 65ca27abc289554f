// The acquisition settings' computations: calibration words, LED currents, AFE offsets and
// resolution codes.
#include "quirn/device/AcquisitionSettings.h"

#include <algorithm>
#include <cstring>

#include "device/ImageFormatRules.h"
#include "quirn/protocol/FlashRecords.h"

namespace {

constexpr uint32_t kFirmware600AsCode15 = 0x02010003;

uint32_t Word(const std::vector<uint8_t>& block, uint32_t word) {
    uint32_t value = 0;
    if ((word + 1) * 4 <= block.size()) std::memcpy(&value, block.data() + word * 4, 4);
    return value;
}

namespace led = quirn::led_block;

// The currents of one pass on one channel, by colour.
struct Pass {
    uint16_t c[led::kColours];
};

Pass White(const SideCalibration& l) {
    return {
        {static_cast<uint16_t>(l.red / 3), static_cast<uint16_t>(l.green / 3), static_cast<uint16_t>(l.blue / 3), 0}};
}
Pass Only(size_t colour, uint16_t current) {
    Pass p{{0, 0, 0, 0}};
    p.c[colour] = current;
    return p;
}

}  // namespace

SideCalibration ReadSideCalibration(const std::vector<uint8_t>& calib, int side, uint32_t dpi) {
    const quirn::calib_data::SideWords& w = side == 0 ? quirn::calib_data::kFront : quirn::calib_data::kRear;
    const uint32_t at600 = dpi == 600 ? quirn::calib_data::kAt600Dpi : 0;
    const auto light = [&](uint32_t word) { return static_cast<uint16_t>(Word(calib, word + at600)); };
    return SideCalibration{light(w.red),
                           light(w.green),
                           light(w.blue),
                           light(w.infrared),
                           light(w.ultraviolet),
                           static_cast<uint8_t>(Word(calib, w.gain + at600)),
                           static_cast<int32_t>(Word(calib, w.offset + at600))};
}

uint8_t ReadThirdGain(const std::vector<uint8_t>& calib) {
    return static_cast<uint8_t>(Word(calib, quirn::calib_data::kThirdGain));
}

int32_t ReadThirdOffset(const std::vector<uint8_t>& calib) {
    return static_cast<int32_t>(Word(calib, quirn::calib_data::kThirdOffset));
}

void BuildSideLeds(uint16_t (&leds)[kLedCurrents], uint32_t mode, uint32_t channel, const SideCalibration& l) {
    const Pass w = White(l);
    const Pass red = Only(led::kRed, l.red), green = Only(led::kGreen, l.green), blue = Only(led::kBlue, l.blue);
    const Pass infrared = Only(led::kInfrared, l.infrared), ultraviolet = Only(led::kInfrared, l.ultraviolet);
    const Pass none{{0, 0, 0, 0}};
    Pass passes[led::kPasses];
    switch (mode) {
        case 0:
        case 1:
        case 11: std::fill(passes, passes + led::kPasses, w); break;
        case 2:
            passes[0] = green;
            passes[1] = red;
            passes[2] = green;
            passes[3] = blue;
            break;
        case 3:
            passes[0] = red;
            passes[1] = w;
            passes[2] = red;
            passes[3] = w;
            break;
        case 4:
            passes[0] = green;
            passes[1] = w;
            passes[2] = green;
            passes[3] = w;
            break;
        case 5:
            passes[0] = blue;
            passes[1] = w;
            passes[2] = blue;
            passes[3] = w;
            break;
        case 6:
            passes[0] = red;
            passes[1] = green;
            passes[2] = blue;
            passes[3] = none;
            break;
        case 7: std::fill(passes, passes + led::kPasses, infrared); break;
        case 8:
            passes[0] = w;
            passes[1] = w;
            passes[2] = infrared;
            passes[3] = none;
            break;
        case 9:
            passes[0] = infrared;
            passes[1] = w;
            passes[2] = infrared;
            passes[3] = w;
            break;
        case 10:
            passes[0] = ultraviolet;
            passes[1] = w;
            passes[2] = ultraviolet;
            passes[3] = w;
            break;
        default: return;
    }
    for (size_t pass = 0; pass < led::kPasses; ++pass)
        for (size_t colour = 0; colour < led::kColours; ++colour)
            leds[led::Current(pass, channel & 1, colour)] = passes[pass].c[colour];
}

uint32_t LedPasses(uint32_t frontMode, uint32_t rearMode) {
    const auto short3 = [](uint32_t m) { return m == 6 || m == 8; };
    return short3(frontMode) || short3(rearMode) ? led::kShortPasses : led::kPasses;
}

std::array<uint8_t, kLedBlockBytes> LedBlock(const uint16_t (&leds)[kLedCurrents]) {
    std::array<uint8_t, kLedBlockBytes> block{};
    for (uint32_t i = 0; i < kLedCurrents; ++i) {
        block[2 * i] = static_cast<uint8_t>(leds[i]);
        block[2 * i + 1] = static_cast<uint8_t>(leds[i] >> 8);
    }
    return block;
}

bool EncodeAdOffsets(const int32_t (&offsets)[3], std::array<uint8_t, kAfeBlockBytes>& out) {
    for (int i = 0; i < 3; ++i) {
        const int32_t o = offsets[i];
        if (o == static_cast<int32_t>(kAfeOffsetUnset)) {
            out[2 * i] = out[2 * i + 1] = 0xFF;
        } else if (o >= -255 && o <= 255) {
            out[2 * i] = static_cast<uint8_t>(o < 0 ? -o : o);
            out[2 * i + 1] = o < 0 ? 1 : 0;
        } else {
            return false;
        }
    }
    return true;
}

uint8_t ResolutionByte(uint32_t dpi, uint32_t firmware) {
    if (dpi == 600 && firmware > kFirmware600AsCode15) return 15;
    return static_cast<uint8_t>(dpi / 100);
}

uint32_t PassColourCode(uint32_t mode) {
    constexpr uint8_t kCodes[] = {1, 1, 1, 1, 1, 2, 2, 3, 4, 5, 6, 6, 6, 6, 6, 9, 1, 0, 7, 7, 0, 0, 0, 1, 2, 6};
    return mode < sizeof kCodes ? kCodes[mode] : 0;
}

uint32_t NeededResolution(const ImageSpec& first, const ImageSpec& second, uint32_t base) {
    uint32_t needed = 0;
    for (const ImageSpec* image : {&first, &second})
        if (IsImageEnabled(image->Format)) needed = std::max<uint32_t>(needed, image->Resolution);
    return needed ? needed : base;
}
