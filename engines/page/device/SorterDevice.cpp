// The page-scanner device object over the Halvo branch's device.
#include "page/device/SorterDevice.h"

#include "common/EventLogger.h"
#include "device/ErrorCodes.h"
#include "halvo/protocol/HalvoCommands.h"
#include "page/family/EngineRow.h"
#include "platform/clock.h"
#include "page/protocol/PageStatusBits.h"

namespace page {

const halvo::BranchDeviceTraits& DeviceTraits() {
    // Made on first use, after the engine's row.
    static const halvo::BranchDeviceTraits traits{
        .family = &Row().family,
        .threadFamily = Row().threadFamily,
        .reportLabel = Row().versionLabel,
        .rotationReserveBytes = CSorterDevice::kRotationReserveBytes,
        .startUpResolution = CSorterDevice::kDefaultResolution,
        .firmwareGateAlways = true,
        .overrideOption = 1,
        .statusBytes = kStatusBytes,
        .deviceFolderCode = Row().dataFolderFamily,
        .makeDiagnostics = [](CHalvoCommands& commands,
                              halvo::DiagnosticsOwner& owner) -> std::unique_ptr<halvo::CHalvoDiagnostics> {
            return std::make_unique<CPageDiagnostics>(commands, owner);
        },
        // Every page scanner has the whole flash of 2,048 pages, and reloads nothing after
        // a programming.
        .flashVariants = false,
        .reloadAfterFlashWrite = false,
        .reportedPhotocells = Row().reportedPhotocells,
    };
    return traits;
}

CSorterDevice::CSorterDevice(const char* serialNumber, const EngineServices& services)
    : halvo::CSorterDevice(serialNumber, services, DeviceTraits()) {
    ledCurrents_.fill(kDefaultLedCurrent);
    UseFeedingStep(feedingStep_);
    imageCalib_.SetDevice(this);
    UseParameters(parameters_);
}

namespace {

// The command byte of each feeder command 1 to 9.
constexpr uint8_t kAdfCommandBytes[] = {'1', '2', '3', '3', '4', '5', '6', '7', 0xFF};

// What the answer character of `command` means.
uint8_t AdfResult(uint8_t command, uint8_t answer) {
    switch (command) {
        case 1:
        case 2: return answer == '0' ? 2 : answer == '1' ? 1 : 0;
        case 5: return answer == '0' ? 4 : answer == '1' ? 3 : answer == '9' ? 5 : 0;
        case 6: return answer;
        default: return 0;
    }
}

}  // namespace

int CSorterDevice::SendToAdf(uint8_t command, uint8_t parameter, uint8_t* status, uint8_t* result) {
    const uint32_t tag = LogSerial();
    if (FirmwareVersion() < kAdfFirmware) {
        LOG_LINE(tag, LOG_ERROR, "-Firmware does not support ADF UART Communication");
        return 0;
    }
    const auto fail = [&](int line) {
        SetDeviceError(kDeviceErrorUsbCommunication, line);
        TraceFwLogInfo();
        return 0;
    };
    if (!status || !result || command < 1 || command > sizeof kAdfCommandBytes) return fail(__LINE__);
    *status = *result = 0;
    if (!Commands().SendAdfCommand(kAdfCommandBytes[command - 1], command == 4 ? 0 : parameter)) return fail(__LINE__);
    // Each read is an exchange of its own: the polling thread's requests go on between them.
    uint8_t reply[3] = {};
    for (uint32_t poll = 0; poll < kAdfPolls; ++poll) {
        if (!Commands().ReadAdfReply(reply)) return fail(__LINE__);
        if (reply[0]) break;
        Sleep(kAdfPollMs);
    }
    if (!reply[0]) {
        LOG_LINE(tag, LOG_ERROR, "-ADF command %u: no answer after %u ms", command, kAdfPolls * kAdfPollMs);
        return fail(__LINE__);
    }
    *status = reply[1];
    *result = AdfResult(command, reply[2]);
    TraceFwLogInfo();
    return 1;
}

int CSorterDevice::ReadSorterStatus(int line, uint32_t* word) {
    uint32_t status = 0;
    if (!halvo::CSorterDevice::ReadSorterStatus(line, &status)) return 0;
    if (Row().adf && (status & kStatusAdf)) adfSeen_ = true;
    if (word) *word = status;
    return 1;
}

// The branch's start-up resolutions stop at 300 dpi: the current setting goes as a numbered one.
void CSorterDevice::ResetStartUpResolutions() {
    front_.resolution = rear_.resolution = currentResolution_ = kDefaultResolution;
    Commands().SendSettingDpi(kDefaultResolution, kDefaultResolution, kDefaultResolution, kDefaultResolution, 0);
    Commands().SendCompressionSettings(0, 0);
}

}  // namespace page
