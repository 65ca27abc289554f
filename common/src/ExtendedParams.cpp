// The extended parameters: their table, range checks, registry overrides and the check of
// their combination with the device parameters.
#include "common/ExtendedParams.h"

#include <cstring>

#include "common/EventLogger.h"
#include "common/PerformanceTimer.h"

namespace {

// Keeps a numbered table of DWORD settings that can be read and written one by one, and checks
// whether they fit together with a device record. The constructor fills the table from the
// defaults and opens one registry key, which changes no value yet; LoadOverrides then takes named
// values from that key. SetParam and LoadOverrides both pass a new value through RangeCheck before
// storing it. CheckExtendedParameters judges combinations, which a check of single values can't
// see, and only reads the table. The values are shared between threads under mutex_, while names
// and bounds stay as the constructor set them.
struct EntryDefault {
    const char* name;
    DWORD value;
    DWORD lower;
    DWORD upper;
    // False keeps the bounds in the table without applying them: RangeCheck then takes any DWORD.
    bool enforced;
};

// Numbered 0 to 20.
constexpr EntryDefault kDefaults[CExtendedParams::kEntries] = {
    {"IgnoreCropError", 0, 0, 1, true},
    {"EnableAutoOrientation", 0, 0, 1, true},
    {"EnableAutoDeskew", 0, 0, 1, true},
    {"MicrAllowOcrOnly", 0, 0, 1, true},
    {"MicrMinLength", 20, 0, 200, true},
    {"MicrMaxSkew", 15, 10, 50, true},  // tenths of a degree
    {"", 0, 0, 1, true},                // tape-machine mode
    {"", 1524, 80, 3048, true},         // feature length of the device-features record
    {"", 200, 100, 600, true},          // front snippet resolution
    {"", 200, 100, 600, true},          // rear snippet resolution
    {"UVImageBrightness", 100, 0, 200, false},
    {"UVImageContrast", 100, 0, 200, false},
    {"UVImageBkgRemoval", 0, 0, 0xFFFFFFFFu, false},
    {"UseMoneyOrderFilter", 0, 0, 1, false},
    {"ForceMoneyOrderDoc", 11, 0, 11, false},
    {"UseMicroPerforationOcr", 0, 0, 1, false},
    {"CappingIdleTimeout", 300, 0, 86400, false},
    {"PurgeMidPrintingThres", 100, 0, 1000, false},
    {"CleanMidPrintingThres", 200, 0, 2000, false},
    {"CappingDisconnectTimeout", 0, 0, 300, false},
    {"EnableVLD", 0, 0, 1, true},
};

// The range check shared by the host's setting and the registry overrides. The lower bound is
// enforced like the upper one: a bound that admits values outside it would be no bound.
DWORD RangeCheck(const ExtendedParamEntry& entry, DWORD value) {
    // An entry that isn't enforced passes with any value: 500 for UVImageBrightness gives kOk
    // although its upper bound is 200. For enforced entries both bounds belong to the range, so
    // MicrMaxSkew takes 10 and 50 but refuses 9 and 51.
    if (entry.enforced && (value < entry.lowerBound || value > entry.upperBound)) return CExtendedParams::kOutOfRange;
    return CExtendedParams::kOk;
}

// Narrower than the bounds of the two snippet entries: SetParam stores 250, as it lies between 100
// and 600, and CheckExtendedParameters then reports it by this test.
bool IsSnippetResolution(DWORD dpi) { return dpi == 100 || dpi == 200 || dpi == 300 || dpi == 600; }

}  // namespace

// A null engineKeyPath gives an empty prefix, as std::string must not be built from a null
// pointer. If neither registry key opens, the object still works with the defaults.
CExtendedParams::CExtendedParams(const char* engineKeyPath, uint32_t logSerial)
    : logSerial_(logSerial), overridesPath_(std::string(engineKeyPath ? engineKeyPath : "") + "\\Overrides\\Extended") {
    // The position of a row is the parameter number that GetParam and SetParam use as index, so
    // moving a row in kDefaults renumbers the parameters.
    for (DWORD i = 0; i < kEntries; ++i) {
        const EntryDefault& d = kDefaults[i];
        ExtendedParamEntry& e = entries_[i];
        // Assigning the whole entry zero-fills the name. The strncpy below copies at most one byte
        // less than the array holds, so the name stays terminated however long the default is.
        e = {0, REG_DWORD, sizeof(DWORD), d.lower, d.upper, d.enforced, d.value, {}};
        std::strncpy(e.name, d.name, sizeof e.name - 1);
    }
    // The machine's hive comes first, and the loop stops at the first key that opens. The two are
    // not merged: values under the user's key count only when the machine's key could not be
    // opened.
    for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        const LONG rc = RegOpenKeyEx(hive, overridesPath_.c_str(), 0, KEY_READ, &overridesKey_);
        if (rc == ERROR_SUCCESS) {
            LOG_LINE(logSerial_, LOG_MESS, "--ExtOVERRIDES: RegOpenKey \"%x\\%s\"", platform::RootKeyCode(hive),
                     overridesPath_.c_str());
            break;
        }
        // LoadOverrides and the destructor take null to mean that there is no key, so a failed
        // open must not leave anything else in the member.
        overridesKey_ = nullptr;
        LOG_LINE(logSerial_, LOG_WARN, "--ExtOVERRIDES: RegOpenKey \"%x\\%s\" failed (Err=%u)",
                 platform::RootKeyCode(hive), overridesPath_.c_str(), static_cast<unsigned>(rc));
    }
}

CExtendedParams::~CExtendedParams() {
    if (overridesKey_) RegCloseKey(overridesKey_);
}

// Copies the value out under the lock, so a SetParam on another thread can't change it halfway.
// size works both ways: on entry it is the room at value, on success the number of bytes stored
// there.
DWORD CExtendedParams::GetParam(DWORD number, DWORD* type, void* value, DWORD* size) {
    LOG_LINE(logSerial_, LOG_CALL, "--CExtendedParams::GetParam(%03u, %p, %p, %p)", number, static_cast<void*>(type),
             value, static_cast<void*>(size));
    DWORD result = kOk;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (number >= kEntries) {
            result = kBadNumber;
        } else if (!type || !value || !size) {
            result = kNullPointer;
        } else {
            const ExtendedParamEntry& e = entries_[number];
            *type = e.type;
            // A larger buffer is accepted and only e.size bytes of it are written. A smaller one
            // gets no value, but the type has already been handed back by then.
            if (*size < e.size) {
                result = kBadSize;
            } else {
                std::memcpy(value, &e.value, e.size);
                *size = e.size;
                LOG_LINE(logSerial_, LOG_MESS, "--CExtendedParams::GetParam Value: %u (%d)", e.value,
                         static_cast<int32_t>(e.value));
            }
        }
    }
    if (result != kOk) LOG_LINE(logSerial_, LOG_ERROR, "--CExtendedParams::GetParam RetCode: %u", result);
    return result;
}

// Must not lock mutex_: SetParam calls it while holding that mutex, and a std::mutex can't be
// locked twice by one thread. It reads the bounds of the entry, not its current value. No size is
// passed in, so value has to point to a whole DWORD.
DWORD CExtendedParams::CheckParamValue(DWORD number, const void* value) const {
    DWORD result = kOk;
    if (number >= kEntries) {
        result = kBadNumber;
    } else if (!value) {
        result = kNullPointer;
    } else {
        DWORD number32;
        // Copied bytewise because the caller's pointer need not be aligned for a DWORD.
        std::memcpy(&number32, value, sizeof number32);
        result = RangeCheck(entries_[number], number32);
    }
    if (result != kOk) LOG_LINE(logSerial_, LOG_ERROR, "--CExtendedParams::CheckParamValue RetCode: %u", result);
    return result;
}

// The order of the tests matters: number has to be known as valid before it indexes entries_. The
// size must match exactly, while GetParam is content with a larger buffer. A refused value leaves
// the old one in place.
DWORD CExtendedParams::SetParam(DWORD number, const void* value, DWORD size) {
    LOG_LINE(logSerial_, LOG_CALL, "--CExtendedParams::SetParam(%03u, %p, %u)", number, value, size);
    DWORD result = kOk;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (number >= kEntries) {
            result = kBadNumber;
        } else if (!value) {
            result = kNullPointer;
        } else if (size != entries_[number].size) {
            result = kBadSize;
        } else if ((result = CheckParamValue(number, value)) == kOk) {
            ExtendedParamEntry& e = entries_[number];
            std::memcpy(&e.value, value, e.size);
            LOG_LINE(logSerial_, LOG_MESS, "--CExtendedParams::SetParamValue Value: %u (%d)", e.value,
                     static_cast<int32_t>(e.value));
        }
    }
    if (result != kOk) LOG_LINE(logSerial_, LOG_ERROR, "--CExtendedParams::SetParam RetCode: %u", result);
    return result;
}

// A bad or missing value costs only its own entry, which keeps what it had, and the loop goes on.
// A value set earlier through SetParam is replaced if the key holds a valid one. The result is 1
// in every case, also without a key, so it doesn't tell how many values were taken.
int CExtendedParams::LoadOverrides() {
    const PerformanceTimer timer;
    LOG_LINE(logSerial_, LOG_CALL, "--CExtendedParams::LoadOverrides()");
    if (overridesKey_) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (ExtendedParamEntry& e : entries_) {
            // An entry without a name can't be looked up, so the registry never changes it.
            if (e.name[0] == '\0') continue;
            // Set anew for each entry, since the query writes to all three: size goes in as the
            // room in value and comes back as the length of the stored data.
            DWORD type = REG_NONE, value = 0, size = e.size;
            if (RegQueryValueEx(overridesKey_, e.name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
                ERROR_SUCCESS)
                continue;  // missing, or larger than the entry
            // Only a number overrides a number: the bytes of a short text are no value.
            const DWORD check = type != e.registryType || size != e.size ? kBadSize : RangeCheck(e, value);
            if (check != kOk) {
                LOG_LINE(logSerial_, LOG_ERROR, "--ExtOVERRIDES(err:%u): Invalid parameter %s ", check, e.name);
                continue;
            }
            e.value = value;
            LOG_LINE(logSerial_, LOG_MESS, "--ExtOVERRIDES(err:%u): %s = %u (0x%08X)", kOk, e.name, value, value);
        }
    }
    LOG_LINE(logSerial_, LOG_RETURN, "--CExtendedParams::LoadOverrides (%.3f ms)", timer.ElapsedMs());
    return 1;
}

// Goes on after a conflict, so one call logs all that it finds; a single one is enough to turn the
// result from 1 to 0. The settings are judged as they are at the time of the call, so a later
// SetParam needs a new check.
int CExtendedParams::CheckExtendedParameters(const _DeviceParameters* record, DWORD micrOcr, DWORD frontColour,
                                             DWORD rearColour, DWORD maxFrontResolution, DWORD maxRearResolution) {
    LOG_LINE(logSerial_, LOG_CALL, "--CExtendedParams::CheckExtendedParameters(%p, %u, %u, %u)",
             static_cast<const void*>(record), micrOcr, frontColour, rearColour);
    int result = 1;
    // Captures by reference, so that each call can clear result. A text without arguments is
    // printed through "%s" and is thus never read as a format itself.
    auto conflict = [&](const char* format, auto... args) {
        if constexpr (sizeof...(args) == 0) LOG_LINE(logSerial_, LOG_ERROR, "%s", format);
        else LOG_LINE(logSerial_, LOG_ERROR, format, args...);
        result = 0;
    };
    if (!record) {
        conflict("--CExtendedParams::CheckExtendedParameters no device parameters");
        LOG_LINE(logSerial_, LOG_RETURN, "--CExtendedParams::CheckExtendedParameters RetCode: %u", result);
        return result;
    }
    // Copying all values under one lock gives the rules a consistent set, and the mutex isn't held
    // while they log.
    std::array<DWORD, kEntries> v;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (DWORD i = 0; i < kEntries; ++i) v[i] = entries_[i].value;
    }
    const DWORD micr = record->MicrEnable;
    const DWORD font = record->MicrFont;
    const DWORD printer = record->PrtEnable;

    // All three conditions are needed: MICR on, micrOcr nonzero, and font 3 or 4. Font 2, for
    // instance, is a conflict even with MICR and OCR on.
    if (v[kEnableAutoOrientation] && !(micr && micrOcr && (font == 3 || font == 4)))
        conflict(
            "--CExtendedParams::CheckExtendedParameters \"Auto-orientation\" requires MICR+OCR (Enable %u, Font %u)",
            micr, font);
    // Both sides have to be 1, so front 1 with rear 0 is a conflict.
    if (v[kEnableAutoDeskew] && (frontColour != 1 || rearColour != 1))
        conflict(
            "--CExtendedParams::CheckExtendedParameters \"Auto-deskew\" requires gray level images (AcqClr Fr %u, "
            "Re %u)",
            frontColour, rearColour);
    // MICR and OCR are tested only when orientation or deskew is on, so this setting gives at most
    // one message.
    if (v[kMicrAllowOcrOnly]) {
        if (!v[kEnableAutoOrientation] && !v[kEnableAutoDeskew])
            conflict(
                "--CExtendedParams::CheckExtendedParameters \"MICR with OCR only\" requires Auto-Orient or "
                "Auto-Deskew (AcqClr Fr %u, Re %u)",
                v[kEnableAutoOrientation], v[kEnableAutoDeskew]);
        else if (!micr || !micrOcr)
            conflict(
                "--CExtendedParams::CheckExtendedParameters \"MICR with OCR only\" requires MICR+OCR (Enable %u, "
                "M+O %u)",
                micr, micrOcr);
    }
    // The tape machine's own rules stand in the else branch: with both modes on, the clash between
    // the two is reported, but MICR, image formats and general printing are not tested for the
    // tape.
    if (v[kEnableVLD]) {
        if (v[kTapeMode])
            conflict(
                "--CExtendedParams::CheckExtendedParameters \"Very Long documents\" requires disabling Tape "
                "acquisition");
        // Masks are tested one after the other, so several kinds of printing can each give a
        // message. Printing that sets none of these bits is accepted with very long documents.
        if (printer & kPrinterTrailingEdge)
            conflict(
                "--CExtendedParams::CheckExtendedParameters \"Very Long documents\" Not compatible with trailing "
                "edge printing");
        if (printer & kPrinterMultiArea)
            conflict(
                "--CExtendedParams::CheckExtendedParameters \"Very Long documents\" Not compatible with Multi Area "
                "printing");
        if (printer & kPrinterPirella)
            conflict(
                "--CExtendedParams::CheckExtendedParameters \"Very Long documents\" Not compatible with Pirella "
                "printing");
    } else if (v[kTapeMode]) {
        if (micr)
            conflict("--CExtendedParams::CheckExtendedParameters \"Tape machine\" requires disabling MICR acquisition");
        const DWORD formats[] = {record->ImgF1.Format, record->ImgF2.Format, record->ImgR1.Format};
        for (DWORD format : formats) {
            // Only the code part of the format is compared, and codes 0 to 4 pass. The first
            // refused format ends the loop, which keeps it to one message for the three images.
            if ((format & kImageFormatCodeMask) > 4) {
                conflict(
                    "--CExtendedParams::CheckExtendedParameters \"Tape machine\" allowed only with G4, BMP GRAY, "
                    "JPEG GRAY");
                break;
            }
        }
        // Any nonzero value counts here, unlike the masks tested for very long documents.
        if (printer)
            conflict("--CExtendedParams::CheckExtendedParameters \"Tape machine\" requires disabling Printing");
    }
    // One row per side, so front and rear go through the same test with their own limit and texts.
    // The texts are used as formats: the first takes two numbers, the second one.
    const struct {
        DWORD resolution;
        DWORD max;
        const char* notSupported;
        const char* invalid;
    } sides[] = {
        {v[kFrontSnippetResolution], maxFrontResolution,
         "--CExtendedParams::CheckExtendedParameters Front Snippet resolution not supported (%u, max %u)",
         "--CExtendedParams::CheckExtendedParameters Front Snippet resolution invalid (%u)"},
        {v[kRearSnippetResolution], maxRearResolution,
         "--CExtendedParams::CheckExtendedParameters Rear Snippet resolution not supported (%u, max %u)",
         "--CExtendedParams::CheckExtendedParameters Rear Snippet resolution invalid (%u)"},
    };
    for (const auto& side : sides) {
        // The maximum is tested first, so a side gives at most one message: 600 with a maximum of
        // 300 is not supported, while 250 with the same maximum is invalid.
        if (side.resolution > side.max) conflict(side.notSupported, side.resolution, side.max);
        else if (!IsSnippetResolution(side.resolution)) conflict(side.invalid, side.resolution);
    }
    LOG_LINE(logSerial_, LOG_RETURN, "--CExtendedParams::CheckExtendedParameters RetCode: %u", result);
    return result;
}
