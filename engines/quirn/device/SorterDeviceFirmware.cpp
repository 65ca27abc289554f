// The device's firmware and FPGA versions, its flash data blocks, the update check at
// connection, the board reboot and the scanner's own log.
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/EventLogger.h"
#include "quirn/device/SorterDevice.h"
#include "platform/clock.h"
#include "quirn/protocol/FlashBlocks.h"
#include "quirn/protocol/Requests.h"
#include "quirn/protocol/StatusBits.h"
#include "transport/MutexHold.h"

namespace {

constexpr uint32_t kVersionTextBytes = 64;
constexpr uint32_t kBootLoader = 1;
constexpr uint32_t kFirmwareStatusWait = 0x02000811;
constexpr int kStatusOnPolls = 200;
constexpr int kStatusOffPolls = 500;
constexpr DWORD kStatusPollMs = 10;
constexpr uint32_t kLogLineBytes = 512;
constexpr uint32_t kMaxFirmwareLog = 1 << 20;

unsigned Hex(const void* pointer) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(pointer)); }

}  // namespace

int CSorterDevice::ReadFwVersion() {
    LOG_LINE(numericSerial_, LOG_CALL, "-ReadFwVersion()");
    uint32_t version = 0;
    char release[kVersionTextBytes + 1] = {};
    bool ok;
    {
        MutexHold command(commandMutex_);
        ok = VendorRequest(false, quirn::kFirmwareVersion, 1, 1, &version, 4);
        // Without its text the version still counts as read.
        if (ok && !VendorRequest(false, quirn::kFirmwareText, 0, 0, release, kVersionTextBytes)) release[0] = '\0';
    }
    if (!ok) {
        SetDeviceError(kDeviceErrorUsbCommunication, __LINE__);
        return 0;
    }
    firmwareVersion_ = version;
    char text[160];
    std::snprintf(text, sizeof text, "Rel. %02u.%02u.%02u (%u) : %s", version >> 16 & 0xFF, version >> 8 & 0xFF,
                  version & 0xFF, version >> 24, release);
    {
        std::lock_guard<std::mutex> lock(identityMutex_);
        firmwareVersionText_ = text;
    }
    if (version >> 24 == kBootLoader) LOG_LINE(numericSerial_, LOG_WARN, "-Boot firmware!");
    LOG_LINE(numericSerial_, LOG_MESS, "-Firmware %s (%x)", text, version);
    return 1;
}

int CSorterDevice::ReadFpgaVersion() {
    LOG_LINE(numericSerial_, LOG_CALL, "-ReadFpgaVersion()");
    uint32_t version = 0;
    bool ok;
    {
        MutexHold command(commandMutex_);
        ok = VendorRequest(false, quirn::kFpgaVersion, 1, 1, &version, 4);
    }
    if (!ok) {
        SetDeviceError(kDeviceErrorUsbCommunication, __LINE__);
        return 0;
    }
    fpgaVersion_ = version;
    char text[16];
    std::snprintf(text, sizeof text, "%02X.%02X", version >> 8 & 0xFF, version & 0xFF);
    LOG_LINE(numericSerial_, LOG_MESS, "-FPGA Rel. %s", text);
    std::lock_guard<std::mutex> lock(identityMutex_);
    fpgaVersionText_ = text;
    return 1;
}

// A boot loader is rebooted into the application firmware. Newer firmware, FPGA bitstreams and
// flash parameters come from the package library, whose query is not made by this engine: the
// scanner's flash is not read for it.
int CSorterDevice::CheckForUpgrades() {
    LOG_LINE(numericSerial_, LOG_CALL, "-CheckForUpgrades()");
    const uint32_t version = firmwareVersion_;
    int result = 0;
    if (version >> 24 == kBootLoader) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-CheckForUpgrades: Bootloader is running (Ver. 0x%08X)", version);
        LOG_LINE(numericSerial_, LOG_MESS, "-CheckForUpgrades: Reboot the board");
        RebootBoard();
        result = 1;
    } else {
        LOG_LINE(numericSerial_, LOG_MESS, "-CheckForUpgrades: Firmware is running correctly (Ver. 0x%08X)", version);
        if (!recognition_.Libraries().Get(COutsideLibraries::GetUpdatePackage))
            LOG_LINE(numericSerial_, LOG_WARN, "-CheckForUpgrades: CorvanUpd.dll not loaded");
    }
    LOG_LINE(numericSerial_, LOG_RETURN, "-CheckForUpgrades: Ret %u", result);
    return result;
}

int CSorterDevice::RebootBoard() {
    LOG_LINE(numericSerial_, LOG_CALL, "-RebootBoard");
    int result;
    {
        MutexHold command(commandMutex_);
        result = VendorRequest(true, quirn::kRebootBoard, 0, 0, nullptr, 0) ? 1 : 0;
    }
    if (!result) CommandFailed("ResetBoard");
    LOG_LINE(numericSerial_, LOG_RETURN, "-RebootBoard end (Ret %u, Attempts %u)", result, 0u);
    return result;
}

int CSorterDevice::TraceFwLogInfo() {
    LOG_LINE(numericSerial_, LOG_CALL, "-TraceFwLogInfo()");
    uint32_t size = 0;
    std::vector<char> log;
    bool ok;
    {
        MutexHold command(commandMutex_);
        MutexHold bulk(bulkDataMutex_);
        ok = VendorRequest(false, quirn::kFirmwareLog, 0, 0, &size, 4);
        if (ok) LOG_LINE(numericSerial_, LOG_MESS, "-DBG Size %u", size);
        // A size beyond any log the scanner keeps is not believed.
        if (ok && size > kMaxFirmwareLog) ok = false;
        if (ok && size > 0) {
            log.assign(size + 1, '\0');
            DWORD got = 0;
            ok = ReadBulk(kBulkInPipe, log.data(), size, 2000, &got) && got == size;
        }
    }
    if (!ok) {
        SetDeviceError(kDeviceErrorUsbCommunication, __LINE__);
        return 0;
    }
    for (uint32_t line = 0; line < size / kLogLineBytes; ++line) {
        char text[kLogLineBytes + 1];
        std::memcpy(text, log.data() + line * kLogLineBytes, kLogLineBytes);
        text[kLogLineBytes] = '\0';
        LOG_LINE(numericSerial_, LOG_MESS, "-DBG Ln%6d: %s", static_cast<int>(line), text);
    }
    return 1;
}

bool CSorterDevice::ReadFlashBlock(uint32_t kind, std::vector<uint8_t>& block) {
    if (kind >= quirn::kFlashBlockKinds) return false;
    block.assign(quirn::kFlashBlocks[kind].size, 0);
    return ReadNewDataFromFlash(block.data(), kind) != 0;
}

int CSorterDevice::ReadNewDataFromFlash(void* block, uint32_t kind) {
    LOG_LINE(numericSerial_, LOG_CALL, "-ReadNewDataFromFlash(0x%08x,%u)", Hex(block), kind);
    if (!block || kind >= quirn::kFlashBlockKinds) return 0;
    const quirn::FlashBlockRow& row = quirn::kFlashBlocks[kind];
    bool ok;
    {
        MutexHold command(commandMutex_);
        MutexHold bulk(bulkDataMutex_);
        ok = VendorRequest(true, row.readRequest, 0, 0, nullptr, 0);
        DWORD got = 0;
        if (ok) ok = ReadBulk(kBulkInPipe, block, row.size, 2000, &got) && got == row.size;
    }
    if (!ok) SetDeviceError(kDeviceErrorUsbCommunication, __LINE__);
    return ok ? 1 : 0;
}

int CSorterDevice::WriteNewDataToFlash(const void* block, uint32_t kind) {
    LOG_LINE(numericSerial_, LOG_CALL, "-WriteNewDataToFlash(0x%08x,%u)", Hex(block), kind);
    if (!block || kind >= quirn::kFlashBlockKinds) return 0;
    const quirn::FlashBlockRow& row = quirn::kFlashBlocks[kind];
    bool ok;
    {
        MutexHold command(commandMutex_);
        MutexHold bulk(bulkDataMutex_);
        ok = VendorRequest(true, row.writeRequest, 0, 0, nullptr, 0) && WriteBulk(kBulkOutPipe, block, row.size, 2000);
    }
    if (!ok) {
        SetDeviceError(kDeviceErrorUsbCommunication, __LINE__);
        return 0;
    }
    if (!row.statusWaitAfterWrite || firmwareVersion_ <= kFirmwareStatusWait) return 1;
    // The scanner shows the bit while it stores the block; the waits never fail the write.
    const auto waitFor = [this](bool on, int polls) {
        int attempt = 0;
        while (attempt < polls) {
            ++attempt;
            Sleep(kStatusPollMs);
            if (ReadSorterStatus(__LINE__) && ((status_.StatusWord() & quirn::kStatusFlashWriteDone) != 0) == on) return attempt;
        }
        return -attempt;
    };
    LOG_LINE(numericSerial_, LOG_MESS, "-WriteNewDataToFlash: Start of wait for status ON %08x", quirn::kStatusFlashWriteDone);
    const int onAttempts = waitFor(true, kStatusOnPolls);
    LOG_LINE(numericSerial_, LOG_MESS, "-WriteNewDataToFlash: End of wait for Status ON %08x (Attmpts %u,%u)",
             quirn::kStatusFlashWriteDone, static_cast<unsigned>(onAttempts < 0 ? -onAttempts : onAttempts), kStatusOnPolls);
    if (onAttempts > 0) {
        LOG_LINE(numericSerial_, LOG_MESS, "-WriteNewDataToFlash: Start of wait for status OFF %08x", quirn::kStatusFlashWriteDone);
        const int offAttempts = waitFor(false, kStatusOffPolls);
        LOG_LINE(numericSerial_, LOG_MESS, "-WriteNewDataToFlash: End of wait for status OFF %08x (Attmpts %u,%u)",
                 quirn::kStatusFlashWriteDone, static_cast<unsigned>(offAttempts < 0 ? -offAttempts : offAttempts),
                 kStatusOffPolls);
    }
    return 1;
}
