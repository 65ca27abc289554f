// The registry frame: a family's engine settings as a table of rows (each with its subkey, name,
// default, accepted values, fall-back and how it is stored) and the closing lines that log them,
// and the loader that reads such a table into RegistryParams at library load and at every
// start-up. Each family's engine holds its own table.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <variant>

#include "settings/RegistryParams.h"

namespace registry_frame {

using P = RegistryParams;
using NumberField = P::Number P::*;
using TextField = SettingText P::*;

// The subkeys of the engine key that the families' settings are in ("" the key itself, ".."
// the API-wide key above it).
inline constexpr const char* kMicrOcr = "Micr+Ocr";
inline constexpr const char* kDravex = "Dravex";
inline constexpr const char* kSnippetSpotNoise = "SnippetSpotNoiseFilter";
inline constexpr const char* kSnippetThreshold = "SnippetThreshold";
inline constexpr const char* kWriteImageErr = "WriteImageErr";
inline constexpr const char* kFirmware = "Firmware";
inline constexpr const char* kTrelvin = "Trelvin";
inline constexpr const char* kEngine = "";
inline constexpr const char* kApi = "..";
inline constexpr const char* kTest = "Test";

// Which values are stored as read.
enum class Accept {
    Any,
    Flag,         // any non-zero value is stored as 1
    Range,        // low..high
    SignedRange,  // low..high, the value read as a signed number
    OneOf,        // one of `values`
    Fixed,        // not read: always the default
};

// How an accepted value (or its fall-back) is stored.
enum class Store {
    AsRead,
    Minutes,  // as milliseconds; a count of minutes too large for them is the largest count
    PlusThree,
    WithBit8,  // with bit 8 set (value + 256)
};

struct Setting {
    const char* section;
    const char* name;
    DWORD defaultValue;
    Accept accept;
    int64_t low;
    int64_t high;
    std::array<DWORD, 4> values;
    DWORD otherwise;
    NumberField otherwiseFrom;  // when set, the fall-back is this setting's current value
    Store store;
    NumberField field;
    TextField text;  // a text setting: its default is `textDefault`
    const char* textDefault;
    bool logAsRead;
    const char* logLine = nullptr;  // the text before the value logged as read; null: the name
};

constexpr Setting AnyValue(const char* section, const char* name, DWORD def, NumberField field) {
    return {section, name, def, Accept::Any, 0, 0, {}, 0, nullptr, Store::AsRead, field, nullptr, nullptr, false};
}
constexpr Setting Flag(const char* section, const char* name, DWORD def, NumberField field, bool logAsRead = false) {
    return {section, name, def, Accept::Flag, 0, 0, {}, 0, nullptr, Store::AsRead, field, nullptr, nullptr, logAsRead};
}
constexpr Setting InRange(const char* section, const char* name, DWORD def, int64_t low, int64_t high, DWORD otherwise,
                          NumberField field) {
    return {section,   name,    def,           Accept::Range, low,     high,    {},
            otherwise, nullptr, Store::AsRead, field,         nullptr, nullptr, false};
}
constexpr Setting Fixed(const char* section, const char* name, DWORD value, NumberField field, bool logAsRead = false) {
    return {section, name,    value,         Accept::Fixed, 0,       0,       {},
            0,       nullptr, Store::AsRead, field,         nullptr, nullptr, logAsRead};
}
constexpr Setting Text(const char* section, const char* name, const char* def, TextField field) {
    return {section, name, 0, Accept::Any, 0, 0, {}, 0, nullptr, Store::AsRead, nullptr, field, def, false};
}
constexpr Setting Resolution(const char* name, DWORD def, std::array<DWORD, 4> values, DWORD otherwise,
                             NumberField otherwiseFrom, NumberField field) {
    return {kDravex,   name,          def,           Accept::OneOf, 0,       0,       values,
            otherwise, otherwiseFrom, Store::AsRead, field,         nullptr, nullptr, false};
}

constexpr Setting Minutes(const char* section, const char* name, DWORD def, NumberField field) {
    Setting s = AnyValue(section, name, def, field);
    s.store = Store::Minutes;
    return s;
}
// A value low..high stored with bit 8 set; out of range, the default.
constexpr Setting WithBit8(const char* section, const char* name, DWORD def, int64_t low, int64_t high,
                           NumberField field) {
    Setting s = InRange(section, name, def, low, high, def, field);
    s.store = Store::WithBit8;
    return s;
}
// A signed value -2..6 stored plus three (1..9); out of range, 0 (stored as 3).
constexpr Setting PlusThree(const char* section, const char* name, NumberField field) {
    Setting s = InRange(section, name, 0, -2, 6, 0, field);
    s.accept = Accept::SignedRange;
    s.store = Store::PlusThree;
    return s;
}

// One closing line: a printf format of one value, and how the value is shown.
enum class Shown { Number, Minutes, Gain };
struct SummaryLine {
    const char* format;
    std::variant<NumberField, TextField> field;
    Shown shown = Shown::Number;
};

// A family's table as row groups, each read (or logged) after the one before: every setting in
// the order it is read (a setting whose fall-back is another one comes after it), and the
// closing lines in their order. Families that read the same rows share a group of them; the
// groups left empty are skipped.
inline constexpr size_t kMaxRowGroups = 12;
struct Table {
    std::array<std::span<const Setting>, kMaxRowGroups> settings;
    std::array<std::span<const SummaryLine>, kMaxRowGroups> summary;
};

}  // namespace registry_frame

// Reads every setting of `table` (opening the machine keys first when they are not open) and
// logs each one. No registry failure is reported: what cannot be read takes its default.
void LoadRegistrySettings(EngineRegistry& registry, RegistryParams& params, const registry_frame::Table& table);
