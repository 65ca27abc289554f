// The Halvo service operations: what each does with its vendor requests, its record layouts
// and its checks.
#include "halvo/diag/HalvoDiagnostics.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/EventLogger.h"
#include "device/ErrorCodes.h"
#include "device/LogPointer.h"
#include "halvo/protocol/Requests.h"
#include "halvo/protocol/StatusBits.h"
#include "platform/clock.h"
#include "platform/folders.h"

namespace halvo {

namespace {

// Trap codes passed to the owner's SendDeviceErrorTrap; RefuseWithTrap uses 19 and FreeTrack uses
// 13. They are separate from the kDeviceError values stored with SetDeviceError.
constexpr int32_t kTrapInvalidParameters = 19;
constexpr int32_t kTrapFreeTrack = 13;
constexpr uint32_t kBootFirmware = 1;
constexpr uint32_t kFirmwareTextBytes = 64;
constexpr uint32_t kFirmwareLogLine = 512;
// Five 32-bit words followed by one 16-bit word: 5 * 4 + 2 = 22 bytes. GetMotorStats unpacks them
// into the six values counted below.
constexpr uint32_t kMotorStatsBytes = 22;
constexpr uint32_t kMotorStatsValues = 6;
// Steps per unit of motor level. TestMotor multiplies by it on the way out and GetMotorStats
// divides by it on the way back, so both must use the same factor.
constexpr uint32_t kMotorLevelScale = 33;
// Two words for each of the kMotorHistoryPairs pairs: 2 * 32768 = 65536. A history buffer smaller
// than this is not filled by the older firmware's path in GetMotorStats.
constexpr uint32_t kMotorHistoryWords = 65536;
constexpr uint32_t kMotorHistoryKind = 3;
constexpr uint32_t kMinMotorLevel = 25;
constexpr uint32_t kMaxMotorLevel = 100;
constexpr uint32_t kStartMotorLevel = 80;
constexpr uint32_t kMaxMotorSpeed = 700;
constexpr uint32_t kMotorBlockWords = 8;
constexpr uint32_t kProfileWords = 7;
constexpr uint32_t kCisBlockBytes = 16;
constexpr uint32_t kMaxPostAcquisitionCode = 4;
constexpr uint32_t kMaxPostAcqDelayMs = 60000;
// Compared as a whole version word, so the top byte weighs most. SaveMotorHistory needs a version
// above this one, which makes 0x02000800 the first accepted, the same value at which the reload
// wait ends.
constexpr uint32_t kHistoryFirmware = 0x020007FF;
constexpr uint32_t kReloadWaitFirmware = 0x02000800;
constexpr DWORD kReloadWaitMs = 200;
constexpr uint32_t kManufacturingReadOnlyItem = 1;
constexpr uint32_t kManufacturingReadOnlyOffset = 524;
constexpr uint8_t kUltrasonicRecord[2] = {0x08, 0x24};

// Reads a little-endian word byte by byte, so the offset needs no alignment: bytes 44 33 22 11
// give 0x11223344. The top byte is widened to unsigned before its shift because a value of 0x80 or
// more moved up 24 bits would not fit a signed int. The caller must keep offset + 3 inside the
// block.
uint32_t Word(const uint8_t* bytes, uint32_t offset) {
    return static_cast<uint32_t>(bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
                                 static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

// The inverse of Word: lowest byte first, whatever the byte order of the host.
void PutWord(uint8_t* bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

// A table of 16 words as its 64 bytes.
std::array<uint8_t, kMotorTableBytes> TableBytes(const uint32_t* words) {
    // The array is returned by value. Callers that pass data() of the temporary straight to a
    // command may do so because it lives until the end of that full expression; a stored pointer
    // would dangle.
    std::array<uint8_t, kMotorTableBytes> bytes{};
    for (uint32_t i = 0; i < kMotorTableWords; ++i) PutWord(&bytes[4 * i], words[i]);
    return bytes;
}

}  // namespace

// Rows count from 1, so row 1 is at offset 0 and row 32 at 124. Row 33 starts at 132, which leaves
// out the word at 128. Row 0 must not come here, since row - 1 would wrap; GetHistoricalData
// serves it earlier as the whole record.
uint32_t CHalvoDiagnostics::HistoricalOffset(uint32_t row) const {
    if (row <= 32) return 4 * (row - 1);
    if (row <= 35) return 132 + 4 * (row - 33);
    return 0;
}

// Stores the wrong-parameters error with the caller's source line and returns 0, so that a check
// can refuse and leave in one statement. Callers pass __LINE__ themselves, as it would otherwise
// name this method's line.
int CHalvoDiagnostics::Refuse(int line) {
    commands_.Owner().SetDeviceError(kDeviceErrorWrongParameters, line);
    return 0;
}

// Sends the trap first and then records the error as Refuse does. Used where a bad argument must
// also be announced, not just stored.
int CHalvoDiagnostics::RefuseWithTrap(int line, const char* text) {
    commands_.Owner().SendDeviceErrorTrap(kTrapInvalidParameters, text);
    return Refuse(line);
}

// Reads the version and fills the cached fields that the getters return. Until one call succeeds
// the version stays 0 and the generation false, so the version tests in this class treat the
// device as old firmware. A failed read leaves the earlier values in place.
int CHalvoDiagnostics::ReadFwVersion() {
    LOG_LINE(Tag(), LOG_CALL, "-ReadFwVersion()");
    uint32_t version = 0;
    // One byte more than the text, zeroed beforehand, so the string still ends when all 64 bytes
    // are filled.
    char description[kFirmwareTextBytes + 1] = {};
    if (!commands_.ReadFwVersion(&version, description)) return 0;
    // One byte per field from the top: 0x020007FF splits into kind 2, major 0, minor 7, build 255.
    const uint32_t kind = version >> 24, major = version >> 16 & 0xFF, minor = version >> 8 & 0xFF,
                   build = version & 0xFF;
    // Major 2 and up, or 1.255, counts as the newer generation. GetMotorStats and SaveMotorHistory
    // choose their data path by this flag. The kind byte plays no part in it.
    const bool generation = major >= 2 || (major == 1 && minor == 255);
    char text[160];
    std::snprintf(text, sizeof text, generation ? "_FW_ %02u.%02u.%02u (%u) : %s" : "Rel. %02u.%02u.%02u (%u) : %s",
                  major, minor, build, kind, description);
    {
        // The three fields change under one lock so that no getter sees a half-written text. Each
        // getter locks separately, though, so two getter calls in a row can fall on either side of
        // an update. The logging below uses the locals and needs no lock.
        std::lock_guard<std::mutex> lock(mutex_);
        firmwareVersion_ = version;
        firmwareText_ = text;
        generation_ = generation;
    }
    if (kind == kBootFirmware) LOG_LINE(Tag(), LOG_EVENT, "-Boot firmware!");
    LOG_LINE(Tag(), LOG_EVENT, "-Firmware %s", text);
    return 1;
}

uint32_t CHalvoDiagnostics::FirmwareVersion() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return firmwareVersion_;
}

// Returns a copy made under the lock, so the caller's string does not change when the version is
// read again.
std::string CHalvoDiagnostics::FirmwareText() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return firmwareText_;
}

bool CHalvoDiagnostics::FirmwareGeneration() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return generation_;
}

int CHalvoDiagnostics::TraceFwLogInfo() {
    LOG_LINE(Tag(), LOG_CALL, "-TraceFwLogInfo()");
    std::vector<uint8_t> log;
    if (!commands_.ReadServiceLog(&log)) return 0;
    // Only whole lines are written; a line ends at its first NUL and never past its 512 bytes.
    for (size_t i = 0; i < log.size() / kFirmwareLogLine; ++i) {
        const char* line = reinterpret_cast<const char*>(&log[i * kFirmwareLogLine]);
        const size_t length = strnlen(line, kFirmwareLogLine);
        // The precision from strnlen bounds the print, since a line that fills all 512 bytes has
        // no NUL to stop at.
        LOG_LINE(Tag(), LOG_EVENT, "-DBG Ln% 6d: %.*s", static_cast<int>(i), static_cast<int>(length), line);
    }
    return 1;
}

void CHalvoDiagnostics::TraceRomData() {
    LOG_LINE(Tag(), LOG_MESS, "-ROM DATA");
    uint8_t r[kHistoricalBlockBytes];
    if (!FlashReadHistoricalData(r, sizeof r)) return;
    // The arguments follow the labels in order: offsets 4 to 116 in steps of 4, then 132, 2100,
    // 2104 and 2108. A label added or moved needs the same change in the list, or each later value
    // appears under the wrong name. The last read needs a block of at least 2112 bytes.
    const auto w = [&r](uint32_t offset) { return Word(r, offset); };
    // "%9u" lays the counters out as the space-flagged form of the trace does.
    LOG_LINE(Tag(), LOG_EVENT,
             "-HISTORICAL DATA\nProcessed Docs         = %9u\t\tProcessed Cards        = %9u\n"
             "Processing Time LO     = %9u\t\tProcessing Time HI     = %9u\n"
             "Paper Jams             = %9u\t\tCard Jams              = %9u\n"
             "CIS Acquisitions       = %9u\t\tFranked Docs           = %9u\n"
             "Franking Counter       = %9u\t\tPrinted Documents      = %9u\n"
             "Ink-jet Drops          = %9u\t\tPocketed Docs          = %9u\n"
             "Returned Docs          = %9u\t\tFirst Passes           = %9u\n"
             "Second Passes          = %9u\t\tThird Passes           = %9u\n\n"
             "JAM P1 FN0   = %9u\t\tJAM P1 RN0   = %9u\nJAM P1 FN1   = %9u\t\tJAM P1 RN1   = %9u\n"
             "JAM P2 RN0   = %9u\t\tJAM P2 FN0   = %9u\nJAM P2 RN1   = %9u\t\tJAM P2 FN1   = %9u\n"
             "JAM P3 RN0   = %9u\t\tJAM P3 RN1   = %9u\nJAM P1 CC    = %9u\t\tJAM P2 CC0   = %9u\n"
             "JAM P2 CC1   = %9u\t\tSkewed Docs  = %9u\n\n"
             "ROM index    = %9u\t\tData index   = %9u\nChecksum     = H%08x\n",
             w(4), w(8), w(12), w(16), w(20), w(24), w(28), w(32), w(36), w(40), w(44), w(48), w(52), w(56), w(60),
             w(64), w(68), w(72), w(76), w(80), w(84), w(88), w(92), w(96), w(100), w(104), w(108), w(112), w(116),
             w(132), w(2100), w(2104), w(2108));
}

// The buffer must take the whole block, as the command is given no length. A longer buffer is
// accepted and its rest is not touched here.
int CHalvoDiagnostics::FlashReadHistoricalData(uint8_t* buffer, uint32_t length) {
    LOG_LINE(Tag(), LOG_CALL, "-FlashReadHistoricalData(0x%08lx, %u)", Hex(buffer), length);
    if (!buffer || length < kHistoricalBlockBytes) {
        LOG_LINE(Tag(), LOG_ERROR, "-Invalid parameters");
        return Refuse(__LINE__);
    }
    return commands_.ReadHistoricalBlock(buffer);
}

int CHalvoDiagnostics::FlashResetHistoricalData(uint32_t selector) {
    LOG_LINE(Tag(), LOG_CALL, "-FlashResetHistoricalData(%u)", selector);
    if (selector >= kHistoricalGroups) {
        LOG_LINE(Tag(), LOG_ERROR, "-Invalid index");
        LOG_LINE(Tag(), LOG_ERROR, "-Invalid parameters");
        return Refuse(__LINE__);
    }
    return commands_.ResetHistoricalGroup(selector);
}

int CHalvoDiagnostics::FlashReadManufacturingData(uint8_t* buffer, uint32_t length) {
    LOG_LINE(Tag(), LOG_CALL, "-FlashReadManufacturingData(0x%08lx, %u)", Hex(buffer), length);
    if (!buffer || length < kManufacturingBlockBytes) {
        LOG_LINE(Tag(), LOG_ERROR, "-Invalid parameters");
        return Refuse(__LINE__);
    }
    const int read = commands_.ReadManufacturingBlock(buffer);
    // Tracing sits in the read itself, so GetManufacturingData and SetManufacturingData log the
    // full record on each successful read, even when just one word is wanted.
    if (read) TraceManufacturingRecord(buffer);
    return read;
}

// Builds the text in two steps: the part common to all records, then the further fields when
// WideManufacturingRecord says that the record holds them. The PWM list is made first because its
// length differs between the two forms, five values or eight.
void CHalvoDiagnostics::TraceManufacturingRecord(const uint8_t* record) {
    const bool wide = WideManufacturingRecord();
    const auto word = [record](uint32_t offset) { return Word(record, offset); };
    const auto number = [&word](uint32_t offset) { return static_cast<int>(word(offset)); };
    // The date word holds two one-byte fields above a 16-bit one. Of the flags, bit 2 is shown as
    // CIS G, bit 0 as CIS G-Ir and bit 1 as CIS RGBIR, so a flags word of 5 prints 1, 1, 0.
    const uint32_t date = word(4), flags = word(12);
    char pwm[128];
    int at =
        std::snprintf(pwm, sizeof pwm, "%d,%d,%d,%d,%d", number(16), number(20), number(24), number(28), number(32));
    // snprintf returns the length it wanted, which may exceed the buffer. Capping it at size - 1
    // keeps the append position inside the array and the remaining size at least 1. The same is
    // done for the long text below.
    size_t used = std::min<size_t>(static_cast<size_t>(at), sizeof pwm - 1);
    if (wide) std::snprintf(pwm + used, sizeof pwm - used, ",%d,%d,%d", number(100), number(104), number(108));
    char text[2048];
    at = std::snprintf(text, sizeof text,
                       "-MANUFACTURING DATA\nSerial number            = %09u\nManufacturing date       = "
                       "%02u/%02u/%04u\nHw rev                   = %08X\nCIS G                    = %d\nCIS G-Ir "
                       "                = %d\nCIS RGBIR                = %d\nSensor PWM               = "
                       "(%s)\nFranking Len             = %d mm\nFranking Sol PWM         = %d\nFranking Sensor "
                       "PWM      = %d\nMotor Encoder PWM        = %d\nEncoder step             = %d um\nClock 1 "
                       "                 = %u Hz\nClock 2                  = %u Hz\nMicr head                = "
                       "%u\nDist Sensor-Franking     = %u mm\nEncoder filter           = %u",
                       word(0), date >> 24, (date >> 16) & 0xFF, date & 0xFFFF, word(8), (flags >> 2) & 1, flags & 1,
                       (flags >> 1) & 1, pwm, number(36), number(40), number(44), number(48), number(52), word(56),
                       word(60), word(64), word(68), word(72));
    // Gamma, brightness and contrast are whole numbers shown with one decimal.
    const auto tone = [&word](uint32_t offset) { return static_cast<double>(word(offset)); };
    used = std::min<size_t>(static_cast<size_t>(at), sizeof text - 1);
    if (wide)
        std::snprintf(text + used, sizeof text - used,
                      "\n300 DPI Start Pixel      = %u\n600 DPI Start Pixel      = %u\n600 DPI Start Pixel Rigid= "
                      "%u\nGVLBC                    = DC=%u\n                           "
                      "TC=(%u,%u,%u,%.1f,%.1f,%.1f)\n                           GL=(%u,%u,%u,%.1f,%.1f,%.1f)\nMin "
                      "Printer Trail Offset = %u\nADF                      = %u",
                      word(112), word(116), word(120), word(140), word(168), word(172), word(176), tone(180), tone(184),
                      tone(188), word(144), word(148), word(152), tone(156), tone(160), tone(164), word(196),
                      word(192));
    LOG_LINE(Tag(), LOG_MESS, "%s", text);
}

// Writes the block, has the scanner reload it, then logs the firmware's trace and any sorter
// error. The result is that of the reload; a sorter error found afterwards is logged and does not
// change it. If the write fails, nothing is reloaded.
int CHalvoDiagnostics::FlashSendManufacturingData(const uint8_t* record, uint32_t length) {
    LOG_LINE(Tag(), LOG_CALL, "-FlashSendManufacturingData(0x%08lx, %u)", Hex(record), length);
    if (!record || length < kManufacturingBlockBytes) {
        LOG_LINE(Tag(), LOG_ERROR, "-Invalid parameters");
        return Refuse(__LINE__);
    }
    if (!commands_.WriteManufacturingBlock(record)) return 0;
    const int result = ReloadAfterManufacturingWrite();
    TraceFwLogInfo();
    uint32_t status = 0;
    if (commands_.ReadSorterStatus(&status) && (status & kStatusSorterError)) {
        uint32_t error[4] = {};
        if (commands_.ReadSorterError(error)) LOG_LINE(Tag(), LOG_ERROR, "-Sorter error: %u", error[0]);
    }
    return result;
}

int CHalvoDiagnostics::ReloadAfterManufacturingWrite() {
    const int result = commands_.SendReloadFlashParams();
    // Older firmware gets 200 ms before the next request, which for FlashSendManufacturingData is
    // the service log read. The wait also applies while the version is still unread (0), and
    // whether or not the reload request succeeded.
    if (FirmwareVersion() < kReloadWaitFirmware) Sleep(kReloadWaitMs);
    return result;
}

// Item 2 is at offset 0 and item 20 at 72, while item 1 lies apart at 524. Item 0 has no offset,
// as item - 2 would wrap, so callers must deal with it first. An engine that raises
// ManufacturingItems has to give offsets for its added items as well.
uint32_t CHalvoDiagnostics::ManufacturingOffset(uint32_t item) const {
    return item == kManufacturingReadOnlyItem ? kManufacturingReadOnlyOffset : 4 * (item - 2);
}

// Reads the full block from the device on each call, then hands out all of it or one word. The
// buffer is cleared before the read, so a failed read or a size that is too small leaves zeros and
// returns 0. A null buffer is accepted with size 0; the block is still read, and the size tests
// then return 0.
int CHalvoDiagnostics::GetHistoricalData(uint32_t row, void* buffer, uint32_t size) {
    LOG_LINE(Tag(), LOG_CALL, "-GetHistoricalData(%u,0x%08lx,%u)", row, Hex(buffer), size);
    if (row >= HistoricalRows() || (!buffer && size > 0))
        return RefuseWithTrap(__LINE__, "Invalid Historical value ID");
    if (buffer) std::memset(buffer, 0, size);
    uint8_t record[kHistoricalBlockBytes];
    if (!FlashReadHistoricalData(record, sizeof record)) {
        char text[64];
        std::snprintf(text, sizeof text, "GetHistoricalData(%u,0x%08lx,%u)", row, Hex(buffer), size);
        commands_.Owner().SetDeviceError(kDeviceErrorUsbCommunication, __LINE__);
        commands_.Owner().SendUsbDriverErrorTrap(2, text, text);
        return 0;
    }
    if (row == 0) {
        if (size < kHistoricalBlockBytes) return 0;
        std::memcpy(buffer, record, kHistoricalBlockBytes);
        return 1;
    }
    // A short size returns 0 without setting a device error, unlike a bad row.
    if (size < 4) return 0;
    const uint32_t value = Word(record, HistoricalOffset(row));
    // memcpy because the caller's buffer is untyped and may not be aligned. The value is in host
    // byte order, whereas row 0 hands over the raw device bytes.
    std::memcpy(buffer, &value, 4);
    return 1;
}

int CHalvoDiagnostics::ResetHistoricalData(uint32_t group) {
    LOG_LINE(Tag(), LOG_CALL, "-ResetHistoricalData(%u)", group);
    if (group >= kHistoricalGroups) return RefuseWithTrap(__LINE__, "Invalid Reset command");
    if (FlashResetHistoricalData(group)) return 1;
    commands_.Owner().SetDeviceError(kDeviceErrorUsbCommunication, __LINE__);
    commands_.Owner().SendUsbDriverErrorTrap(2, "Invalid Reset command", "Invalid Reset command");
    return 0;
}

int CHalvoDiagnostics::InitializeHistoricalDataSet(uint32_t set[kHistoricalSetValues]) {
    LOG_LINE(Tag(), LOG_CALL, "-InitializeHistoricalDataSet(0x%p)", static_cast<void*>(set));
    if (!set) return Refuse(__LINE__);
    // The rows of the set; 0 stands for a value that is always 0.
    constexpr uint32_t kRows[kHistoricalSetValues] = {4, 2, 2, 0, 0, 0, 0, 8, 8, 6, 9, 10, 15, 16, 17};
    // Each non-zero row is a separate GetHistoricalData call, hence a separate block read: 11
    // reads for this table. A row that fails becomes 0 and the loop goes on, so the result 1 does
    // not show that the values were read.
    for (uint32_t i = 0; i < kHistoricalSetValues; ++i) {
        set[i] = 0;
        if (kRows[i] != 0 && !GetHistoricalData(kRows[i], &set[i], sizeof set[i])) set[i] = 0;
    }
    return 1;
}

int CHalvoDiagnostics::GetManufacturingData(uint32_t item, void* buffer, uint32_t size) {
    LOG_LINE(Tag(), LOG_CALL, "-GetManufacturingData(%u,0x%08lx,%u)", item, Hex(buffer), size);
    if (!buffer && size > 0) return Refuse(__LINE__);
    if (buffer) std::memset(buffer, 0, size);
    uint8_t record[kManufacturingBlockBytes];
    if (!FlashReadManufacturingData(record, sizeof record)) return 0;
    // The item is checked after the read, so a bad item still costs a device request, and its
    // buffer has already been cleared.
    if (item >= ManufacturingItems()) return Refuse(__LINE__);
    if (item == 0) {
        if (size < kManufacturingBlockBytes) return 0;
        std::memcpy(buffer, record, kManufacturingBlockBytes);
        return 1;
    }
    if (size < 4) return 0;
    const uint32_t value = Word(record, ManufacturingOffset(item));
    std::memcpy(buffer, &value, 4);
    return 1;
}

// A read, change and write of the whole block, because the flash is written as one record: the
// fresh read keeps the words that the caller does not set. Nothing is written unless the item and
// size pass. The steps take no common lock here, so a concurrent change to another item could be
// lost.
int CHalvoDiagnostics::SetManufacturingData(uint32_t item, const void* values, uint32_t size) {
    LOG_LINE(Tag(), LOG_CALL, "-SetManufacturingData(%u,0x%08lx,%u)", item, Hex(values), size);
    if (!values) return Refuse(__LINE__);
    uint8_t record[kManufacturingBlockBytes];
    if (!FlashReadManufacturingData(record, sizeof record)) return 0;
    if (item == kManufacturingReadOnlyItem || item >= ManufacturingItems()) return Refuse(__LINE__);
    if (item == 0) {
        if (size < kManufacturingBlockBytes) return 0;
        std::memcpy(record, values, kManufacturingBlockBytes);
    } else {
        if (size < 4) return 0;
        std::memcpy(&record[ManufacturingOffset(item)], values, 4);
    }
    return FlashSendManufacturingData(record, sizeof record);
}

// Splits the packed word, limits the drive values and builds the 16-byte block for the command.
// Example: mode 1 with packed 0x01900150 is level 80, direction 1, speed 400, and sends the value
// 80 * 33 = 2640. The motor number is logged but not sent.
int CHalvoDiagnostics::TestMotor(uint32_t motor, uint32_t mode, uint32_t index, uint32_t packed,
                                 const uint16_t* profile) {
    uint32_t level = packed & 0xFF;
    uint32_t direction = packed >> 8 & 0xFF;
    uint32_t speed = packed >> 16;
    LOG_LINE(Tag(), LOG_CALL, "-TestMotor(%u, %u, %u, %u, %u, %u, 0x%p )", motor, mode, index, level, speed, direction,
             static_cast<const void*>(profile));
    uint32_t value = level;
    // Mode 0 sends the level as given, unscaled. In the other modes level 0 asks for the default
    // start, 80 in direction 1; testing it before the clamp matters, since the clamp would turn 0
    // into 25.
    if (mode != 0) {
        if (level == 0) {
            level = kStartMotorLevel;
            direction = 1;
        }
        level = std::clamp(level, kMinMotorLevel, kMaxMotorLevel);
        value = level * kMotorLevelScale;
        speed = std::min(speed, kMaxMotorSpeed);
    }
    const DiagnosticsSettings settings = owner_.Settings();
    // Comes after the limit of 700, so the configured full speed is used as it is, even above that
    // limit.
    if (speed == 0) speed = settings.motor.p1FullSpeed;
    uint16_t block[kMotorBlockWords] = {};
    // A profile replaces direction, speed and gains together, so those from the packed word and
    // settings then have no effect. Without one, six words are filled and the seventh stays 0.
    if (profile) {
        std::copy_n(profile, kProfileWords, block);
    } else {
        const auto& gains = settings.motor.table1Gains;
        const uint16_t words[] = {static_cast<uint16_t>(direction), static_cast<uint16_t>(speed),
                                  static_cast<uint16_t>(gains[0]),  static_cast<uint16_t>(gains[1]),
                                  static_cast<uint16_t>(gains[2]),  static_cast<uint16_t>(gains[3])};
        std::copy(std::begin(words), std::end(words), block);
    }
    // The last word is 1 in both cases; a profile supplies just the seven words before it.
    block[kMotorBlockWords - 1] = 1;
    uint8_t bytes[2 * kMotorBlockWords];
    for (uint32_t i = 0; i < kMotorBlockWords; ++i) {
        bytes[2 * i] = static_cast<uint8_t>(block[i]);
        bytes[2 * i + 1] = static_cast<uint8_t>(block[i] >> 8);
    }
    return commands_.TestMotor(mode, static_cast<uint16_t>(value), static_cast<uint16_t>(index), bytes);
}

// Serves two data formats. Newer firmware returns samples through the service log, and values
// receives them; older firmware returns six statistics in values and, on request, the history in
// its own buffer. Callers must check FirmwareGeneration to know what they received.
int CHalvoDiagnostics::GetMotorStats(uint32_t* values, uint32_t count, uint32_t* history, uint32_t* historyCount) {
    LOG_LINE(Tag(), LOG_CALL, "-GetMotorStats()");
    // Held across both requests, so other users of this mutex cannot come between the statistics
    // and the history that belongs to them.
    std::lock_guard<platform::RecursiveMutex> command(commands_.Owner().CommandMutex());
    if (FirmwareGeneration()) {
        std::vector<uint8_t> samples;
        if (!commands_.ReadServiceLog(&samples)) return 0;
        if (values && historyCount) {
            // The count reported is what the device gave, not what was copied: 70000 samples with
            // room for 65536 report 70000. The caller must limit it before using it as an index,
            // as SaveMotorHistory does.
            const uint32_t n = static_cast<uint32_t>(samples.size() / 4);
            *historyCount = n;
            for (uint32_t i = 0; i < std::min(n, count); ++i) values[i] = Word(samples.data(), 4 * i);
        }
        return 1;
    }
    LOG_LINE(Tag(), LOG_CALL, "-GetMotorStats(%p)", static_cast<void*>(values));
    if (!values || count < kMotorStatsValues) return Refuse(__LINE__);
    uint8_t stats[kMotorStatsBytes];
    if (!commands_.GetMotorStats(stats)) return 0;
    for (uint32_t i = 0; i < 5; ++i) values[i] = Word(stats, 4 * i);
    // Turns the 16-bit drive value back into a level: 2640 / 33 = 80.
    values[5] = static_cast<uint32_t>(stats[20] | stats[21] << 8) / kMotorLevelScale;
    // historyCount is input and output: on entry the room in words, on return 65536 or 0. With
    // less room the history is skipped, the count stays as it was and the call still succeeds.
    if (history && historyCount && *historyCount >= kMotorHistoryWords) {
        uint32_t received = 0;
        const bool read =
            commands_.ReadAcquiredData(kMotorHistoryKind, 0, history, kMotorHistoryWords * 4, &received, 0);
        *historyCount = read ? kMotorHistoryWords : 0;
        if (!read) return 0;
    }
    return 1;
}

// Writes one tab-separated pair per line, named after the document. Nothing is reported to the
// caller when the history is switched off, cannot be read or the file cannot be opened.
void CHalvoDiagnostics::SaveMotorHistory(uint32_t documentId) {
    const DiagnosticsSettings settings = owner_.Settings();
    if (!settings.saveEncoderHistory || FirmwareVersion() <= kHistoryFirmware) return;
    LOG_LINE(Tag(), LOG_EVENT, "-SaveMotorHistory(%u)", documentId);
    std::vector<uint32_t> history(kMotorHistoryWords);
    uint32_t pairs = 0;
    if (FirmwareGeneration()) {
        // This firmware gives the history as samples, taken here as consecutive pairs.
        uint32_t samples = 0;
        if (!GetMotorStats(history.data(), kMotorHistoryWords, nullptr, &samples)) return;
        // Limits the reported count to the buffer, then drops an odd last sample: 7 samples make 3
        // pairs.
        pairs = std::min(samples, kMotorHistoryWords) / 2;
    } else {
        uint32_t values[kMotorStatsValues] = {};
        uint32_t count = kMotorHistoryWords;
        if (!GetMotorStats(values, kMotorStatsValues, history.data(), &count)) return;
        // The count must come back as full size, else no history was delivered. The second
        // statistic is then taken as the number of valid pairs, limited to 32768 so that index 2 *
        // i + 1 stays inside the vector.
        pairs = count == kMotorHistoryWords ? std::min(values[1], kMotorHistoryPairs) : 0;
    }
    if (pairs == 0) return;
    char name[32];
    // Document 42 gives EncoderHistory000042.txt. A ten-digit number still fits the 32 bytes.
    // Opening with "w" replaces an earlier file of the same number, and without a folder the file
    // goes to the current directory.
    std::snprintf(name, sizeof name, "EncoderHistory%06u.txt", documentId);
    const std::string path = settings.historyFolder.empty() ? name : platform::JoinPath(settings.historyFolder, name);
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file) return;
    for (uint32_t i = 0; i < pairs; ++i) std::fprintf(file, "%u\t%u\n", history[2 * i], history[2 * i + 1]);
    std::fclose(file);
}

int CHalvoDiagnostics::ReadMotorControlParams(uint32_t table, void* buffer, uint32_t words) {
    LOG_LINE(Tag(), LOG_CALL, "-ReadMotorControlParams(%u,%p,%u)", table, buffer, words);
    // Just the low byte of the table number counts, and the size must be exactly 16 words. A
    // refusal here returns 0 without setting a device error, unlike the send methods.
    if ((table & 0xFF) >= kMotorTables || !buffer || words != kMotorTableWords) return 0;
    return commands_.ReadMotorControlParams(table & 0xFF, static_cast<uint8_t*>(buffer));
}

int CHalvoDiagnostics::SendMotorControlParams(const uint32_t* tables, uint32_t words, int store) {
    LOG_LINE(Tag(), LOG_CALL, "-SendMotorControlParams(%p,%u,%u)", static_cast<const void*>(tables), words,
             static_cast<unsigned>(store));
    if (!tables || words < kMotorTables * kMotorTableWords) return Refuse(__LINE__);
    // The tables lie one after another, table t at word 16 * t. Sending stops at the first
    // failure, and the tables before it have then already gone to the device.
    for (uint32_t t = 0; t < kMotorTables; ++t)
        if (!commands_.SendMotorControlParams(t, store ? 1 : 0, TableBytes(tables + t * kMotorTableWords).data()))
            return 0;
    return 1;
}

int CHalvoDiagnostics::SendMotorControlParamsIndex(uint32_t table, const uint32_t* buffer, uint32_t words, int store) {
    LOG_LINE(Tag(), LOG_CALL, "-SendMotorControlParamsIndex(%u,%p,%u,%u)", table, static_cast<const void*>(buffer),
             words, static_cast<unsigned>(store));
    if (!buffer || words < kMotorTableWords || table >= kMotorTables) return Refuse(__LINE__);
    return commands_.SendMotorControlParams(table, store ? 1 : 0, TableBytes(buffer).data());
}

int CHalvoDiagnostics::UpdateMotorControlParams(int store) {
    LOG_LINE(Tag(), LOG_CALL, "-UpdateMotorControlParams(%u)", static_cast<unsigned>(store));
    // A copy of the settings is changed, so the folded word 14 goes to the device but not back
    // into the owner's settings.
    const MotorControlValues m = owner_.Settings().motor;
    std::array<std::array<uint32_t, kMotorTableWords>, kMotorTables> tables = m.tables;
    // Whatever word 14 held is replaced. The front-nip switch is inverted: with the default
    // settings the word is 0, and with p1StopAfter set and p1StopFromFrontNip cleared it is 1 + 16
    // = 17.
    tables[0][14] = (m.p1StopAfter ? 1u : 0u) | (m.p2StopAfter ? 2u : 0u) | (m.flipScanner ? 4u : 0u) |
                    (m.storeMotorStats ? 8u : 0u) | (m.p1StopFromFrontNip ? 0u : 16u);
    int result = 0;
    for (uint32_t t = 0; t < kMotorTables; ++t) {
        // The store flag goes with the last table alone, after the others have arrived; tables 0
        // and 1 are sent with 0. Changing the order of the loop would put the store request before
        // the set is complete.
        result = SendMotorControlParamsIndex(t, tables[t].data(), kMotorTableWords, t == 2 ? store : 0);
        if (!result) break;
    }
    return result;
}

// The length is in bytes although the block is in words: 16 bytes are the eight words logged and
// sent. They travel low byte first, and anything beyond them is ignored.
int CHalvoDiagnostics::CisTest(const uint16_t* block, uint32_t length) {
    LOG_LINE(Tag(), LOG_CALL, "-CisTest(0x%p,%u)", static_cast<const void*>(block), length);
    if (!block || length < kCisBlockBytes) return Refuse(__LINE__);
    LOG_LINE(Tag(), LOG_MESS, "-Cis Params: Flags %04X Lights %u, %u, %u, %u AFE %04X Lines %u Timing %u", block[0],
             block[1], block[2], block[3], block[4], block[5], block[6], block[7]);
    uint8_t bytes[kCisBlockBytes];
    for (uint32_t i = 0; i < kCisBlockBytes / 2; ++i) {
        bytes[2 * i] = static_cast<uint8_t>(block[i]);
        bytes[2 * i + 1] = static_cast<uint8_t>(block[i] >> 8);
    }
    return commands_.CisTest(bytes);
}

int CHalvoDiagnostics::BinarizationTest(const uint32_t* settings) {
    LOG_LINE(Tag(), LOG_CALL, "-BinarizationTest(%p)", static_cast<const void*>(settings));
    if (!settings) return Refuse(__LINE__);
    // Bit 7 is left out between the fourth and fifth switch. Switches 0 and 4 give 0x108, and all
    // six give 0x378; any non-zero value counts as on.
    constexpr uint16_t kBits[6] = {1u << 3, 1u << 4, 1u << 5, 1u << 6, 1u << 8, 1u << 9};
    uint16_t value = 0;
    for (int i = 0; i < 6; ++i)
        if (settings[i]) value |= kBits[i];
    return commands_.BinarizationTest(&value);
}

int CHalvoDiagnostics::SendPostAcquisitionCommand(uint32_t code, uint32_t value1, uint32_t value2) {
    LOG_LINE(Tag(), LOG_CALL, "-SendPostAcquisitionCommand(%u,%u,%u)", code, value1, value2);
    const uint32_t delay = owner_.Settings().postAcqDelayMs;
    // The delay comes before the code is checked, so a refused command waits too. A setting above
    // 60000 ms is ignored rather than shortened.
    if (delay != 0 && delay <= kMaxPostAcqDelayMs) {
        Sleep(delay);
        LOG_LINE(Tag(), LOG_EVENT, "-SendPostAcquisitionCommand: Dly %u ms", delay);
    }
    // The check and the command both use the low byte, so code 0x102 is accepted as 2. The two
    // values are likewise cut to one byte.
    if ((code & 0xFF) > kMaxPostAcquisitionCode) {
        LOG_LINE(Tag(), LOG_ERROR, "-SendPostAcquisitionCommand: invalid Continue parameter");
        return Refuse(__LINE__);
    }
    return commands_.SendPostAcquisitionCommand(code & 0xFF, static_cast<uint8_t>(value1),
                                                static_cast<uint8_t>(value2));
}

// Sends no request to the device: it looks at the busy bit of the last polled status and, when
// clear, drops the software overload. The answer is therefore as old as that poll. The argument is
// logged but has no other effect.
int CHalvoDiagnostics::FreeTrack(int32_t value) {
    LOG_LINE(Tag(), LOG_CALL, "-FreeTrack(%d)", static_cast<int>(static_cast<uint8_t>(value)));
    if (owner_.StatusWord() & kStatusTrackBusy) {
        commands_.Owner().SetDeviceError(kDeviceErrorFreeTrack, __LINE__);
        LOG_LINE(Tag(), LOG_ERROR, "-Free Track failed");
        commands_.Owner().SendDeviceErrorTrap(kTrapFreeTrack, "Free Track failed");
        return 0;
    }
    owner_.ClearSoftwareOverload();
    return 1;
}

// Value and index are cut to 16 bits for the request, so 0x12345 goes out as 0x2345. The block's
// size is not checked here; the caller must supply what the command expects.
int CHalvoDiagnostics::GenericDiagCmd(uint32_t value, uint32_t index, uint8_t* block) {
    LOG_LINE(Tag(), LOG_CALL, "-Halvo DIAG: Sending GenericDiagCmd(0x%04x,%u,0x%08lx)", value & 0xFFFF, index,
             Hex(block));
    if (!block) {
        LOG_LINE(Tag(), LOG_ERROR, "-Halvo DIAG: Failed sending GenericDiagCmd(0x%04x,%u) due to wrong setting",
                 value & 0xFFFF, index);
        return Refuse(__LINE__);
    }
    if (commands_.GenericDiagCmd(static_cast<uint16_t>(value), static_cast<uint16_t>(index), block)) return 1;
    LOG_LINE(Tag(), LOG_ERROR, "-Halvo DIAG: Failed sending GenericDiagCmd(0x%04x,%u) due to USB", value & 0xFFFF,
             index);
    return 0;
}

// Packs nine bytes: the two fixed ones, the 32-bit word, the 16-bit half and the single byte, the
// wider values low byte first. A word of 0x11223344 fills bytes 2 to 5 with 44 33 22 11.
int CHalvoDiagnostics::SendUltrasoundCfgData() {
    const UltrasonicSettings u = owner_.Settings().ultrasonic;
    uint8_t record[9] = {kUltrasonicRecord[0], kUltrasonicRecord[1]};
    PutWord(&record[2], u.word);
    record[6] = static_cast<uint8_t>(u.half);
    record[7] = static_cast<uint8_t>(u.half >> 8);
    record[8] = u.byte;
    // The option is tested first, so with option 0 nothing is written and the call ends in the
    // same error, trap and result 0 as a failed write.
    if (u.option != 0 && commands_.FPGARs232Write(record, sizeof record)) return 1;
    commands_.Owner().SetDeviceError(kDeviceErrorUsbCommunication, __LINE__);
    commands_.Owner().SendUsbDriverErrorTrap(2, "SendUltrasoundCfgData", "SendUltrasoundCfgData");
    return 0;
}

}  // namespace halvo
