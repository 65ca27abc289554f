// The parameter files: one document kind's _DeviceParameters, its DocKindSettings and the
// extended parameters in a profile (INI) file, section by section ("CHEQUE_MICR",
// "CARD_IMAGE_FRONT1", ..., "EXTENDEDPARMS").
#pragma once

#include <string>
#include <vector>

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

// What a load found wrong with a file: the keys that got their default (missing, given twice
// in their section, or out of their range) and the texts cut to their field.
struct LoadReport {
    enum class Problem { Missing, Duplicated, OutOfRange, Cut };
    struct Entry {
        std::string section;
        std::string key;
        Problem problem;
    };
    bool fileRead = true;  // false: the file could not be read, every key has its default
    std::vector<Entry> entries;

    bool Clean() const { return fileRead && entries.empty(); }
    // "<path>: ..." naming the keys and what was done, or empty when clean; at most `listed`
    // keys are named per problem.
    std::string Text(const std::string& path, size_t listed = 8) const;
};

class CParameterFile {
public:
    // The section prefix of a kind: "CHEQUE", "CARD" or "PAGE".
    static const char* SectionPrefix(int kind);

    // Fills the kind's settings from the file. A key that is missing, given twice in its
    // section or out of its range gets its reading default; a text longer than its field is
    // cut. The report names each.
    static LoadReport Load(int kind, const KindSettings& settings, const std::string& path);
    // Writes every key of the kind and of "EXTENDEDPARMS", leaving the file's other sections
    // as they are; `printerType` (device feature PRINTER_TYPE) decides which printer bitmap
    // path is stored. False when the file could not be written.
    static bool Save(int kind, const KindSettings& settings, uint32_t printerType, const std::string& path);
};

}  // namespace demo
