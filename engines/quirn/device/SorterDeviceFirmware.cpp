// The device's firmware and FPGA versions and the update check at connection.
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/EventLogger.h"
#include "quirn/device/SorterDevice.h"
#include "quirn/protocol/FlashBlocks.h"
#include "quirn/protocol/Requests.h"
#include "transport/MutexHold.h"

namespace {

constexpr uint32_t kVersionTextBytes = 64;
constexpr uint32_t kBootLoader = 1;

}  // namespace

int CSorterDevice::ReadFwVersion() {
    LOG_LINE(numericSerial_, LOG_CALL, "-ReadFwVersion()");
    uint32_t version = 0;
    // One byte longer than the text that is asked for and zeroed, so a reply that fills all 64
    // bytes still ends in a zero for the formatting below.
    char release[kVersionTextBytes + 1] = {};
    bool ok;
    {
        // One hold covers both requests, so no other command that takes this mutex can come
        // between the version and its text.
        MutexHold command(commandMutex_);
        ok = VendorRequest(false, quirn::kFirmwareVersion, 1, 1, &version, 4);
        // Without its text the version still counts as read.
        if (ok && !VendorRequest(false, quirn::kFirmwareText, 0, 0, release, kVersionTextBytes)) release[0] = '\0';
    }
    if (!ok) {
        SetDeviceError(kDeviceErrorUsbCommunication, __LINE__);
        return 0;
    }
    // Stored only after a good read; a failure keeps the earlier version. FeedDocument and the
    // mode checks compare against this number.
    firmwareVersion_ = version;
    char text[160];
    // The highest byte goes into the brackets: 0x02010200 gives Rel. 01.02.00 (2), followed by the
    // release text.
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
    if (!VendorCommand(false, quirn::kFpgaVersion, 1, 1, &version, 4)) return 0;
    fpgaVersion_ = version;
    char text[16];
    // Printed in hexadecimal, unlike the firmware version: 0x0123 gives 01.23, and bits above the
    // low 16 are not shown.
    std::snprintf(text, sizeof text, "%02X.%02X", version >> 8 & 0xFF, version & 0xFF);
    LOG_LINE(numericSerial_, LOG_MESS, "-FPGA Rel. %s", text);
    std::lock_guard<std::mutex> lock(identityMutex_);
    fpgaVersionText_ = text;
    return 1;
}

// The package library's query, with what the connection read of the scanner.
int CSorterDevice::CheckForUpgrades() {
    // Filled from stored values without asking the scanner, so ReadFwVersion and ReadFpgaVersion
    // have to run first.
    UpgradeQuery query;
    query.fpgaVersion = fpgaVersion_;
    query.versionText = FirmwareVersionText();
    query.boardText = serviceData_->BoardText();
    const BoardInformation board = serviceData_->Board();
    // The second flag wins: if both are 1 the variant is 2, with just the first it is 1, otherwise
    // 0.
    query.imageSetVariant = board.variantFlags[1] == 1 ? 2 : board.variantFlags[0] == 1 ? 1 : 0;
    const AcquisitionState acquisition = Acquisition();
    query.frontCisType = acquisition.sensorType[0];
    query.rearCisType = acquisition.sensorType[1];
    return firmware_.CheckForUpgrades(
        query, reinterpret_cast<GetUpdatePackageFn>(recognition_.Libraries().Get(COutsideLibraries::GetUpdatePackage)));
}
