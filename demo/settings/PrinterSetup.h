// The receipt fields of the cheque settings ("PrinterSetup.ini", section "PRINTERSETUP"): one
// file in the Corvan folder of the common data folder for every page and device.
#pragma once

#include <string>

#include "settings/DocKindSettings.h"

namespace demo {

class CPrinterSetup {
public:
    // "<common data folder>/Corvan/PrinterSetup.ini".
    static std::string DefaultPath();
    // Reads every key into `block`; a file without "CheckID" gives the sample receipt.
    static void Load(DocKindSettings& block, const std::string& path);
    // Writes every key; false when the file could not be written.
    static bool Save(const DocKindSettings& block, const std::string& path);
    // The amount in the fewest digits that read back as the same float ("134.5", "0.1").
    static std::string AmountText(float amount);
};

}  // namespace demo
