// The magnetic reading: the code-line head's timed capture into the scanner's magnetic channel
// and its read-back, and the requests of the magnetic-stripe card reader.
#include <cstdio>

#include "common/EventLogger.h"
#include "quirn/device/MagneticReading.h"

#include "device/ErrorCodes.h"
#include "platform/clock.h"
#include "quirn/protocol/Requests.h"
#include "transport/MutexHold.h"

namespace {

constexpr uint32_t kMagneticWaveform = 0;  // acquired-data type of the magnetic channel
constexpr int32_t kTrapParameters = 19;    // device-error trap of a refused argument

}  // namespace

CMagneticReading::CMagneticReading(ScannerCommands& commands, const RegistryParams* params, uint32_t logSerial,
                                   HANDLE cmc7Mutex)
    : commands_(commands), params_(params), reader_(logSerial, cmc7Mutex) {}

int CMagneticReading::CaptureMicr(uint32_t milliseconds, uint32_t channel) {
    LOG_LINE(commands_.LogSerial(), LOG_CALL, "-CaptureMicr(%u,%u)", milliseconds, channel);
    bool ok;
    {
        // The capture runs for the given time with no other command in between.
        MutexHold command(commands_.CommandMutex());
        ok = commands_.VendorRequest(true, quirn::kCaptureMicr, 1, channel, nullptr, 0);
        if (ok) {
            Sleep(milliseconds);
            ok = commands_.VendorRequest(true, quirn::kCaptureMicr, 0, channel, nullptr, 0);
        }
    }
    if (!ok) commands_.SetDeviceError(kDeviceErrorUsbCommunication, __LINE__);
    LOG_LINE(commands_.LogSerial(), LOG_RETURN, "-CaptureMicr(): Ret %u", ok ? 1 : 0);
    return ok ? 1 : 0;
}

int CMagneticReading::ReadMicrSize(uint32_t* size) {
    LOG_LINE(commands_.LogSerial(), LOG_CALL, "-ReadMicrSize(0x%p)", static_cast<void*>(size));
    if (!size) {
        commands_.SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        commands_.SendDeviceErrorTrap(kTrapParameters, "ReadMicrSize(0x00000000) invalid parameters");
        return 0;
    }
    uint32_t samples = 0;
    char text[64];
    std::snprintf(text, sizeof text, "ReadMicrSize(0x%p)", static_cast<void*>(size));
    bool ok = commands_.VendorCommand(false, quirn::kMicrSize, 0, 0, &samples, 4, text);
    if (ok && samples > UINT32_MAX / 2) {
        // A count whose byte size does not fit 32 bits is no count.
        LOG_LINE(commands_.LogSerial(), LOG_ERROR, "-MICR Size out of range (%u samples)", samples);
        commands_.SetDeviceError(kDeviceErrorMicrWaveformSize, __LINE__);
        ok = false;
    } else if (ok) {
        *size = samples * 2;
        LOG_LINE(commands_.LogSerial(), LOG_MESS, "-MICR Size %u", *size);
    }
    LOG_LINE(commands_.LogSerial(), LOG_RETURN, "-ReadMicrSize(): Ret %u", ok ? 1 : 0);
    return ok ? 1 : 0;
}

int CMagneticReading::ReadMicrWaveform(uint32_t kind, void* buffer, uint32_t size, uint32_t* count) {
    LOG_LINE(commands_.LogSerial(), LOG_CALL, "-ReadMicrWaveform(%u,0x%p,%u,0x%p)", kind, buffer, size,
             static_cast<void*>(count));
    MutexHold command(commands_.CommandMutex());
    if (commands_.ReadAcquiredData(kMagneticWaveform, 0, buffer, size, count)) return 1;
    LOG_LINE(commands_.LogSerial(), LOG_ERROR, "-ReadMicrWaveform failed");
    return 0;
}

int CMagneticReading::GetMagCardData(uint8_t* buffer, uint32_t size, uint32_t* received) {
    if (!buffer || !received || size == 0 || size > 0xFFFF) {
        commands_.SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    DWORD got = 0;
    char text[64];
    std::snprintf(text, sizeof text, "GetMagCardData(0x%p, %u)", static_cast<void*>(buffer), size);
    const bool ok = commands_.VendorCommand(false, quirn::kMagCard, 0, 0, buffer, size, text, &got);
    *received = ok ? got : 0;
    return ok ? 1 : 0;
}

int CMagneticReading::EnableMagcardPolling(int on) {
    LOG_LINE(commands_.LogSerial(), LOG_CALL, "-EnableMagcardPolling(%d)", on);
    uint8_t flag = on ? 1 : 0;
    char text[64];
    std::snprintf(text, sizeof text, "EnableMagcardPolling(%d)", on);
    return commands_.VendorCommand(true, quirn::kMagCard, 0, 0, &flag, 1, text) ? 1 : 0;
}
