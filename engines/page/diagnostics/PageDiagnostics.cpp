// The page scanner's service operations: what each sends, its record layouts and its checks.
#include "page/diagnostics/PageDiagnostics.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "common/EventLogger.h"
#include "device/ErrorCodes.h"
#include "flash/FlashWords.h"
#include "halvo/protocol/Requests.h"
#include "page/protocol/PageFlash.h"
#include "platform/clock.h"
#include "platform/clocked_sync.h"
#include "page/family/EngineRow.h"
#include "platform/folders.h"

namespace page {

namespace {

// Carries out service requests on the scanner: motor tests and statistics, control tables, the CIS
// test, flash reloads and usage counters. Requests go through commands_, with word records packed
// low byte first, and a zero return reports a refused or failed call. SaveMotorHistory builds on
// GetMotorStats, while the historical and manufacturing overrides supply counts and offsets for
// the Halvo base class. The engine row and the firmware version decide how many rows, items and
// motor tables exist.
constexpr uint32_t kMotorStatsBytes = 22;
// Five 32-bit values and one 16-bit drive word, which take 5 * 4 + 2 = 22 bytes in the reply.
constexpr uint32_t kMotorStatsValues = 6;
constexpr uint32_t kDriveFullScale = 3300;  // the drive word at 100 %
// Drive-word steps per percent: 100 * 33 gives the full scale of 3300.
constexpr uint32_t kPwmScale = 33;
// Percentage used when an enabled test names no PWM.
constexpr uint32_t kStartPwm = 30;
constexpr uint32_t kMaxPwm = 100;
constexpr uint32_t kMaxMotorSpeed = 800;
constexpr uint32_t kMotorRecordWords = 8;
constexpr uint32_t kProfileWords = 7;
// 65536 values of 32 bits, so a history buffer takes 262144 bytes.
constexpr uint32_t kMotorHistoryValues = 0x10000;
constexpr uint32_t kMotorHistoryKind = 3;
constexpr uint32_t kMaxMotorTables = 4;
constexpr DWORD kReloadSettleMs = 25;
constexpr uint32_t kFirstHighItem = 21;  // the word at byte 100
constexpr uint32_t kHighItemsOffset = 100;
constexpr uint32_t kAdfItem = 27;
constexpr uint32_t kAdfOffset = 192;

// The 64 bytes of a table of 16 words.
std::array<uint8_t, halvo::kMotorTableBytes> TableBytes(const uint32_t* words) {
    std::array<uint8_t, halvo::kMotorTableBytes> bytes{};
    // Reads a full table from words, so callers check the pointer and the length first.
    for (uint32_t i = 0; i < halvo::kMotorTableWords; ++i) flash::WriteLe32(&bytes[4 * i], words[i]);
    return bytes;
}

}  // namespace

// The packed version numbers compare as plain integers: 0x02010000 gives 3 tables, 0x02010001
// gives 4.
uint32_t MotorTables(uint32_t version) { return version < kFeederTableFirmware ? 3 : kMaxMotorTables; }

// Resetting a disabled side keeps its old resolution from raising the result: an enabled front at
// 200 with a disabled rear at 600 gives 300, and the caller finds the rear changed to 100.
uint32_t GetAcquisitionDpi(SideResolution& front, SideResolution& rear) {
    for (SideResolution* side : {&front, &rear})
        if (side->enabled == 0) side->resolution = 100;
    return front.resolution > 300 || rear.resolution > 300 ? 600 : 300;
}

// Builds an eight-word record: seven words from the caller's profile, or six from the arguments
// and the owner's motor settings with the seventh left zero, then the timeout flag. The drive
// value travels beside the record.
int CPageDiagnostics::TestMotor(uint32_t motor, uint32_t enable, uint32_t forward, uint32_t packed,
                                const uint16_t* profile) {
    // For example, 0x01900132 unpacks to PWM 50, control 1, timeout 0 and speed 400.
    uint32_t pwm = packed & 0xFF;
    uint32_t control = packed >> 8 & 1;
    const uint32_t timeout = packed >> 9 & 1;
    uint32_t speed = packed >> 16;
    LOG_LINE(Tag(), LOG_CALL, "-TestMotor(%u, En %u, Fwd %u, Pwm %u, Spd %u, Ctrl %u, To %u, Data 0x%p )", motor,
             enable, forward, pwm, speed, control, timeout, static_cast<const void*>(profile));
    // With enable at 0 the PWM goes out unscaled and the speed is not limited.
    uint32_t value = pwm;
    if (enable) {
        // The control flag must be settled before pwm gets its default; in the opposite order a
        // zero PWM would no longer force control to 1.
        control = pwm != 0 ? control : 1;
        if (pwm == 0) pwm = kStartPwm;
        // A PWM of 50 becomes 1650; 150 is first limited to 100 and becomes 3300.
        value = std::clamp<uint32_t>(pwm, 1, kMaxPwm) * kPwmScale;
        speed = std::min(speed, kMaxMotorSpeed);
    }
    const halvo::MotorControlValues motorValues = owner_.Settings().motor;
    uint16_t record[kMotorRecordWords] = {};
    if (profile) {
        // The profile must hold seven words. They replace the control flag and speed from packed,
        // while its PWM and timeout still take effect.
        std::copy_n(profile, kProfileWords, record);
    } else {
        const auto& gains = motorValues.table1Gains;
        // A speed of 0 falls back to the p1FullSpeed setting.
        const uint32_t words[] = {control, speed ? speed : motorValues.p1FullSpeed, gains[0], gains[1], gains[2],
                                  gains[3]};
        for (size_t i = 0; i < std::size(words); ++i) record[i] = static_cast<uint16_t>(words[i]);
    }
    // Written after both branches, so the timeout flag applies to a caller's profile as well.
    record[kMotorRecordWords - 1] = static_cast<uint16_t>(timeout);
    uint8_t bytes[2 * kMotorRecordWords];
    for (uint32_t i = 0; i < kMotorRecordWords; ++i) {
        bytes[2 * i] = static_cast<uint8_t>(record[i]);
        bytes[2 * i + 1] = static_cast<uint8_t>(record[i] >> 8);
    }
    return commands_.TestMotor(enable, static_cast<uint16_t>(value), forward ? 1 : 0, bytes);
}

// The history is read only if the caller has room for all 65536 values and values[1] is not zero;
// otherwise *historyCount stays as it was and the call can still succeed.
int CPageDiagnostics::GetMotorStats(uint32_t* values, uint32_t count, uint32_t* history, uint32_t* historyCount) {
    LOG_LINE(Tag(), LOG_CALL, "-GetMotorStats(%p)", static_cast<void*>(values));
    if (!values || count < kMotorStatsValues) return Refuse(__LINE__);
    uint8_t stats[kMotorStatsBytes];
    int result = commands_.GetMotorStats(stats);
    if (result) {
        for (uint32_t i = 0; i < 5; ++i) values[i] = flash::ReadLe32(&stats[4 * i]);
        // Converts the drive word to a whole percentage, rounded down: 1650 * 100 / 3300 = 50.
        values[5] = static_cast<uint32_t>(stats[20] | stats[21] << 8) * 100 / kDriveFullScale;
        if (history && historyCount && *historyCount >= kMotorHistoryValues && values[1] != 0) {
            const bool read =
                commands_.ReadAcquiredData(kMotorHistoryKind, 0, history, kMotorHistoryValues * 4, nullptr, 0) != 0;
            *historyCount = read ? kMotorHistoryValues : 0;
            // A failed history read makes the whole call return 0, although the six values are
            // already filled in.
            result = read ? 1 : 0;
        }
    }
    TraceFwLogInfo();
    return result;
}

// Writes one tab-separated pair per line for the document, if the settings ask for it. The caller
// gets no word of a failure, since every early exit is a plain return.
void CPageDiagnostics::SaveMotorHistory(uint32_t documentId) {
    const halvo::DiagnosticsSettings settings = owner_.Settings();
    if (!settings.saveEncoderHistory) return;
    LOG_LINE(Tag(), LOG_EVENT, "-SaveMotorHistory(%u)", documentId);
    std::vector<uint32_t> history(kMotorHistoryValues);
    uint32_t values[kMotorStatsValues] = {};
    uint32_t size = kMotorHistoryValues;
    // A zero values[1] needs its own test, because GetMotorStats then succeeds without filling the
    // history.
    if (!GetMotorStats(values, kMotorStatsValues, history.data(), &size) || values[1] == 0) return;
    char name[32];
    std::snprintf(name, sizeof name, "EncoderHistory%06u.txt", documentId);
    // Without a folder in the settings the bare name is used, which places the file in the current
    // directory.
    const std::string path = settings.historyFolder.empty() ? name : platform::JoinPath(settings.historyFolder, name);
    FILE* file = std::fopen(path.c_str(), "w+");
    if (!file) return;
    // values[1] counts pairs, and each pair takes two history values, so the limit here is in
    // pairs too.
    const uint32_t pairs = std::min(values[1], halvo::kMotorHistoryPairs);
    for (uint32_t i = 0; i < pairs; ++i) std::fprintf(file, "%u\t%u\n", history[2 * i], history[2 * i + 1]);
    std::fclose(file);
}

// Wants exactly one table of words, where the indexed sending call also accepts more. The reply
// bytes go straight into the buffer.
int CPageDiagnostics::ReadMotorControlParams(uint32_t block, void* buffer, uint32_t words) {
    LOG_LINE(Tag(), LOG_CALL, "-ReadMotorControlParams(%u,%p,%u)", block, buffer, words);
    if (block >= Tables() || !buffer || words != halvo::kMotorTableWords) return 0;
    return commands_.ReadMotorControlParams(block, static_cast<uint8_t*>(buffer));
}

int CPageDiagnostics::SendMotorControlParams(const uint32_t* blocks, uint32_t bytes, int persist) {
    LOG_LINE(Tag(), LOG_CALL, "-SendMotorControlParams(%p,%u,%u)", static_cast<const void*>(blocks), bytes,
             static_cast<unsigned>(persist));
    const uint32_t tables = Tables();
    // The length is in bytes here, unlike the word count of the indexed call: three tables need
    // 192 and four need 256.
    if (!blocks || bytes < tables * halvo::kMotorTableBytes) return Refuse(__LINE__);
    // Stops at the first failure, so the tables before it have already been sent when 0 is
    // returned.
    for (uint32_t t = 0; t < tables; ++t)
        if (!commands_.SendMotorControlParams(t, persist ? 1 : 0,
                                              TableBytes(blocks + t * halvo::kMotorTableWords).data()))
            return 0;
    return 1;
}

int CPageDiagnostics::SendMotorControlParamsIndex(uint32_t block, const uint32_t* data, uint32_t words, int persist) {
    LOG_LINE(Tag(), LOG_CALL, "-SendMotorControlParamsIndex(%u,%p,%u,%u)", block, static_cast<const void*>(data), words,
             static_cast<unsigned>(persist));
    if (block >= Tables() || !data || words < halvo::kMotorTableWords) return Refuse(__LINE__);
    return commands_.SendMotorControlParams(block, persist ? 1 : 0, TableBytes(data).data());
}

int CPageDiagnostics::CisTest(const uint16_t* record, uint32_t length) {
    LOG_LINE(Tag(), LOG_CALL, "-CisTest(0x%p,%u)", static_cast<const void*>(record), length);
    if (!record || length == 0) return Refuse(__LINE__);
    // The record has 28 bytes: a longer length sends no more of the caller's memory.
    const uint32_t sent = std::min(length, kCisRecordBytes);
    // Words past the given length stay zero, so the trace below can print all fourteen.
    uint16_t w[kCisRecordBytes / 2] = {};
    std::copy_n(record, (sent + 1) / 2, w);
    LOG_LINE(Tag(), LOG_MESS,
             "-Cis Params: Flags %04X Lights %u, %u, %u, %u AFE %04X Lines %u Timing %u, Color %u, Grange %u, "
             "Calibration %u, DPI %u, EAFE Offset %u (0x%02x) PGA %u (0x%03x)",
             w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11], w[12], w[12], w[13], w[13]);
    // The full record is laid out low byte first, but the request is given only the length in
    // sent.
    uint8_t bytes[kCisRecordBytes];
    for (uint32_t i = 0; i < kCisRecordBytes / 2; ++i) {
        bytes[2 * i] = static_cast<uint8_t>(w[i]);
        bytes[2 * i + 1] = static_cast<uint8_t>(w[i] >> 8);
    }
    if (!commands_.CisTest(bytes, sent)) return 0;
    TraceFwLogInfo();
    return 1;
}

int CPageDiagnostics::SendPostAcquisitionCommand(uint32_t code, uint32_t value1, uint32_t value2) {
    LOG_LINE(Tag(), LOG_CALL, "-SendPostAcquisitionCommand(%u,%u,%u)", code, value1, value2);
    if (code > kMaxPostAcquisitionCode) {
        LOG_LINE(Tag(), LOG_ERROR, "-SendPostAcquisitionCommand: invalid Continue parameter");
        return Refuse(__LINE__);
    }
    // Both values are cut to their low byte, so 0x101 goes out as 1.
    return commands_.SendPostAcquisitionCommand(code, static_cast<uint8_t>(value1), static_cast<uint8_t>(value2));
}

// maxRecordIndex is itself a valid item, hence the added one.
uint32_t CPageDiagnostics::ManufacturingItems() const { return Row().maxRecordIndex + 1; }

// Item 21 lies at byte 100 and item 26 at 100 + 4 * 5 = 120. Item 27 would come out at 124 by that
// rule, so it must be tested first to reach byte 192. Lower items keep the base class's offsets.
uint32_t CPageDiagnostics::ManufacturingOffset(uint32_t item) const {
    if (item == kAdfItem) return kAdfOffset;
    if (item >= kFirstHighItem) return kHighItemsOffset + 4 * (item - kFirstHighItem);
    return CHalvoDiagnostics::ManufacturingOffset(item);
}

int CPageDiagnostics::SendReloadFlashParams(uint16_t value, uint16_t index) {
    LOG_LINE(Tag(), LOG_CALL, "-SendReloadFlashParams(0x%08x, %u)", value, index);
    // Held over both waits and the reload, so that no other command under this mutex comes between
    // them.
    std::lock_guard<platform::RecursiveMutex> command(commands_.Owner().CommandMutex());
    if (!commands_.FlashWaitForStatus(0, kFlashStatusPollMs)) return 0;
    TraceFwLogInfo();
    if (!commands_.ReloadFlashParamsRequest(value, index)) return 0;
    Sleep(kReloadSettleMs);
    if (!commands_.FlashWaitForStatus(0, kFlashStatusPollMs)) return 0;
    TraceFwLogInfo();
    return 1;
}

// Rows up to 32 lie one word before their number and later rows at their number: row 32 is at byte
// 124 and row 33 at 132, which leaves the word at byte 128 without a row. Rows count from 1 here.
uint32_t CPageDiagnostics::HistoricalOffset(uint32_t row) const { return row <= 32 ? 4 * (row - 1) : 4 * row; }

uint32_t CPageDiagnostics::HistoricalRows() const { return Row().historicalRows; }

int CPageDiagnostics::GetHistoricalDataMap(uint32_t* table, uint32_t bytes) {
    const uint32_t rows = Row().historicalRows;
    // Compares whole words, so a trailing part of a word does not count as room for a row.
    if (!table || bytes / 4 < rows) return 0;
    // The mapping of HistoricalOffset in words instead of bytes, with row 0 set to 0: row 32 gives
    // 31, row 33 gives 33. The two must change together.
    for (uint32_t row = 0; row < rows; ++row) table[row] = row == 0 ? 0 : row <= 32 ? row - 1 : row;
    return 1;
}

// Gathers the summary from single historical rows; slots not assigned below keep the zero from the
// fill.
int CPageDiagnostics::InitializeHistoricalDataSet(uint32_t set[halvo::kHistoricalSetValues]) {
    LOG_LINE(Tag(), LOG_CALL, "-InitializeHistoricalDataSet(0x%p)", static_cast<void*>(set));
    if (!set) return Refuse(__LINE__);
    std::fill_n(set, halvo::kHistoricalSetValues, 0u);
    // A row that cannot be read counts as 0 and the call still returns 1, so a zero does not prove
    // an empty counter.
    const auto row = [this](uint32_t r) {
        uint32_t value = 0;
        return GetHistoricalData(r, &value, sizeof value) ? value : 0u;
    };
    set[0] = row(4);
    // By HistoricalOffset these rows are bytes 4, 8 and 144, which TraceRomData prints as docs,
    // cards and pages. With 120, 30 and 50 the total in set[1] is 200.
    const uint32_t docs = row(2), cards = row(3), pages = row(36);
    set[1] = docs + cards + pages;
    set[2] = docs;
    set[3] = cards;
    set[4] = pages;
    set[7] = row(8);
    set[8] = row(8);
    set[9] = row(6);
    set[10] = row(9);
    set[11] = row(10);
    set[12] = row(15);
    set[13] = row(16);
    set[14] = row(17);
    return 1;
}

// Reads the record as one block and prints it by byte offset, not by row number, so a change of
// layout must be made here as well as in HistoricalOffset. If the read fails, only the heading is
// logged.
void CPageDiagnostics::TraceRomData() {
    LOG_LINE(Tag(), LOG_MESS, "-ROM DATA");
    uint8_t r[halvo::kHistoricalBlockBytes];
    if (!FlashReadHistoricalData(r, sizeof r)) return;
    const auto w = [&r](uint32_t offset) { return flash::ReadLe32(&r[offset]); };
    // The feeder's jams only where the scanner has the automatic document feeder.
    char adfJams[48] = "";
    if (Row().adf) std::snprintf(adfJams, sizeof adfJams, "\t\tAdf Jams               = %9u", w(156));
    LOG_LINE(Tag(), LOG_EVENT,
             "-HISTORICAL DATA\nProcessed Docs         = %9u\t\tProcessed Pages        = %9u\t\t"
             "Processed Cards        = %9u\nProcessing Time LO     = %9u\t\tProcessing Time HI     = %9u\n"
             "Paper Jams             = %9u\t\tCard Jams              = %9u\t\tPage Jams              = %9u%s\n"
             "CIS Acquisitions       = %9u\t\tFranked Docs           = %9u\n"
             "Franking Counter       = %9u\t\tPrinted Documents      = %9u\n"
             "Ink-jet Drops          = %9u\t\tPocketed Docs          = %9u\n"
             "Returned Docs          = %9u\t\tFirst Passes           = %9u\n"
             "Second Passes          = %9u\t\tThird Passes           = %9u\nFlips                  = %9u\n\n"
             "JAM P1 FN0   = %9u\t\tJAM P1 RN0   = %9u\nJAM P1 FN1   = %9u\t\tJAM P1 RN1   = %9u\n"
             "JAM P2 RN0   = %9u\t\tJAM P2 FN0   = %9u\nJAM P2 RN1   = %9u\t\tJAM P2 FN1   = %9u\n"
             "JAM P3 RN0   = %9u\t\tJAM P3 RN1   = %9u\nJAM P1 CC    = %9u\t\tJAM P2 CC0   = %9u\n"
             "JAM P2 CC1   = %9u\t\tSkewed Docs  = %9u\n\n"
             "ROM index    = %9u\t\tData index   = %9u\nChecksum     = H%08x\n",
             w(4), w(144), w(8), w(12), w(16), w(20), w(24), w(152), adfJams, w(28), w(32), w(36), w(40), w(44), w(48),
             w(52), w(56), w(60), w(64), w(148), w(68), w(72), w(76), w(80), w(84), w(88), w(92), w(96), w(100), w(104),
             w(108), w(112), w(116), w(132), w(2100), w(2104), w(2108));
}

// OperationsFlags folds the document and the three values into the one word that is sent.
int CPageDiagnostics::SendOperationsFlags(const OperationsDocument* document, uint32_t a, uint32_t b, uint32_t c) {
    LOG_LINE(Tag(), LOG_CALL, "-SendOperationsFlags(%p,%u,%u,%u)", static_cast<const void*>(document), a, b, c);
    return commands_.SendOperationsFlagsWord(OperationsFlags(document, a, b, c), 0);
}

}  // namespace page
