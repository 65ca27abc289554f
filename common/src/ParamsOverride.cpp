// Registry overrides: the key layout, the names of every entry and their re-reading.
#include "common/ParamsOverride.h"

#include <cstdio>
#include <cstring>

#include "common/EventLogger.h"
#include "common/PerformanceTimer.h"

namespace {

// The keys of the main table and the entries each holds.
struct MainKey {
    const char* suffix;
    DWORD first;
    DWORD end;
};
constexpr MainKey kMainKeys[] = {
    {"\\Overrides\\DeviceParams", 0, 130},
    {"\\Overrides\\SorterParams", 130, 140},
    {"\\Overrides\\Miscellaneous", 140, 170},
};

constexpr const char* kDocTypeSuffixes[CParamsOverride::kDocTypes] = {
    "\\Overrides\\DocType\\Cheque", "\\Overrides\\DocType\\Card", "\\Overrides\\DocType\\Page"};

constexpr const char* kImageSpecs[] = {"F1", "F2", "R1", "R2"};
constexpr const char* kImageFields[] = {"Format", "Paging", "Resolution", "Clr", "Comp"};
constexpr const char* kSnippetFields[] = {"Enable", "Front",       "XPos",  "YPos",        "Width",
                                          "Height", "Orientation", "Color", "Compression", "mm"};

// Entries 127 to 169 of the main table.
constexpr const char* kMainTail[] = {
    "PrtEnable", "OneDoc", "FeedingMode",
    // sorter parameters
    "DFEnable", "DFPower", "DFDly", "DFConfidence", "HolesFilter", "EndorserDly", "MaxMICRSymbols", "MinDocLen",
    "MaxDocLen", "FPEnable",
    // miscellaneous
    "MaxDPM", "MaxPocket", "QVTLines", "FeederLimit", "HandDropDly", "ImgAdjBrightnessFront", "ImgAdjContrastFront",
    "ImgAdjBrightnessRear", "ImgAdjContrastRear", "ImgAdjBrightnessFrontV1", "ImgAdjContrastFrontV1",
    "ImgAdjBrightnessRearV1", "ImgAdjContrastRearV1", "DestPocket", "PrinterText", "PrinterTextPos", "PrinterBmpPath",
    "PrinterBmpPos", "PrinterFontHeight", "PrinterFontWeight", "PrinterFontItalic", "PrinterFontUnderline",
    "PrinterFontStrikeOut", "PrinterFontName", "FreeTrackPocket", "PDFFileName", "OCRFont", "OCRThreshold",
    "FrankingTrailingEdgeAlign", "FrankingStartPos"};
static_assert(127 + std::size(kMainTail) == CParamsOverride::kMainEntries);

constexpr DWORD kTextEntries[] = {154, 156, 163, 165};

void SetName(OverrideEntry& entry, const char* name) {
    std::snprintf(entry.name, sizeof entry.name, "%s", name);
    entry.type = REG_DWORD;
}

// Names the seven code-line entries, then the twenty image entries and the hundred snippet
// entries from `snippetsAt`; the document-kind tables swap the spaces and save-samples entries.
template <size_t N>
void NameRecordEntries(std::array<OverrideEntry, N>& table, bool docTypeOrder, DWORD snippetsAt) {
    const char* micr[] = {"MicrEnable",       "MicrFont",  "MicrSaveSamples", "MicrSpaces",
                          "MicrRejectSymbol", "Reserved1", "Reserved2"};
    if (docTypeOrder) std::swap(micr[2], micr[3]);
    DWORD n = 0;
    for (const char* name : micr) SetName(table[n++], name);
    char name[64];
    for (const char* spec : kImageSpecs)
        for (const char* field : kImageFields) {
            std::snprintf(name, sizeof name, "Img%s%s", spec, field);
            SetName(table[n++], name);
        }
    n = snippetsAt;
    for (unsigned snippet = 0; snippet < 10; ++snippet)
        for (const char* field : kSnippetFields) {
            std::snprintf(name, sizeof name, "Snp%u%s", snippet, field);
            SetName(table[n++], name);
        }
}

}  // namespace

CParamsOverride::CParamsOverride(HKEY root, const char* engineKeyPath, uint32_t logSerial, BYTE docTypeTables)
    : logSerial_(logSerial), docTypeTables_(docTypeTables), engineKeyPath_(engineKeyPath ? engineKeyPath : "") {
    OpenKeys(root);
    NameRecordEntries(main_, false, 27);
    for (DWORD i = 0; i < std::size(kMainTail); ++i) SetName(main_[127 + i], kMainTail[i]);
    for (DWORD i : kTextEntries) main_[i].type = REG_SZ;
    if (docTypeTables_)
        for (auto& table : docTypes_) NameRecordEntries(table, true, 33);
    UpdateParamsStatus();
}

void CParamsOverride::OpenKeys(HKEY root) {
    auto open = [this](HKEY hive, const std::string& path, HKEY& key, bool logFailure) {
        const LONG rc = RegOpenKeyEx(hive, path.c_str(), 0, KEY_READ, &key);
        if (rc == ERROR_SUCCESS) {
            LOG_LINE(logSerial_, LOG_MESS, "--OVERRIDES: RegOpenKey \"%x\\%s\"", platform::RootKeyCode(hive),
                     path.c_str());
            return true;
        }
        key = nullptr;
        if (logFailure)
            LOG_LINE(logSerial_, LOG_WARN, "--OVERRIDES: RegOpenKey \"%x\\%s\" failed (Err=%u)",
                     platform::RootKeyCode(hive), path.c_str(), static_cast<unsigned>(rc));
        return false;
    };
    for (size_t i = 0; i < keys_.size(); ++i) {
        const std::string path = engineKeyPath_ + kMainKeys[i].suffix;
        if (root) open(root, path, keys_[i], true);
        else if (!open(HKEY_LOCAL_MACHINE, path, keys_[i], true)) open(HKEY_CURRENT_USER, path, keys_[i], true);
    }
    if (root || !docTypeTables_) return;
    for (DWORD t = 0; t < kDocTypes; ++t) {
        const std::string path = engineKeyPath_ + kDocTypeSuffixes[t];
        if (!open(HKEY_LOCAL_MACHINE, path, docTypeKeys_[t], false))
            open(HKEY_CURRENT_USER, path, docTypeKeys_[t], false);
    }
}

CParamsOverride::~CParamsOverride() {
    for (HKEY key : keys_)
        if (key) RegCloseKey(key);
    for (HKEY key : docTypeKeys_)
        if (key) RegCloseKey(key);
}

DWORD CParamsOverride::GetParamEntry(DWORD number, OverrideEntry* out) const {
    if (number >= kMainEntries) return kBadEntry;
    if (!out) return kNullOutput;
    *out = main_[number];
    return kOk;
}

DWORD CParamsOverride::GetDocTypeParamEntry(DWORD number, OverrideEntry* out, DWORD docType) const {
    if (!docTypeTables_) return kNoDocTypeTables;
    if (docType >= kDocTypes) return kBadDocType;
    if (number >= kDocTypeEntries) return kBadEntry;
    if (!out) return kNullOutput;
    *out = docTypes_[docType][number];
    return kOk;
}

bool CParamsOverride::ReadEntry(HKEY key, OverrideEntry& entry) {
    entry.present = 0;
    BYTE value[sizeof entry.value] = {};
    DWORD type = REG_NONE;
    DWORD size = entry.type == REG_DWORD ? sizeof(DWORD) : sizeof value;
    if (RegQueryValueEx(key, entry.name, nullptr, &type, value, &size) != ERROR_SUCCESS) return false;
    // A value of the other kind is not this entry's value: a short text is no number.
    if (type != entry.type || (type == REG_DWORD && size != sizeof(DWORD))) return false;
    value[sizeof value - 1] = 0;
    std::memcpy(entry.value, value, sizeof value);
    entry.present = 1;
    return true;
}

void CParamsOverride::UpdateParamsStatus() {
    const PerformanceTimer timer;
    LOG_LINE(logSerial_, LOG_CALL, "--CParamsOverride::UpdateParamsStatus()");
    for (size_t k = 0; k < keys_.size(); ++k) {
        if (!keys_[k]) continue;
        for (DWORD i = kMainKeys[k].first; i < kMainKeys[k].end; ++i) {
            OverrideEntry& e = main_[i];
            if (!ReadEntry(keys_[k], e)) continue;
            if (e.type == REG_DWORD) {
                DWORD v;
                std::memcpy(&v, e.value, sizeof v);
                LOG_LINE(logSerial_, LOG_MESS, "--OVERRIDES: %s = %u (0x%08X)", e.name, v, v);
            } else {
                LOG_LINE(logSerial_, LOG_MESS, "--OVERRIDES: %s = \"%s\"", e.name, reinterpret_cast<char*>(e.value));
            }
        }
    }
    if (docTypeTables_) {
        for (DWORD t = 0; t < kDocTypes; ++t) {
            if (!docTypeKeys_[t]) continue;
            for (OverrideEntry& e : docTypes_[t]) {
                if (e.name[0] == '\0' || !ReadEntry(docTypeKeys_[t], e)) continue;
                DWORD v;
                std::memcpy(&v, e.value, sizeof v);
                LOG_LINE(logSerial_, LOG_MESS, "--OVERRIDES: [DT:%u]%s = %u (0x%08X)", t, e.name, v, v);
            }
        }
    }
    LOG_LINE(logSerial_, LOG_RETURN, "--CParamsOverride::UpdateParamsStatus (%.3f ms)", timer.ElapsedMs());
}
