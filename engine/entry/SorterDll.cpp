// The engine's device entries for versions, errors, serial number, start-up, shut-down, the
// device list and the log callback, each inside the entry frame.
#include <algorithm>
#include <cstring>
#include <string>

#include "common/EventLogger.h"
#include "common/OmnelUtils.h"
#include "entry/DeviceEntries.h"
#include "entry/EntryFrame.h"
#include "entry/ErrorTexts.h"
#include "platform/module.h"
#include "settings/RecognitionGlue.h"

namespace {

constexpr int kMinimumTextBuffer = 256;
constexpr unsigned char kMinimumSerialBuffer = 11;

unsigned Hex(const void* pointer) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(pointer)); }

// Zero-fills `size` bytes and copies at most `size` - 1 characters of `text`.
void CopyCut(char* buffer, size_t size, const std::string& text) {
    std::memset(buffer, 0, size);
    std::memcpy(buffer, text.data(), std::min(text.size(), size - 1));
}

// The version and serial texts: size checks, states 3, 5 and 6, the text cut to the buffer.
int CopyDeviceText(EntryFrame& frame, uint32_t id, char* buffer, unsigned char size, unsigned char minimum,
                   std::string (CSorterDevice::*text)() const) {
    CSorterDevice* device = frame.Device(id);
    if (!device) return 0;
    if (!buffer || size < minimum) return frame.InvalidParameter();
    if (!EntryFrame::InState(*device, {kDeviceStateChangeParameters, kDeviceStateOnLine, kDeviceStateOffLine}))
        return frame.InvalidState(*device, id);
    CopyCut(buffer, size, (device->*text)());
    return 1;
}

// One of the error words of a device, through the caller's pointer.
int StoreError(EntryFrame& frame, uint32_t id, uint32_t* error, uint32_t (CSorterDevice::*word)() const,
               const char* returnFormat) {
    CSorterDevice* device = frame.Device(id);
    if (!device) return 0;
    if (!error) return frame.InvalidParameter();
    *error = (device->*word)();
    frame.Log(__LINE__, LOG_RETURN, returnFormat, *error);
    return 1;
}

// A text of at least 256 bytes' room, with its terminator.
bool TextBufferValid(const char* buffer, int size) { return buffer && size >= kMinimumTextBuffer; }

}  // namespace

int devfunc001(char* buffer, unsigned char size) {
    EntryFrame frame(__FILE__, __LINE__, true, "GetApiRelease(0x%08x)", Hex(buffer));
    if (!frame || !buffer || size == 0) return 0;
    const std::string path = platform::ModulePathOf(reinterpret_cast<const void*>(&devfunc001));
    return COmnelUtils().GetFileVersionString(buffer, size, nullptr, path.c_str(), CSorterDllApp::kProductName, 1);
}

int devfunc003(uint32_t id, char* buffer, unsigned char size) {
    EntryFrame frame(__FILE__, __LINE__, true, "GetFwVersion(%d,0x%08x,%d)", static_cast<int>(id), Hex(buffer), size);
    return frame ? CopyDeviceText(frame, id, buffer, size, 1, &CSorterDevice::FirmwareVersionText) : 0;
}

int f130(uint32_t id, char* buffer, unsigned char size) {
    EntryFrame frame(__FILE__, __LINE__, true, "GetFpgaVersion(%d,0x%08x,%d)", static_cast<int>(id), Hex(buffer), size);
    return frame ? CopyDeviceText(frame, id, buffer, size, 1, &CSorterDevice::FpgaVersionText) : 0;
}

int devfunc012(uint32_t id, char* buffer, unsigned char size) {
    EntryFrame frame(__FILE__, __LINE__, true, "GetSerialNumber(%d,0x%08x,%d)", static_cast<int>(id), Hex(buffer), size);
    return frame ? CopyDeviceText(frame, id, buffer, size, kMinimumSerialBuffer, &CSorterDevice::BoardSerialText) : 0;
}

int devfunc004(uint32_t* error) {
    EntryFrame frame(__FILE__, __LINE__, true, "GetApiError(0x%08x)", Hex(error));
    if (!frame || !error) return 0;
    const uint32_t code = frame.App().GetApiError();
    if (code > kApiErrorInUseByOtherApp) {
        frame.App().SetApiError(kApiErrorNone);
        return 0;
    }
    *error = code;
    frame.Log(__LINE__, LOG_RETURN, "ApiError = %u", code);
    return 1;
}

int devfunc005(char* buffer, int size) {
    EntryFrame frame(__FILE__, __LINE__, true, "GetApiErrorString(0x%08x)", Hex(buffer));
    if (!frame) return 0;
    if (!TextBufferValid(buffer, size)) return frame.InvalidParameter();
    const char* text = ApiErrorText(frame.App().GetApiError());
    if (!text) return 0;
    std::strcpy(buffer, text);
    return 1;
}

int devfunc006(uint32_t id, uint32_t* error) {
    EntryFrame frame(__FILE__, __LINE__, true, "GetUsbError(%d,0x%08x)", static_cast<int>(id), Hex(error));
    if (!frame) return 0;
    CSorterDevice* device = frame.Device(id);
    if (!device) return 0;
    if (!error) return frame.InvalidParameter();
    DWORD code = 0;
    // Through the relay the USB error lives in the USB-sharing service.
    if (!device->Transport().LastUsbError(&code)) {
        frame.Log(__LINE__, LOG_ERROR, "Socket issues: returning error");
        return 0;
    }
    *error = code;
    frame.Log(__LINE__, LOG_RETURN, "UsbError = %u", code);
    return 1;
}

int devfunc007(uint32_t id, char* buffer, int size) {
    EntryFrame frame(__FILE__, __LINE__, true, "GetUsbErrorString(%d,0x%08x)", static_cast<int>(id), Hex(buffer));
    if (!frame || !frame.Device(id)) return 0;
    if (!TextBufferValid(buffer, size)) return frame.InvalidParameter();
    uint32_t code = 0;
    if (!devfunc006(id, &code)) return 0;
    std::strcpy(buffer, UsbErrorText(code));
    return 1;
}

int devfunc008(uint32_t id, uint32_t* error) {
    EntryFrame frame(__FILE__, __LINE__, true, "GetDeviceError(%d,0x%08x)", static_cast<int>(id), Hex(error));
    return frame ? StoreError(frame, id, error, &CSorterDevice::GetDeviceError, "DeviceError = %u") : 0;
}

int devfunc010(uint32_t id, uint32_t* error) {
    EntryFrame frame(__FILE__, __LINE__, true, "GetSorterError(%d,0x%08x)", static_cast<int>(id), Hex(error));
    return frame ? StoreError(frame, id, error, &CSorterDevice::SorterErrorWord, "SorterError = 0x%08x") : 0;
}

int devfunc009(uint32_t id, char* buffer, int size) {
    EntryFrame frame(__FILE__, __LINE__, true, "GetDeviceErrorString(%d,0x%08x)", static_cast<int>(id), Hex(buffer));
    if (!frame) return 0;
    CSorterDevice* device = frame.Device(id);
    if (!device) return 0;
    if (!TextBufferValid(buffer, size)) return frame.InvalidParameter();
    std::strcpy(buffer, DeviceErrorText(device->GetDeviceError()));
    return 1;
}

int devfunc011(uint32_t id, char* buffer, int size) {
    EntryFrame frame(__FILE__, __LINE__, true, "GetSorterErrorString(%d,0x%08x)", static_cast<int>(id), Hex(buffer));
    if (!frame) return 0;
    CSorterDevice* device = frame.Device(id);
    if (!device) return 0;
    if (!TextBufferValid(buffer, size)) return frame.InvalidParameter();
    buffer[0] = '\0';
    // A text that could not be made is the operation's failure, not a success with no text.
    if (!device->GetSorterErrorString(buffer, static_cast<uint32_t>(size))) return frame.OperationFailed();
    return 1;
}

uint32_t devfunc029(char* serialNumber, HWND window, UINT message) {
    EntryFrame frame(__FILE__, __LINE__, true, "StartUp(%s,0x%08x,0x%08x)", serialNumber ? serialNumber : "(null)",
                     Hex(window), message);
    if (!frame) return 0;
    const uint32_t id = frame.App().ApiStartUp(serialNumber, window, message);
    frame.Log(__LINE__, LOG_RETURN, "DeviceID : %u", id);
    return id;
}

int devfunc030(uint32_t id) {
    EntryFrame frame(__FILE__, __LINE__, true, "ShutDown(%d)", static_cast<int>(id));
    if (!frame || !frame.Device(id)) return 0;
    return frame.App().ApiShutDown(id);
}

int devfunc071(char list[][11], uint32_t count, uint32_t* found) {
    EntryFrame frame(__FILE__, __LINE__, true, "GetDeviceList(0x%08x,0x%08x,0x%08x)", Hex(list), count, Hex(found));
    return frame ? frame.App().ApiGetDeviceList(list, count, found) : 0;
}

int devfunc090(EngineLogCallback callback) {
    if (!TheApp()) return 0;
    const auto logCallback = reinterpret_cast<EventLogger::LogCallback>(callback);
    if (logCallback) EventLogger::SetLogCallback(logCallback);
    LOG_LINE(0, LOG_CALL, "SetLogCallback(Qe,0x%p)", reinterpret_cast<void*>(callback));
    if (!logCallback) EventLogger::SetLogCallback(nullptr);
    OCRSetLogCallback(logCallback);
    if (logCallback) TheApp()->LogEngineVersion();
    return 1;
}
