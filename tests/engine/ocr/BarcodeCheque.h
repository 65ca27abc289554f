// A simulated cheque with a Code 128 and a QR Code printed on its front, in clear zones, for
// the barcode readings through the engine.
#pragma once

#include <string>

#include "BarcodeSymbols.h"
#include "documents/DocumentDescription.h"

namespace sorvel::test {

struct PrintedSymbol {
    Symbology symbology;
    std::string text;
    double leftMm, bottomMm, moduleMm, barMm;
    // The symbol's right and top edges.
    double RightMm() const;
    double TopMm() const;
};

inline const PrintedSymbol kChequeCode128{Symbology::Code128, "4200012345678901", 10, 38, 0.375, 10};
inline const PrintedSymbol kChequeQrCode{Symbology::QrCode, "SORVEL:DOC=0042;AMT=125.00", 118, 34, 0.6, 0};

// Cheque `base` (its own code line, seed and place in the track) upright, with plain paper, no
// printed texts and both symbols on its front.
documents::DocumentDescription BarcodeCheque(documents::DocumentDescription base);

}  // namespace sorvel::test
