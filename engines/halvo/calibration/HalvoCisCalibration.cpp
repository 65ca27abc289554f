// The Halvo CIS values, mini calibration, AFE offset bisection and compensation tables.
#include "halvo/calibration/HalvoCisCalibration.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>

#include "common/EventLogger.h"
#include "device/ErrorCodes.h"
#include "device/LogPointer.h"
#include "flash/FlashWords.h"
#include "halvo/calibration/DarkOffsetSearch.h"
#include "halvo/protocol/Requests.h"
#include "platform/clock.h"

namespace halvo {

namespace {

constexpr uint16_t kDarkFlags = 0x45;
constexpr uint16_t kFinalFlags = 0x19;
constexpr uint16_t kFinalLines = 0xFFFF;
constexpr uint16_t kAfeE = 0x80;
constexpr int kFirstOffset = 7;
constexpr int kHighestOffset = 15;
constexpr DWORD kDarkSettleMs = 100;
constexpr int32_t kTrapOffsetCalibration = 24;

uint16_t Word(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

}  // namespace

int CHalvoCisCalibration::MiniUploadCISValues(CisValues* record, int reportErrors, uint16_t mode) {
    const uint32_t length =
        owner_.CisRecordBytes() == kExtendedCisRecordBytes ? kExtendedCisRecordBytes : kCisRecordBytes;
    const bool extended = length == kExtendedCisRecordBytes;
    if (extended) LOG_LINE(Tag(), LOG_CALL, "-MiniUploadCISValues(0x%08lx,%u,%u)", Hex(record), reportErrors, mode);
    else LOG_LINE(Tag(), LOG_CALL, "-MiniUploadCISValues(0x%08lx,%u)", Hex(record), reportErrors);
    if (!record) {
        commands_.Owner().SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    bool ok = false;
    {
        std::lock_guard<platform::RecursiveMutex> command(commands_.Owner().CommandMutex());
        for (uint32_t read = 0; read < kMaxCisReads; ++read) {
            uint8_t bytes[kExtendedCisRecordBytes] = {};
            if (!commands_.ReadCisValues(bytes, length, mode)) break;
            record->running = Word(bytes);
            for (int i = 0; i < 4; ++i) record->leds[i] = Word(bytes + 2 + 2 * i);
            record->afe = Word(bytes + 10);
            record->shading = Word(bytes + 12);
            record->gainRange = Word(bytes + 14);
            record->error = Word(bytes + 16);
            record->eafeDac = Word(bytes + 18);
            record->pga = Word(bytes + 20);
            if (record->error != 0 && reportErrors)
                LOG_LINE(Tag(), LOG_ERROR, "-CIS Calib error %x Gain Range = %x", record->error, record->gainRange);
            if (record->running == 0) {
                ok = true;
                break;
            }
        }
    }
    if (!ok) {
        if (record->running != 0)
            LOG_LINE(Tag(), LOG_ERROR, "-MiniUploadCISValues: calibration still running after %u reads", kMaxCisReads);
        commands_.Owner().SetDeviceError(kDeviceErrorUsbCommunication, __LINE__);
        return 0;
    }
    if (extended)
        LOG_LINE(Tag(), LOG_MESS,
                 "-CIS Values:\nRunning %u\nR %4u, G %4u, B %4u, Ir %4u\nAfe Ch %02X, Shading %u, Gain Range "
                 "%04X\nErr %u\nEAFE DAC %u, PGA %u\n",
                 record->running, record->leds[0], record->leds[1], record->leds[2], record->leds[3], record->afe,
                 record->shading, record->gainRange, record->error, record->eafeDac, record->pga);
    else
        LOG_LINE(Tag(), LOG_MESS,
                 "-CIS Values:\nRunning %u\nR %4u, G %4u, B %4u, Ir %4u\nAfe Ch %02X, Shading %u,\nGain Range "
                 "%04X\nErr %u",
                 record->running, record->leds[0], record->leds[1], record->leds[2], record->leds[3], record->afe,
                 record->shading, record->gainRange, record->error);
    return 1;
}

int CHalvoCisCalibration::MiniCISCalibration(uint32_t mode) {
    const uint16_t target = owner_.VpTarget();
    LOG_LINE(Tag(), LOG_CALL, "-MiniCISCalibration(%u)", mode);
    LOG_LINE(Tag(), LOG_CALL, "-MiniCISCalibration - Vp Target %u", target);
    std::lock_guard<platform::RecursiveMutex> command(commands_.Owner().CommandMutex());
    CisValues values;
    if (!commands_.StartMiniCisCalibration(mode ? 1 : 0, target) || !MiniUploadCISValues(&values, 1)) {
        commands_.Owner().SetDeviceError(kDeviceErrorUsbCommunication, __LINE__);
        return 0;
    }
    return values.error == 0 ? 1 : 0;
}

int CHalvoCisCalibration::SendCisBlock(uint16_t flags, const uint16_t leds[4], uint16_t afe, uint16_t lines) {
    const uint16_t words[8] = {flags, leds[0], leds[1], leds[2], leds[3], afe, lines, 0};
    uint8_t block[16];
    for (int i = 0; i < 8; ++i) block[2 * i] = static_cast<uint8_t>(words[i]), block[2 * i + 1] = words[i] >> 8;
    return commands_.CisTest(block);
}

bool CHalvoCisCalibration::GetDarkLineStats(const uint8_t* image, uint32_t size, uint32_t samples, uint32_t threshold,
                                            DarkLineStats& stats) {
    stats = DarkLineStats{};
    if (!image || samples == 0 || size < samples) return false;
    const uint32_t lines = size / samples;
    uint64_t sum = 0;
    for (uint32_t line = 0; line < lines; ++line) {
        const uint8_t* row = image + static_cast<size_t>(line) * samples;
        uint32_t total = 0;
        for (uint32_t x = 0; x < samples; ++x) total += row[x];
        const uint32_t mean = total / samples;
        if (mean <= threshold) ++stats.count;
        if (mean > stats.maximum) stats.maximum = mean;
        if (mean < stats.minimum) stats.minimum = mean;
        sum += mean;
    }
    stats.average = static_cast<uint32_t>(sum / lines);
    return true;
}

int CHalvoCisCalibration::ImageOffsetCalibration(int offsets[2], bool front, bool rear) {
    CisValues start;
    if (!MiniUploadCISValues(&start, 0)) {
        LOG_LINE(Tag(), LOG_ERROR, "--IMG Offset - Current data read failed");
        return 0;
    }
    LOG_LINE(
        Tag(), LOG_MESS,
        "--IMG Offset - Manufacturing data : Rf %u, R %u, G %u, B %u, IR %u, Afe (E %u, PGA %u, OFST %u), Sh %02x, "
        "GR %02x, Err %u",
        start.running, start.leds[0], start.leds[1], start.leds[2], start.leds[3], start.afe >> 7 & 1,
        start.afe >> 4 & 7, start.afe & 15, start.shading, start.gainRange, start.error);
    const uint16_t e = start.afe & kAfeE, pga = start.afe & 0x70;
    std::vector<uint8_t> image(kImageBytes);
    uint32_t frontDpi = 0, rearDpi = 0;
    owner_.Resolutions(frontDpi, rearDpi);
    const uint32_t dpi = owner_.CalibrationResolution();
    bool failed = !commands_.SendHWAcquisitionDPI2(dpi, dpi, dpi, dpi);
    bool done[2] = {false, false};
    int offset = start.afe & 15;
    const uint16_t dark[4] = {};
    const bool wanted[2] = {front, rear};
    for (uint32_t side = 0; side < 2 && !failed; ++side) {
        if (!wanted[side]) {
            LOG_LINE(Tag(), LOG_MESS, "--IMG Offset - Side %d not requested", side);
            continue;
        }
        const auto measure = [&](int trial) -> std::optional<uint32_t> {
            uint32_t received = 0;
            DarkLineStats stats;
            if (!SendCisBlock(kDarkFlags, dark, static_cast<uint16_t>(e | trial), kDarkLines) ||
                (Sleep(kDarkSettleMs),
                 !commands_.ReadAcquiredData(side + 1, 0, image.data(), kImageBytes, &received, 0)) ||
                !GetDarkLineStats(image.data(), received, kDarkLines, kDarkThreshold, stats)) {
                LOG_LINE(Tag(), LOG_ERROR, "--IMG Offset - [%d]: acquisition failed", side);
                return std::nullopt;
            }
            LOG_LINE(Tag(), LOG_MESS,
                     "--IMG Offset - Dark[%d] Offset=%02d ClippedDarkPixels(%03u)=%04u (Min %03u, Avg %03u, Max %03u)",
                     side, trial, kDarkThreshold, stats.count, stats.minimum, stats.average, stats.maximum);
            return stats.count;
        };
        const std::optional<DarkOffsetResult> found = SearchDarkOffset(kHighestOffset, kFirstOffset, measure);
        if (!found) {
            failed = true;
            break;
        }
        offset = found->offset;
        offsets[side] = offset;
        done[side] = true;
        LOG_LINE(Tag(), LOG_MESS, "--IMG Offset - [%d]: Calibration done at Off=%d (Limits: %d, %d)", side, offset,
                 found->lowCount, found->highCount);
    }
    const uint16_t afe = done[0] || done[1] ? static_cast<uint16_t>(e | pga | offset) : start.afe;
    commands_.SendHWAcquisitionDPI2(frontDpi, frontDpi, rearDpi, rearDpi);
    SendCisBlock(kFinalFlags, start.leds, afe, kFinalLines);
    return rear ? done[1] : front ? done[0] : 0;
}

int CHalvoCisCalibration::RunOffsetCalibration() {
    const auto started = std::chrono::steady_clock::now();
    int offsets[2] = {offsets_[0], offsets_[1]};
    const int result = ImageOffsetCalibration(offsets, true, false);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    LOG_LINE(Tag(), LOG_MESS, "-Offset calibration result : Ret %d, ADC %d (%.1f ms)", result, offsets[0], ms);
    calibrated_ = false;
    if (result) {
        offsets_[0] = offsets[0];
        offsets_[1] = offsets[1];
        calibrated_ = true;
    } else {
        char text[96];
        std::snprintf(text, sizeof text, "Offset calibration result : Ret %d, ADC %d (%.1f ms)", result, offsets[0],
                      ms);
        commands_.Owner().SendDeviceErrorTrap(kTrapOffsetCalibration, text);
    }
    return result;
}

int CHalvoCisCalibration::SendCompensationTables(uint8_t* tables, uint8_t command, uint8_t block) {
    if (owner_.DeviceVariant() == 0) {
        LOG_LINE(Tag(), LOG_CALL, "-SendCompensationTables(0x%08lx,%u,%u)", Hex(tables), command, block);
        if (command & kTablesReadBackBit) return commands_.ReadCompensationTables(tables, kCompensationTablesBytes);
        return commands_.WriteCompensationTables(command & kTablesValueBit ? 1 : 0, tables, kCompensationTablesBytes);
    }
    if (command == 0) return commands_.ReadCompensationTables(tables, kVariantCompensationTablesBytes);
    if (command != kTablesWriteCommand) return 0;
    if (block == 0) return commands_.WriteCompensationTables(0, tables, kVariantCompensationTablesBytes);
    if (block == kTablesRequestOnlyBlock) return commands_.WriteCompensationTables(kTablesRequestOnlyBlock, nullptr, 0);
    commands_.WriteCompensationTables(block, nullptr, 0);
    return 0;
}

}  // namespace halvo
