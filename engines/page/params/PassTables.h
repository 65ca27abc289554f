// The page scanner's acquisition settings of its ten passes: for each document type (its group
// of entries: cheque 0, page 4, card 8) the colour mode and resolution of the front and rear of
// the first pass and of the front of the second pass, which takes the images made after the
// franking; the first-pass rule of the magnetic reading; and the entry a side's transfer uses.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "common/DeviceParameters.h"

namespace page {

inline constexpr uint32_t kPassEntries = 10;
inline constexpr uint32_t kPassResolution = 300;
inline constexpr uint32_t kPassHighResolution = 600;

struct PassTables {
    std::array<uint32_t, kPassEntries> colour{};
    std::array<uint32_t, kPassEntries> resolution{kPassResolution, kPassResolution, kPassResolution, kPassResolution,
                                                  kPassResolution, kPassResolution, kPassResolution, kPassResolution,
                                                  kPassResolution, kPassResolution};
};

// The colour mode the sensor delivers for an image format (its low 16 bits; 0 none, 1 grey,
// 2 fast colour, 6 true colour ...); a format past 25 has none.
uint32_t FormatColourMode(DWORD format);
// The first entry of a document type's group: cheque (0) and any unknown type 0, page (2) 4,
// card (1) 8.
uint32_t PassGroup(uint32_t docType);
// Fills the colour modes of the type's group from the record's four images: two images of one
// pass are taken in true colour when either needs it, else in grey; an image alone in its pass
// gives its own mode. A card has one pass: its franked flags count for nothing.
void SetImgPassAcqColor(uint32_t docType, const _DeviceParameters& record, PassTables& tables);
// Fills the resolutions of the type's group: a pass is taken at 600 dpi when one of its images
// asks for more than 300, else at 300.
void SetImgPassAcqResolution(uint32_t docType, const _DeviceParameters& record, PassTables& tables);
// The front that the optical reading of the code line needs in the first pass, when the type's
// own front images leave that pass without one (they are all franked, so wait for the second):
// taken in grey at 300 dpi, the setting that suits the magnetic reading. A card has one pass.
void SetFirstPassFrontForCodeline(uint32_t docType, PassTables& tables);
// With the magnetic reading on, the first-pass front of a cheque or page must suit it: grey
// only at 300 dpi, never true colour. Logs the first pass's setting; a card always suits.
bool CheckMicrVsImage(uint32_t docType, const _DeviceParameters& record, const PassTables& tables, uint32_t logSerial);
// The entry a side's transfer takes, from the images of that side transferred so far: the
// second pass's once one was, and a front's from the first when `frontInSecondPassOnly` (the
// document asks no first-pass front: its front is the franked one); a card's side always its one
// pass. The rear of such a document keeps its first pass.
uint32_t PassIndex(uint32_t docType, bool front, uint32_t transferred, bool frontInSecondPassOnly);

// What a feeding start sends for one entry of the tables, as acquisition setting entry + 1:
// the scan colour (the entry's colour mode as the front's, 0 as the rear's) and the four
// resolutions (the entry's as the front and second front, 300 dpi as the rear and second rear).
struct PassSettingRequest {
    uint32_t setting = 0;
    uint32_t colour[2] = {};
    uint32_t resolution[4] = {};
};
std::array<PassSettingRequest, kPassEntries> PassSettingRequests(const PassTables& tables);

}  // namespace page
