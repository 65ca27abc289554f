// The device-features record.
#include "quirn/device/DeviceFeatures.h"

namespace {

namespace features = quirn::device_features;

struct CodeRow {
    uint32_t workingMode;
    uint32_t dpi;
    uint8_t code;
};

// Resolution codes by working mode; any pair not listed has code 3. The scanner takes 100 and
// 200 dpi at 200 lines per inch in the fast mode 1 (codes 5 and 4) and at 300 in the others
// (codes 1 and 2): the image path scales the lines to the resolution by the same code.
constexpr CodeRow kResolutionCodes[] = {
    {1, 100, 5}, {1, 200, 4},                //
    {0, 100, 1}, {0, 200, 2}, {0, 600, 15},  //
    {2, 100, 1}, {2, 200, 2}, {2, 600, 15},
};

constexpr uint8_t kOtherResolution = 3;
constexpr uint16_t kVeryLongLength = 450;
constexpr uint16_t kDefaultLength = 1524;
constexpr uint32_t kMinLength = 80;
constexpr uint32_t kMaxLength = 3048;

uint8_t SideCodes(uint32_t workingMode, const uint32_t (&dpi)[2]) {
    return static_cast<uint8_t>(ResolutionCode(workingMode, dpi[0]) | ResolutionCode(workingMode, dpi[1]) << 4);
}

}  // namespace

uint8_t ResolutionCode(uint32_t workingMode, uint32_t dpi) {
    for (const CodeRow& row : kResolutionCodes)
        if (row.workingMode == workingMode && row.dpi == dpi) return row.code;
    return kOtherResolution;
}

std::array<uint8_t, features::kBytes> BuildDeviceFeatures(const DeviceFeatureInputs& in) {
    std::array<uint8_t, features::kBytes> r{};
    r[features::kFrontCisType] = in.frontCisType;
    r[features::kRearCisType] = in.rearCisType;
    r[features::kConfiguration] = in.configurationWord;
    r[features::kPrinterErrors] = in.errPrinter;
    r[features::kUltrasonicDetection] = in.dfdType == 1 && in.ultrasonicPresent ? 1 : 0;
    r[features::kAlignment] = in.enableAlignment == 0 ? 0 : in.enableAlignment == 2 ? 2 : in.alignmentValue;
    r[features::kFrontResolutionCodes] = SideCodes(in.workingMode, in.frontResolutions);
    r[features::kRearResolutionCodes] = SideCodes(in.workingMode, in.rearResolutions);
    r[features::kHighestPocket] = in.highestPocket;
    r[features::kPacketTransfer] = in.transferMode == 1 || in.transferMode == 2 ? features::kPacketTransferOn : 0;
    const uint16_t length = in.veryLongDocument ? kVeryLongLength
                            : in.documentLength >= kMinLength && in.documentLength <= kMaxLength
                                ? static_cast<uint16_t>(in.documentLength)
                                : kDefaultLength;
    r[features::kDocumentLength] = static_cast<uint8_t>(length);
    r[features::kDocumentLength + 1] = static_cast<uint8_t>(length >> 8);
    if (in.cardTrueColour && in.firstPacketSwitch == 1) r[features::kCaptureMode] = 50;
    else if (in.cardTrueColour && in.firstPacketSwitch == 0) r[features::kCaptureMode] = 33;
    else if (in.veryLongDocument) r[features::kCaptureMode] = 69;
    return r;
}
