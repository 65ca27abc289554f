// The acquisition settings of the page scanner's passes.
#include "page/params/PassTables.h"

#include <algorithm>

#include "common/EventLogger.h"
#include "device/ImageFormatRules.h"

namespace page {

namespace {

constexpr uint32_t kDocTypeCard = 1;
constexpr uint32_t kDocTypePage = 2;
constexpr uint32_t kGreyMode = 1;
constexpr uint32_t kTrueColourMode = 6;

// Formats 0 to 25.
constexpr uint32_t kFormatModes[] = {0, 1, 1, 1, 1, 2, 2, 3, 4, 5, 6, 6, 6, 6, 6, 9, 1, 0, 7, 7, 0, 0, 0, 1, 2, 6};

uint32_t Merge(uint32_t a, uint32_t b) {
    return a == kTrueColourMode || b == kTrueColourMode ? kTrueColourMode : kGreyMode;
}

uint32_t PassResolution(const ImageSpec& image) {
    const uint32_t r = IsImageEnabled(image.Format) ? image.Resolution : kPassResolution;
    return r > kPassResolution ? kPassHighResolution : kPassResolution;
}

// Writes a type's entries from the values of its four images: the first pass takes the
// unfranked fronts, the second the franked ones; the rear goes in the first pass.
template <typename Value, typename Combine>
void FillGroup(uint32_t docType, const _DeviceParameters& r, std::array<uint32_t, kPassEntries>& table, uint32_t reset,
               Value value, Combine combine) {
    const uint32_t g = PassGroup(docType);
    const bool card = docType == kDocTypeCard;
    std::fill_n(table.begin() + g, card ? 2 : 4, reset);
    const uint32_t f1 = value(r.ImgF1), f2 = value(r.ImgF2);
    const bool franked1 = !card && IsFrankedImage(r.ImgF1.Format);
    const bool franked2 = !card && IsFrankedImage(r.ImgF2.Format);
    if (franked1 && franked2) {
        table[g + 2] = combine(f1, f2);
    } else if (franked1) {
        table[g] = f2;
        table[g + 2] = f1;
    } else if (franked2) {
        table[g] = f1;
        table[g + 2] = f2;
    } else {
        table[g] = combine(f1, f2);
    }
    table[g + 1] = combine(value(r.ImgR1), value(r.ImgR2));
}

}  // namespace

uint32_t FormatColourMode(DWORD format) {
    const DWORD code = FormatCode(format);
    return code < std::size(kFormatModes) ? kFormatModes[code] : 0;
}

uint32_t PassGroup(uint32_t docType) {
    if (docType == kDocTypePage) return 4;
    if (docType == kDocTypeCard) return 8;
    return 0;
}

void SetImgPassAcqColor(uint32_t docType, const _DeviceParameters& r, PassTables& tables) {
    FillGroup(
        docType, r, tables.colour, 0, [](const ImageSpec& i) { return FormatColourMode(i.Format); }, Merge);
}

void SetImgPassAcqResolution(uint32_t docType, const _DeviceParameters& r, PassTables& tables) {
    FillGroup(docType, r, tables.resolution, kPassResolution, PassResolution,
              [](uint32_t a, uint32_t b) { return std::max(a, b); });
}

void SetFirstPassFrontForCodeline(uint32_t docType, PassTables& tables) {
    const uint32_t g = PassGroup(docType);
    if (docType == kDocTypeCard || tables.colour[g] != 0) return;
    tables.colour[g] = kGreyMode;
    tables.resolution[g] = kPassResolution;
}

bool CheckMicrVsImage(uint32_t docType, const _DeviceParameters& r, const PassTables& tables, uint32_t logSerial) {
    if (docType == kDocTypeCard) return true;
    const uint32_t e = docType == kDocTypePage ? 4 : 0;
    LOG_LINE(logSerial, LOG_MESS, "-First pass image option: DPI %u CLR %u", tables.resolution[e], tables.colour[e]);
    if (!r.MicrEnable) return true;
    if (tables.colour[e] == kGreyMode) return tables.resolution[e] == kPassResolution;
    return tables.colour[e] != kTrueColourMode;
}

uint32_t PassIndex(uint32_t docType, bool front, uint32_t transferred, bool frontInSecondPassOnly) {
    const bool secondPass = docType != kDocTypeCard && (transferred == 1 || (front && frontInSecondPassOnly));
    return PassGroup(docType) + (front ? 0 : 1) + (secondPass ? 2 : 0);
}

std::array<PassSettingRequest, kPassEntries> PassSettingRequests(const PassTables& tables) {
    std::array<PassSettingRequest, kPassEntries> requests;
    for (uint32_t k = 0; k < kPassEntries; ++k) {
        const uint32_t dpi = tables.resolution[k];
        requests[k] = PassSettingRequest{k + 1, {tables.colour[k], 0}, {dpi, dpi, kPassResolution, kPassResolution}};
    }
    return requests;
}

}  // namespace page
