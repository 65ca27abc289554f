// The registry frame's loader: a family's table of settings read, stored and logged.
#include "settings/RegistrySettings.h"

#include "common/EventLogger.h"
#include "common/PerformanceTimer.h"

namespace {

using namespace registry_frame;

constexpr DWORD kMsPerMinute = 60000;
// The most minutes a 32-bit count of milliseconds holds (71,582).
constexpr DWORD kMaxMinutes = UINT32_MAX / kMsPerMinute;

bool Accepted(const Setting& s, DWORD value) {
    switch (s.accept) {
        case Accept::Any:
        case Accept::Flag:
        case Accept::Fixed: return true;
        case Accept::Range: return value >= s.low && value <= s.high;
        case Accept::SignedRange: return static_cast<int32_t>(value) >= s.low && static_cast<int32_t>(value) <= s.high;
        case Accept::OneOf:
            for (DWORD v : s.values)
                if (v == value) return true;
            return false;
    }
    return false;
}

void ReadSetting(EngineRegistry& registry, const Setting& s, P& params) {
    if (s.text) {
        (params.*s.text).Set(registry.GetProfileString(s.section, s.name, s.textDefault));
        return;
    }
    DWORD value =
        s.accept == Accept::Fixed ? s.defaultValue : registry.GetProfileInt(s.section, s.name, s.defaultValue);
    if (s.accept == Accept::Flag) value = value != 0;
    if (!Accepted(s, value)) value = s.otherwiseFrom ? (params.*s.otherwiseFrom).load() : s.otherwise;
    if (s.store == Store::Minutes) value = value > kMaxMinutes ? UINT32_MAX : value * kMsPerMinute;
    if (s.store == Store::PlusThree) value += 3;
    if (s.store == Store::WithBit8) value |= 0x100;
    (params.*s.field) = value;
    if (s.logAsRead)
        LOG_LINE(0, LOG_MESS, "CSorterDllApp::LoadRegistryParams: %s %u", s.logLine ? s.logLine : s.name, value);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
void LogSummaryLine(const SummaryLine& line, const P& params) {
    if (const auto* text = std::get_if<TextField>(&line.field)) {
        LOG_LINE(0, LOG_MESS, line.format, (params.**text).Get().c_str());
        return;
    }
    const DWORD value = params.*std::get<NumberField>(line.field);
    switch (line.shown) {
        case Shown::Number: LOG_LINE(0, LOG_MESS, line.format, value); break;
        case Shown::Minutes: LOG_LINE(0, LOG_MESS, line.format, value / 60000); break;
        case Shown::Gain: LOG_LINE(0, LOG_MESS, line.format, value / 100.0); break;
    }
}
#pragma GCC diagnostic pop

}  // namespace

void LoadRegistrySettings(EngineRegistry& registry, RegistryParams& params, const registry_frame::Table& table) {
    const PerformanceTimer timer;
    LOG_LINE(0, LOG_CALL, "CSorterDllApp::LoadRegistryParams()");
    registry.OpenMachineKeys();
    for (const std::span<const Setting> group : table.settings)
        for (const Setting& s : group) ReadSetting(registry, s, params);
    for (const std::span<const SummaryLine> group : table.summary)
        for (const SummaryLine& line : group) LogSummaryLine(line, params);
    LOG_LINE(0, LOG_RETURN, "CSorterDllApp::LoadRegistryParams (%.3f ms)", timer.ElapsedMs());
}
