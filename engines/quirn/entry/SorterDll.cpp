// The engine's device entries for versions, errors, serial number, start-up, shut-down, the
// device list and the log callback, as rows of the entry frame.
#include <algorithm>
#include <cstring>
#include <string>

#include "common/EventLogger.h"
#include "quirn/entry/DeviceEntries.h"
#include "quirn/entry/EngineRowSets.h"
#include "quirn/entry/QuirnEntryRow.h"
#include "entry/ErrorTexts.h"

namespace {

constexpr int kMinimumTextBuffer = 256;
constexpr unsigned char kMinimumSerialBuffer = 11;

// Zero-fills `size` bytes and copies at most `size` - 1 characters of `text`.
void CopyCut(char* buffer, size_t size, const std::string& text) {
    std::memset(buffer, 0, size);
    std::memcpy(buffer, text.data(), std::min(text.size(), size - 1));
}

// A text of at least 256 bytes' room, with its terminator.
bool TextBufferValid(EntryFrame&, char* buffer, int size) { return buffer && size >= kMinimumTextBuffer; }

// The version and serial texts: a buffer of at least `Minimum` bytes, states 3, 5 and 6, the
// text cut to the buffer.
template <std::string (CSorterDevice::*Text)() const, unsigned char Minimum>
constexpr DeviceEntry<int, char*, unsigned char> DeviceText(const char* name, const char* line) {
    return {.spec = {.name = name, .line = line, .states = kIdleStates, .result = ResultMode::AsIs},
            .check = [](EntryFrame&, char* buffer, unsigned char size) { return buffer && size >= Minimum; },
            .operation =
                [](EntryFrame&, CSorterDevice& device, char* buffer, unsigned char size) {
                    CopyCut(buffer, size, (device.*Text)());
                    return 1;
                }};
}

constexpr EngineEntry<int, char*, unsigned char> kGetApiRelease{
    .spec = {.name = "devfunc001", .line = "GetApiRelease(0x%08x)", .result = ResultMode::AsIs},
    .operation = [](EntryFrame& frame, char* buffer, unsigned char size) {
        return QuirnApp(frame).GetApiRelease(buffer, size);
    }};

constexpr auto kGetFwVersion =
    DeviceText<&CSorterDevice::FirmwareVersionText, 1>("devfunc003", "GetFwVersion(%d,0x%08x,%d)");
constexpr auto kGetFpgaVersion = DeviceText<&CSorterDevice::FpgaVersionText, 1>("f130", "GetFpgaVersion(%d,0x%08x,%d)");
constexpr auto kGetSerialNumber =
    DeviceText<&CSorterDevice::BoardSerialText, kMinimumSerialBuffer>("devfunc012", "GetSerialNumber(%d,0x%08x,%d)");

constexpr EngineEntry<int, uint32_t*> kGetApiError{
    .spec = {.name = "devfunc004", .line = "GetApiError(0x%08x)", .result = ResultMode::AsIs},
    .operation = [](EntryFrame& frame, uint32_t* error) {
        if (!error) return 0;
        const uint32_t code = QuirnApp(frame).GetApiError();
        if (code > kApiErrorInUseByOtherApp) {
            frame.App().SetApiError(kApiErrorNone);
            return 0;
        }
        *error = code;
        frame.Log(__LINE__, LOG_RETURN, "ApiError = %u", code);
        return 1;
    }};

constexpr EngineEntry<int, char*, int> kGetApiErrorString{
    .spec = {.name = "devfunc005", .line = "GetApiErrorString(0x%08x)", .result = ResultMode::AsIs},
    .check = TextBufferValid,
    .operation = [](EntryFrame& frame, char* buffer, int) {
        const char* text = ApiErrorText(QuirnApp(frame).GetApiError());
        if (!text) return 0;
        std::strcpy(buffer, text);
        return 1;
    }};

constexpr DeviceEntry<int, uint32_t*> kGetUsbError{
    .spec = {.name = "devfunc006", .line = "GetUsbError(%d,0x%08x)", .result = ResultMode::AsIs},
    .check = [](EntryFrame&, uint32_t* error) { return error != nullptr; },
    .operation =
        [](EntryFrame& frame, CSorterDevice& device, uint32_t* error) {
            DWORD code = 0;
            // Through the relay the USB error lives in the USB-sharing service.
            if (!device.Transport().LastUsbError(&code)) {
                frame.Log(__LINE__, LOG_ERROR, "Socket issues: returning error");
                return 0;
            }
            *error = code;
            frame.Log(__LINE__, LOG_RETURN, "UsbError = %u", code);
            return 1;
        }};

constexpr DeviceEntry<int, char*, int> kGetUsbErrorString{
    .spec = {.name = "devfunc007", .line = "GetUsbErrorString(%d,0x%08x)", .result = ResultMode::AsIs},
    .check = TextBufferValid,
    .operation = [](EntryFrame& frame, CSorterDevice&, char* buffer, int) {
        uint32_t code = 0;
        if (!devfunc006(frame.Id(), &code)) return 0;
        std::strcpy(buffer, UsbErrorText(code));
        return 1;
    }};

constexpr DeviceEntry<int, uint32_t*> kGetDeviceError{
    .spec = {.name = "devfunc008", .line = "GetDeviceError(%d,0x%08x)", .result = ResultMode::AsIs},
    .check = [](EntryFrame&, uint32_t* error) { return error != nullptr; },
    .operation =
        [](EntryFrame& frame, CSorterDevice& device, uint32_t* error) {
            *error = device.GetDeviceError();
            frame.Log(__LINE__, LOG_RETURN, "DeviceError = %u", *error);
            return 1;
        }};

constexpr DeviceEntry<int, uint32_t*> kGetSorterError{
    .spec = {.name = "devfunc010", .line = "GetSorterError(%d,0x%08x)", .result = ResultMode::AsIs},
    .check = [](EntryFrame&, uint32_t* error) { return error != nullptr; },
    .operation =
        [](EntryFrame& frame, CSorterDevice& device, uint32_t* error) {
            *error = device.SorterErrorWord();
            frame.Log(__LINE__, LOG_RETURN, "SorterError = 0x%08x", *error);
            return 1;
        }};

constexpr DeviceEntry<int, char*, int> kGetDeviceErrorString{
    .spec = {.name = "devfunc009", .line = "GetDeviceErrorString(%d,0x%08x)", .result = ResultMode::AsIs},
    .check = TextBufferValid,
    .operation = [](EntryFrame&, CSorterDevice& device, char* buffer, int) {
        std::strcpy(buffer, DeviceErrorText(device.GetDeviceError()));
        return 1;
    }};

// A text that could not be made is the operation's failure, not a success with no text.
constexpr DeviceEntry<int, char*, int> kGetSorterErrorString{
    .spec = {.name = "devfunc011", .line = "GetSorterErrorString(%d,0x%08x)"},
    .check = TextBufferValid,
    .operation = [](EntryFrame&, CSorterDevice& device, char* buffer, int size) {
        buffer[0] = '\0';
        return device.GetSorterErrorString(buffer, static_cast<uint32_t>(size));
    }};

constexpr EngineEntry<uint32_t, char*, HWND, UINT> kStartUp{
    .spec = {.name = "devfunc029", .line = "StartUp(%s,0x%08x,0x%08x)", .result = ResultMode::AsIs},
    .operation = [](EntryFrame& frame, char* serialNumber, HWND window, UINT message) {
        const uint32_t id = QuirnApp(frame).ApiStartUp(serialNumber, window, message);
        frame.Log(__LINE__, LOG_RETURN, "DeviceID : %u", id);
        return id;
    }};

constexpr DeviceEntry<int> kShutDown{
    .spec = {.name = "devfunc030", .line = "ShutDown(%d)", .result = ResultMode::AsIs},
    .operation = [](EntryFrame& frame, CSorterDevice&) { return QuirnApp(frame).ApiShutDown(frame.Id()); }};

constexpr EngineEntry<int, char (*)[11], uint32_t, uint32_t*> kGetDeviceList{
    .spec = {.name = "devfunc071", .line = "GetDeviceList(0x%08x,0x%08x,0x%08x)", .result = ResultMode::AsIs},
    .operation = [](EntryFrame& frame, char (*list)[11], uint32_t count, uint32_t* found) {
        return QuirnApp(frame).ApiGetDeviceList(list, count, found);
    }};

constexpr EngineEntry<int, EngineLogCallback> kSetLogCallback{
    .spec = {.name = "devfunc090", .locked = false, .result = ResultMode::AsIs},
    .operation = [](EntryFrame& frame, EngineLogCallback callback) {
        return QuirnApp(frame).SetLogCallback(reinterpret_cast<EventLogger::LogCallback>(callback));
    }};

const EntryExport kRows[] = {
    ExportOf(kGetApiRelease),
    ExportOf(kGetFwVersion),
    ExportOf(kGetFpgaVersion),
    ExportOf(kGetApiError),
    ExportOf(kGetApiErrorString),
    ExportOf(kGetUsbError),
    ExportOf(kGetUsbErrorString),
    ExportOf(kGetDeviceError),
    ExportOf(kGetDeviceErrorString),
    ExportOf(kGetSorterError),
    ExportOf(kGetSorterErrorString),
    ExportOf(kGetSerialNumber),
    ExportOf(kStartUp),
    ExportOf(kShutDown),
    ExportOf(kGetDeviceList),
    ExportOf(kSetLogCallback),
};

}  // namespace

constinit const std::span<const EntryExport> kVersionAndErrorRows{kRows};

int devfunc001(char* buffer, unsigned char size) { return kGetApiRelease(buffer, size); }
int devfunc003(uint32_t id, char* buffer, unsigned char size) { return kGetFwVersion(id, buffer, size); }
int f130(uint32_t id, char* buffer, unsigned char size) { return kGetFpgaVersion(id, buffer, size); }
int devfunc012(uint32_t id, char* buffer, unsigned char size) { return kGetSerialNumber(id, buffer, size); }
int devfunc004(uint32_t* error) { return kGetApiError(error); }
int devfunc005(char* buffer, int size) { return kGetApiErrorString(buffer, size); }
int devfunc006(uint32_t id, uint32_t* error) { return kGetUsbError(id, error); }
int devfunc007(uint32_t id, char* buffer, int size) { return kGetUsbErrorString(id, buffer, size); }
int devfunc008(uint32_t id, uint32_t* error) { return kGetDeviceError(id, error); }
int devfunc010(uint32_t id, uint32_t* error) { return kGetSorterError(id, error); }
int devfunc009(uint32_t id, char* buffer, int size) { return kGetDeviceErrorString(id, buffer, size); }
int devfunc011(uint32_t id, char* buffer, int size) { return kGetSorterErrorString(id, buffer, size); }
uint32_t devfunc029(char* serialNumber, HWND window, UINT message) { return kStartUp(serialNumber, window, message); }
int devfunc030(uint32_t id) { return kShutDown(id); }
int devfunc071(char list[][11], uint32_t count, uint32_t* found) { return kGetDeviceList(list, count, found); }
int devfunc090(EngineLogCallback callback) { return kSetLogCallback(callback); }
