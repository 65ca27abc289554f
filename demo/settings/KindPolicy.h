// How the three document-kind pages (Checks, Rigid Documents, Full Pages) differ: one page
// model follows the policy of its kind.
#pragma once

#include "settings/DocKindSettings.h"

namespace demo {

struct KindPolicy {
    enum class Franking { Full, HiddenWriteThrough, None };
    enum class Resolution { ImageDpi, CardsDpi };

    int kind;                    // the document kind edited (DocumentKind)
    int activeCell;              // written into the current-tab cell
    int snippetKind;             // the snippet editor's numbering: 2 cheques, 1 cards, 0 pages
    bool micr;                   // the MICR group
    bool pdf;                    // the "Add to PDF" boxes
    bool feedingMode;            // the "Feeding Mode" list
    bool pocketing;              // the "Pocketing" list is used
    bool returnRejected;         // its devices of types 3 to 6 offer "Return Rej"
    bool uv;                     // UV formats are offered
    bool trueColourRestricted;   // no true colour on type 7; not on a type-4 front with MICR unfranked
    bool nativeKeepsTrueColour;  // "NATIVE BMP" leaves the true colours to its partner
    bool g4DensityByDevice;      // "G4 Density" starts at 2 on type 7, else 4
    Resolution resolution;
    bool resolutionReappliesFormats;  // a resolution change re-runs every format handler
    bool adjustmentsWriteThrough;     // the brightness and contrast go to the cheque block at once
    bool copiesChequeSettings;        // activation copies the cheque block's shared settings
    bool printingShown;               // the printing group is visible
    Franking franking;
    bool frankedImageFlag;  // franked front images get bit 16 of their format word
};

inline constexpr KindPolicy kChequePolicy = {KindCheque,
                                             0,
                                             2,
                                             true,
                                             true,
                                             true,
                                             true,
                                             true,
                                             true,
                                             true,
                                             false,
                                             true,
                                             KindPolicy::Resolution::ImageDpi,
                                             false,
                                             false,
                                             false,
                                             true,
                                             KindPolicy::Franking::Full,
                                             true};
inline constexpr KindPolicy kCardPolicy = {KindCard,
                                           1,
                                           1,
                                           false,
                                           false,
                                           false,
                                           false,
                                           false,
                                           false,
                                           false,
                                           true,
                                           false,
                                           KindPolicy::Resolution::CardsDpi,
                                           true,
                                           true,
                                           true,
                                           false,
                                           KindPolicy::Franking::None,
                                           false};
inline constexpr KindPolicy kPagePolicy = {KindPage,
                                           2,
                                           0,
                                           false,
                                           false,
                                           false,
                                           true,
                                           false,
                                           false,
                                           false,
                                           true,
                                           false,
                                           KindPolicy::Resolution::ImageDpi,
                                           false,
                                           true,
                                           true,
                                           false,
                                           KindPolicy::Franking::HiddenWriteThrough,
                                           false};

}  // namespace demo
