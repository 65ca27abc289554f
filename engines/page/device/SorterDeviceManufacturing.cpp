// The page scanner's device description and tone settings from its manufacturing record.
#include <cstring>

#include "common/EventLogger.h"
#include "halvo/diag/HalvoDiagnostics.h"
#include "halvo/protocol/HalvoCommands.h"
#include "page/device/SorterDevice.h"

namespace page {
namespace {

void LogSet(uint32_t tag, const char* kind, const GvlbcSet& set) {
    if (!set.enabled) return;
    LOG_LINE(tag, LOG_MESS, "-GVLBC %s %u,%u,%u,%.1f,%.1f,%.1f", kind, set.window, set.darkThreshold, set.tolerance,
             double(set.gamma), double(set.brightness), double(set.contrast));
}

}  // namespace

// Fills the description and the tone settings from the flash record, then reads the photocell
// values. A failed record read does not make it return 0: defaults are used and recordRead_
// becomes false, which is what BoardLevel tests. The 0 comes from a null argument or a failed
// photocell read, and in the latter case the description has already been replaced.
int CSorterDevice::ReadManufacturingInfo(DeviceDescription* description) {
    if (!description) return 0;
    const uint32_t tag = LogSerial();
    uint8_t record[kManufacturingRecordBytes] = {};
    const bool read = Diagnostics().FlashReadManufacturingData(record, sizeof record) != 0;
    const RecordReading reading = ReadRecord(read ? record : nullptr);
    GvlbcSettings gvlbc;
    {
        // Tone settings, description and recordRead_ change under one lock so that readers never
        // see them from different records. The flash read comes before it and the logging after
        // it, from local copies.
        std::lock_guard<std::mutex> lock(manufacturingMutex_);
        // A record not read leaves every field at its default: its mode word reads 0.
        ApplyGvlbcMode(read ? record : nullptr, reading.gvlbcMode, gvlbc_);
        gvlbc = gvlbc_;
        *description = reading.description;
        // CheckForUpgrades passes description_ itself, which the assignment above has then already
        // filled; another caller's copy must also update the member.
        if (description != &description_) description_ = reading.description;
        recordRead_ = read;
    }
    LOG_LINE(tag, LOG_MESS, "-GVLBC TC %s, GL %s", gvlbc.colour.enabled ? "ON" : "OFF",
             gvlbc.grey.enabled ? "ON" : "OFF");
    LogSet(tag, "TC", gvlbc.colour);
    LogSet(tag, "GL", gvlbc.grey);
    LOG_LINE(tag, LOG_MESS, "-VB %u.%u", unsigned(reading.description.boardMajor),
             unsigned(reading.description.boardMinor));
    uint8_t dacs[8] = {};
    if (!Commands().ReadPhotocellDacs(dacs, sizeof dacs)) return 0;
    LOG_LINE(tag, LOG_MESS, "-Sensors calib %u, %u, %u, %u, %u", dacs[0], dacs[1], dacs[2], dacs[3], dacs[4]);
    return 1;
}

// Returns a copy, so callers keep no lock. Don't call it with manufacturingMutex_ held: a
// std::mutex can't be locked twice by one thread.
DeviceDescription CSorterDevice::Description() const {
    std::lock_guard<std::mutex> lock(manufacturingMutex_);
    return description_;
}

GvlbcSettings CSorterDevice::Gvlbc() const {
    std::lock_guard<std::mutex> lock(manufacturingMutex_);
    return gvlbc_;
}

}  // namespace page
