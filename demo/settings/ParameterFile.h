// The parameter files: one document kind's _DeviceParameters, its DocKindSettings and the
// extended parameters in a profile (INI) file, section by section ("CHEQUE_MICR",
// "CARD_IMAGE_FRONT1", ..., "EXTENDEDPARMS").
#pragma once

#include <string>

#include "SorvelAPI.h"
#include "settings/DocKindSettings.h"
#include "settings/ExtendedParms.h"

namespace demo {

// What one document kind's settings are made of.
struct KindSettings {
    _DeviceParameters& record;
    DocKindSettings& block;
    ExtendedParmsRecord& extended;
};

class CParameterFile {
public:
    // The section prefix of a kind: "CHEQUE", "CARD" or "PAGE".
    static const char* SectionPrefix(int kind);

    // Fills the kind's settings from the file; a missing file, section or key gives the
    // key's reading default.
    static void Load(int kind, const KindSettings& settings, const std::string& path);
    // Writes every key of the kind and of "EXTENDEDPARMS", leaving the file's other sections
    // as they are; `printerType` (device feature PRINTER_TYPE) decides which printer bitmap
    // path is stored. False when the file could not be written.
    static bool Save(int kind, const KindSettings& settings, uint32_t printerType, const std::string& path);
};

}  // namespace demo
