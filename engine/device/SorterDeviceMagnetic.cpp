// The device object's magnetic readers: the code-line head's timed capture into the scanner's
// magnetic channel and its read-back, and the requests of the magnetic-stripe card reader.
#include <cstdio>

#include "common/EventLogger.h"
#include "device/SorterDevice.h"
#include "platform/clock.h"
#include "quirn/protocol/Requests.h"
#include "transport/MutexHold.h"

namespace {

constexpr uint32_t kMagneticWaveform = 0;  // acquired-data type of the magnetic channel
constexpr int32_t kTrapParameters = 19;    // device-error trap of a refused argument

}  // namespace

int CSorterDevice::CaptureMicr(uint32_t milliseconds, uint32_t channel) {
    LOG_LINE(numericSerial_, LOG_CALL, "-CaptureMicr(%u,%u)", milliseconds, channel);
    bool ok;
    {
        // The capture runs for the given time with no other command in between.
        MutexHold command(commandMutex_);
        ok = VendorRequest(true, quirn::kCaptureMicr, 1, channel, nullptr, 0);
        if (ok) {
            Sleep(milliseconds);
            ok = VendorRequest(true, quirn::kCaptureMicr, 0, channel, nullptr, 0);
        }
    }
    if (!ok) SetDeviceError(kDeviceErrorUsbCommunication, __LINE__);
    LOG_LINE(numericSerial_, LOG_RETURN, "-CaptureMicr(): Ret %u", ok ? 1 : 0);
    return ok ? 1 : 0;
}

int CSorterDevice::ReadMicrSize(uint32_t* size) {
    LOG_LINE(numericSerial_, LOG_CALL, "-ReadMicrSize(0x%p)", static_cast<void*>(size));
    if (!size) {
        SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        SendDeviceErrorTrap(kTrapParameters, "ReadMicrSize(0x00000000) invalid parameters");
        return 0;
    }
    uint32_t samples = 0;
    bool ok;
    {
        MutexHold command(commandMutex_);
        ok = VendorRequest(false, quirn::kMicrSize, 0, 0, &samples, 4);
    }
    if (!ok) {
        char text[64];
        std::snprintf(text, sizeof text, "ReadMicrSize(0x%p)", static_cast<void*>(size));
        CommandFailed(text);
    } else if (samples > UINT32_MAX / 2) {
        // A count whose byte size does not fit 32 bits is no count.
        LOG_LINE(numericSerial_, LOG_ERROR, "-MICR Size out of range (%u samples)", samples);
        SetDeviceError(kDeviceErrorMicrWaveformSize, __LINE__);
        ok = false;
    } else {
        *size = samples * 2;
        LOG_LINE(numericSerial_, LOG_MESS, "-MICR Size %u", *size);
    }
    LOG_LINE(numericSerial_, LOG_RETURN, "-ReadMicrSize(): Ret %u", ok ? 1 : 0);
    return ok ? 1 : 0;
}

int CSorterDevice::ReadMicrWaveform(uint32_t kind, void* buffer, uint32_t size, uint32_t* count) {
    LOG_LINE(numericSerial_, LOG_CALL, "-ReadMicrWaveform(%u,0x%p,%u,0x%p)", kind, buffer, size,
             static_cast<void*>(count));
    MutexHold command(commandMutex_);
    if (ReadAcquiredData(kMagneticWaveform, 0, buffer, size, count)) return 1;
    LOG_LINE(numericSerial_, LOG_ERROR, "-ReadMicrWaveform failed");
    return 0;
}

int CSorterDevice::GetMagCardData(uint8_t* buffer, uint32_t size, uint32_t* received) {
    if (!buffer || !received || size == 0 || size > 0xFFFF) {
        SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    DWORD got = 0;
    bool ok;
    {
        MutexHold command(commandMutex_);
        ok = VendorRequest(false, quirn::kMagCard, 0, 0, buffer, size, &got);
    }
    *received = ok ? got : 0;
    if (ok) return 1;
    char text[64];
    std::snprintf(text, sizeof text, "GetMagCardData(0x%p, %u)", static_cast<void*>(buffer), size);
    CommandFailed(text);
    return 0;
}

int CSorterDevice::EnableMagcardPolling(int on) {
    LOG_LINE(numericSerial_, LOG_CALL, "-EnableMagcardPolling(%d)", on);
    uint8_t flag = on ? 1 : 0;
    {
        MutexHold command(commandMutex_);
        if (VendorRequest(true, quirn::kMagCard, 0, 0, &flag, 1)) return 1;
    }
    char text[64];
    std::snprintf(text, sizeof text, "EnableMagcardPolling(%d)", on);
    CommandFailed(text);
    return 0;
}
