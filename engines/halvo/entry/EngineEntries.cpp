// The Halvo engine's entries that name no device or that start and end one: the version text,
// the API error and its text, start-up, shut-down, the device list, the log callback and the
// engine's start-up and clean-up, as rows of the entry frame.
#include <cstring>

#include "common/EventLogger.h"
#include "device/ErrorCodes.h"
#include "halvo/entry/EngineRowSets.h"
#include "halvo/entry/HalvoEntryRow.h"
#include "halvo/entry/HalvoErrorTexts.h"
#include "halvo/entry/HalvoExports.h"

namespace halvo {

namespace {

constexpr int kMinimumTextBuffer = 256;

constexpr EngineEntry<int, char*, unsigned char> kGetApiRelease{
    .spec = Row({.name = "devfunc001", .result = ResultMode::AsIs}),
    .operation = [](EntryFrame& frame, char* buffer, unsigned char size) {
        return HalvoApp(frame).GetApiRelease(buffer, size);
    }};

// A value above the engine's highest API error reads as none, and is forgotten.
constexpr EngineEntry<int, uint32_t*> kGetApiError{.spec = Row({.name = "devfunc004", .result = ResultMode::AsIs}),
                                                   .operation = [](EntryFrame& frame, uint32_t* error) {
                                                       if (!error) return 0;
                                                       const uint32_t code = HalvoApp(frame).GetApiError();
                                                       if (code > kMaxApiError) {
                                                           frame.App().SetApiError(kApiErrorNone);
                                                           return 0;
                                                       }
                                                       *error = code;
                                                       return 1;
                                                   }};

constexpr EngineEntry<int, char*, int> kGetApiErrorString{
    .spec = Row({.name = "devfunc005", .result = ResultMode::AsIs}),
    .check = [](EntryFrame&, char* buffer, int size) { return buffer && size >= kMinimumTextBuffer; },
    .operation =
        [](EntryFrame& frame, char* buffer, int) {
            const char* text = ApiErrorText(HalvoApp(frame).GetApiError());
            if (!text) return 0;
            std::strcpy(buffer, text);
            return 1;
        }};

constexpr EngineEntry<uint32_t, char*, HWND, UINT> kStartUp{
    .spec = Row({.name = "devfunc029", .line = "StartUp(%s,0x%08x,0x%08x)", .result = ResultMode::AsIs}),
    .operation = [](EntryFrame& frame, char* deviceName, HWND window, UINT message) {
        const uint32_t id = HalvoApp(frame).ApiStartUp(deviceName, window, message);
        frame.Log(__LINE__, LOG_RETURN, "DeviceID : %u", id);
        return id;
    }};

constexpr DeviceEntry<int> kShutDown{
    .spec = Row({.name = "devfunc030", .line = "ShutDown(%d)", .result = ResultMode::AsIs}),
    .operation = [](EntryFrame& frame, IEntryDevice&) { return HalvoApp(frame).ApiShutDown(frame.Id()); }};

constexpr EngineEntry<int, char (*)[11], uint32_t, uint32_t*> kGetDeviceList{
    .spec = Row({.name = "devfunc071", .line = "GetDeviceList(0x%08x,0x%08x,0x%08x)", .result = ResultMode::AsIs}),
    .operation = [](EntryFrame& frame, char (*list)[11], uint32_t count, uint32_t* found) {
        return HalvoApp(frame).ApiGetDeviceList(list, count, found);
    }};

constexpr EngineEntry<int, EngineLogCallback> kSetLogCallback{
    .spec = Row({.name = "devfunc090", .result = ResultMode::AsIs}),
    .operation = [](EntryFrame& frame, EngineLogCallback callback) {
        return HalvoApp(frame).SetLogCallback(reinterpret_cast<EventLogger::LogCallback>(callback));
    }};

constexpr EngineEntry<int> kSvc000{
    .spec = Row({.name = "svc000", .line = "WAITFORSTARTUP()", .result = ResultMode::AsIs}),
    .operation = [](EntryFrame& frame) { return HalvoApp(frame).WaitForStartup(); }};

constexpr EngineEntry<void> kSvc001{.spec = Row({.name = "svc001", .line = "DOCLEANUP()"}),
                                    .operation = [](EntryFrame& frame) { HalvoApp(frame).Exit(); }};

const EntryExport kRows[] = {
    ExportOf(kGetApiRelease),  ExportOf(kGetApiError), ExportOf(kGetApiErrorString),
    ExportOf(kStartUp),        ExportOf(kShutDown),    ExportOf(kGetDeviceList),
    ExportOf(kSetLogCallback), ExportOf(kSvc000),      ExportOf(kSvc001),
};

}  // namespace

constinit const std::span<const EntryExport> kEngineRows{kRows};

}  // namespace halvo

using namespace halvo;

int devfunc001(char* buffer, unsigned char size) { return kGetApiRelease(buffer, size); }
int devfunc004(uint32_t* error) { return kGetApiError(error); }
int devfunc005(char* buffer, int size) { return kGetApiErrorString(buffer, size); }
uint32_t devfunc029(char* deviceName, HWND window, UINT message) { return kStartUp(deviceName, window, message); }
int devfunc030(uint32_t id) { return kShutDown(id); }
int devfunc071(char list[][11], uint32_t count, uint32_t* found) { return kGetDeviceList(list, count, found); }
int devfunc090(EngineLogCallback callback) { return kSetLogCallback(callback); }
int svc000() { return kSvc000(); }
void svc001() { kSvc001(); }
