// The device-features record.
#include "device/DeviceFeatures.h"

namespace {

struct CodeRow {
    uint32_t cisType;
    uint32_t dpi;
    uint8_t code;
};

// Resolution codes by CIS type; any pair not listed has code 3.
constexpr CodeRow kResolutionCodes[] = {
    {1, 100, 5}, {1, 200, 4},                   //
    {0, 100, 1}, {0, 200, 2}, {0, 600, 15},     //
    {2, 100, 1}, {2, 200, 2}, {2, 600, 15},
};

constexpr uint8_t kOtherResolution = 3;
constexpr uint16_t kVeryLongLength = 450;
constexpr uint16_t kDefaultLength = 1524;
constexpr uint32_t kMinLength = 80;
constexpr uint32_t kMaxLength = 3048;

uint8_t SideCodes(uint32_t cisType, const uint32_t (&dpi)[2]) {
    return static_cast<uint8_t>(ResolutionCode(cisType, dpi[0]) | ResolutionCode(cisType, dpi[1]) << 4);
}

}  // namespace

uint8_t ResolutionCode(uint32_t cisType, uint32_t dpi) {
    for (const CodeRow& row : kResolutionCodes)
        if (row.cisType == cisType && row.dpi == dpi) return row.code;
    return kOtherResolution;
}

std::array<uint8_t, kDeviceFeaturesBytes> BuildDeviceFeatures(const DeviceFeatureInputs& in) {
    std::array<uint8_t, kDeviceFeaturesBytes> r{};
    r[0] = in.frontCisType;
    r[1] = in.rearCisType;
    r[3] = in.configurationWord;
    r[4] = in.errPrinter;
    r[5] = in.dfdType == 1 && in.ultrasonicPresent ? 1 : 0;
    r[6] = in.enableAlignment == 0 ? 0 : in.enableAlignment == 2 ? 2 : in.alignmentValue;
    r[7] = SideCodes(in.frontCisType, in.frontResolutions);
    r[8] = SideCodes(in.rearCisType, in.rearResolutions);
    r[9] = in.highestPocket;
    r[10] = in.transferMode == 1 || in.transferMode == 2 ? 0xFF : 0;
    const uint16_t length = in.veryLongDocument ? kVeryLongLength
                            : in.documentLength >= kMinLength && in.documentLength <= kMaxLength
                                ? static_cast<uint16_t>(in.documentLength)
                                : kDefaultLength;
    r[11] = static_cast<uint8_t>(length);
    r[12] = static_cast<uint8_t>(length >> 8);
    if (in.cardTrueColour && in.firstPacketSwitch == 1)
        r[13] = 50;
    else if (in.cardTrueColour && in.firstPacketSwitch == 0)
        r[13] = 33;
    else if (in.veryLongDocument)
        r[13] = 69;
    return r;
}
