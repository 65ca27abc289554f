// Compensation-table sets from the scanner's compensation data.
#include "calibration/CompensationSet.h"

#include <algorithm>

namespace calibration {

namespace {

constexpr uint8_t kWhite = 0, kRed = 1, kGreen = 2, kBlue = 3, kInfrared = 4;

// Table t' of a colour within a channel's six: 1 white, 2 to 5 red, green, blue, infrared.
uint32_t ColourTable(uint8_t colour) { return colour >= kRed && colour <= kInfrared ? colour + 1u : 1u; }

void CopyBlock(const std::vector<uint8_t>& data, CompensationSet& set) {
    std::copy_n(data.begin() + kCompensationBlockOffset, kCompensationBlockBytes, set.bytes.begin() + kSetBlockOffset);
}

}  // namespace

PassPattern PassPatternOf(uint32_t mode) {
    switch (mode) {
        case 0:
        case 1:
        case 11: return {true, 0, {kWhite, kWhite, kWhite}};
        case 2: return {true, 1, {kRed, kGreen, kBlue}};
        case 3: return {true, 2, {kRed, kWhite, kRed}};
        case 4: return {true, 2, {kGreen, kWhite, kGreen}};
        case 5: return {true, 2, {kBlue, kWhite, kBlue}};
        case 6: return {true, 3, {kRed, kGreen, kBlue}};
        case 7: return {true, 0, {kInfrared, kInfrared, kInfrared}};
        case 8: return {true, 4, {kWhite, kInfrared, kInfrared}};
        case 9: return {true, 2, {kInfrared, kWhite, kInfrared}};
        default: return {};
    }
}

CompensationSet BuildCompensationSet(const std::vector<uint8_t>& data, const CompensationSide& front,
                                     const CompensationSide& rear) {
    CompensationSet set;
    if (data.size() < kCompensationDataBytes) return set;
    for (const CompensationSide* side : {&front, &rear}) {
        const PassPattern pattern = PassPatternOf(side->mode);
        (side == &front ? set.frontCode : set.rearCode) = pattern.tables ? pattern.code : 0;
        if (!pattern.tables) continue;
        const uint32_t channel = side->channel & 1;
        const size_t tables = side->dpi == 600 ? kCompensation600Offset : 0;
        const auto table = [&](uint32_t t) {
            return data.begin() + tables + kCompensationTableBytes * (6 * channel + t);
        };
        uint8_t* slots = set.bytes.data() + kCompensationSlotBytes * 4 * channel;
        std::copy_n(table(0), kCompensationTableBytes, slots);
        for (uint32_t pass = 0; pass < 3; ++pass)
            std::copy_n(table(ColourTable(pattern.colours[pass])), kCompensationTableBytes,
                        slots + kCompensationSlotBytes * (pass + 1));
    }
    CopyBlock(data, set);
    return set;
}

CompensationSet FlatCompensationSet(const std::vector<uint8_t>& data) {
    CompensationSet set;
    if (data.size() >= kCompensationDataBytes) CopyBlock(data, set);
    return set;
}

}  // namespace calibration
