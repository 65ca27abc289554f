// The Lorix engine's entries, as rows of the entry frame: the version text, the API error, the
// device list, the log callback and the engine's start-up and clean-up; and the entries that
// have no operation yet, which fail with API error 14 (a device entry first checks its device,
// and there is none yet). The device API library binds all of them by their mangled names.
#include <cstring>

#include "common/DeviceParameters.h"
#include "entry/EngineEntryPoints.h"
#include "entry/EngineExports.h"
#include "entry/EntryRow.h"
#include "lorix/entry/LorixApp.h"
#include "platform/font.h"

namespace lorix {

namespace {

// The static_cast makes no check at run time. It relies on the frame's application being this
// engine's CLorixApp, the type that TheEntryApplication hands out in this library. The rows with a
// real operation reach the engine through this helper.
CLorixApp& App(const EntryFrame& frame) { return static_cast<CLorixApp&>(frame.App()); }

// The row has neither a check nor a log line, so buffer and size reach GetApiRelease as the caller
// gave them. The size is an unsigned char, which limits the announced room to 255 bytes.
constexpr EngineEntry<int, char*, unsigned char> kGetApiRelease{
    .spec = {.name = "devfunc001", .result = ResultMode::AsIs},
    .operation = [](EntryFrame& frame, char* buffer, unsigned char size) {
        return App(frame).GetApiRelease(buffer, size);
    }};

// This operation writes through the caller's pointer itself, so the check has to turn a null
// pointer away before it runs. The other rows that take a pointer hand it on to the application
// object instead.
constexpr EngineEntry<int, uint32_t*> kGetApiError{
    .spec = {.name = "devfunc004", .result = ResultMode::AsIs},
    .check = [](EntryFrame&, uint32_t* error) { return error != nullptr; },
    .operation =
        [](EntryFrame& frame, uint32_t* error) {
            *error = App(frame).GetApiError();
            // The 1 says only that the error was read. The error code itself travels through the
            // pointer, so a caller must not take the 1 to mean that no error is set.
            return 1;
        }};

// This entry takes no device id, so it cannot be one of the Pending rows below and is written out
// by hand. Its operation gives 0 and leaves the caller's buffer as it was.
constexpr EngineEntry<int, char*, int> kGetApiErrorString{
    .spec = {.name = "devfunc005", .result = ResultMode::NotBuilt},
    .operation = [](EntryFrame&, char*, int) { return 0; }};

// The first parameter is a serial number text and not a device id, which again keeps this entry
// out of the Pending list. The operation ignores the window and the message and returns 0. As no
// device is ever started, there is no id that a device entry could accept, which agrees with
// CLorixApp::Device returning null.
constexpr EngineEntry<uint32_t, char*, HWND, UINT> kStartUp{
    .spec = {.name = "devfunc029", .line = "StartUp(%s,0x%08x,0x%08x)", .result = ResultMode::NotBuilt},
    .operation = [](EntryFrame&, char*, HWND, UINT) { return 0u; }};

// The list is a pointer to rows of 11 chars, so the row width is part of the function type and
// cannot differ between the caller and the engine without a change of the entry's signature.
constexpr EngineEntry<int, char (*)[11], uint32_t, uint32_t*> kGetDeviceList{
    .spec = {.name = "devfunc071", .line = "GetDeviceList(0x%08x,0x%08x,0x%08x)", .result = ResultMode::AsIs},
    .operation = [](EntryFrame& frame, char (*list)[11], uint32_t count, uint32_t* found) {
        return App(frame).ApiGetDeviceList(list, count, found);
    }};

constexpr EngineEntry<int, EngineLogCallback> kSetLogCallback{
    .spec = {.name = "devfunc090", .result = ResultMode::AsIs},
    .operation = [](EntryFrame& frame, EngineLogCallback callback) {
        // The two callback types are distinct to the compiler, and the cast silences any mismatch
        // between them. They must keep the same parameters, result and calling convention, or a
        // call through the stored pointer is undefined. A null callback is passed on like any
        // other value.
        return App(frame).SetLogCallback(reinterpret_cast<EventLogger::LogCallback>(callback));
    }};

// The caller is blocked while the engine starts and its driver thread comes up, within the poll
// limit set in kIdentity. The result of WaitForStartup goes back to the caller.
constexpr EngineEntry<int> kSvc000{.spec = {.name = "svc000", .line = "WAITFORSTARTUP()", .result = ResultMode::AsIs},
                                   .operation = [](EntryFrame& frame) { return App(frame).WaitForStartup(); }};

// Runs the same Exit that ExitInstance runs when the library is unloaded. Calling this entry first
// and unloading afterwards is therefore fine: the second Exit finds the started flag taken and
// leaves the driver alone.
constexpr EngineEntry<void> kSvc001{.spec = {.name = "svc001", .line = "DOCLEANUP()"},
                                    .operation = [](EntryFrame& frame) { App(frame).Exit(); }};

// A device entry without an operation yet, of the export's function type.
template <typename F>
struct Pending;
// Takes a function type apart to find the parameters behind the device id. For int(uint32_t,
// unsigned char), Row is DeviceEntryOf<IEntryDevice, int, unsigned char>. The primary template is
// declared but not defined, so a list entry whose first parameter is not uint32_t fails to build.
template <typename R, typename... A>
struct Pending<R(uint32_t, A...)> {
    using Row = DeviceEntryOf<IEntryDevice, R, A...>;
    // Only the name and the NotBuilt mode are set; the row carries no operation. The name is kept
    // as a pointer, which holds here because the list passes string literals made with #entry.
    static constexpr Row Of(const char* name) { return Row{.spec = {.name = name, .result = ResultMode::NotBuilt}}; }
};

// Every device entry the device API library requires of the Lorix engine, with its parameters.
// clang-format off
#define LORIX_PENDING_ENTRIES(X) \
    X(devfunc030, ShutDown, int, (uint32_t id), (id)) \
    X(devfunc032, ChangeParameters, int, (uint32_t id), (id)) \
    X(devfunc036, FreeTrack, int, (uint32_t id, unsigned char a1), (id, a1)) \
    X(devfunc018, GetAvailablePockets, int, (uint32_t id, unsigned char* a1), (id, a1)) \
    X(devfunc008, GetDeviceError, int, (uint32_t id, uint32_t* a1), (id, a1)) \
    X(devfunc009, GetDeviceErrorString, int, (uint32_t id, char* a1, int a2), (id, a1, a2)) \
    X(devfunc026, GetDeviceParameters, int, (uint32_t id, _DeviceParameters* a1), (id, a1)) \
    X(devfunc027, GetDeviceState, int, (uint32_t id, uint32_t* a1), (id, a1)) \
    X(devfunc028, GetDeviceStateString, int, (uint32_t id, char* a1, int a2), (id, a1, a2)) \
    X(devfunc038, GetDocumentLength, int, (uint32_t id, uint32_t a1, uint32_t* a2), (id, a1, a2)) \
    X(devfunc003, GetFwVersion, int, (uint32_t id, char* a1, unsigned char a2), (id, a1, a2)) \
    X(devfunc017, GetMaxDPM, int, (uint32_t id, int* a1), (id, a1)) \
    X(devfunc039, GetMicrCodeline, int, (uint32_t id, char* a1, uint32_t a2), (id, a1, a2)) \
    X(devfunc040, GetOCRCodeline, int, (uint32_t id, unsigned char* a1, char* a2, uint32_t a3, int a4, int a5), (id, a1, a2, a3, a4, a5)) \
    X(devfunc051, GetPrinterCartridgeInfo, int, (uint32_t id, int* a1, uint32_t* a2), (id, a1, a2)) \
    X(devfunc012, GetSerialNumber, int, (uint32_t id, char* a1, unsigned char a2), (id, a1, a2)) \
    X(devfunc010, GetSorterError, int, (uint32_t id, uint32_t* a1), (id, a1)) \
    X(devfunc011, GetSorterErrorString, int, (uint32_t id, char* a1, int a2), (id, a1, a2)) \
    X(devfunc024, GetSorterParameter, int, (uint32_t id, unsigned short a1, _AParameter* a2), (id, a1, a2)) \
    X(devfunc006, GetUsbError, int, (uint32_t id, uint32_t* a1), (id, a1)) \
    X(devfunc007, GetUsbErrorString, int, (uint32_t id, char* a1, int a2), (id, a1, a2)) \
    X(devfunc033, IsFeederEmpty, int, (uint32_t id, int* a1), (id, a1)) \
    X(devfunc031, OnLine, int, (uint32_t id), (id)) \
    X(devfunc049, ReadPrinterDropsCounter, int, (uint32_t id, uint32_t* a1), (id, a1)) \
    X(devfunc050, ResetPrinterDropsCounter, int, (uint32_t id), (id)) \
    X(devfunc047, Rs232GetLen, int, (uint32_t id, unsigned char* a1), (id, a1)) \
    X(devfunc048, Rs232Read, int, (uint32_t id, unsigned char* a1, unsigned char a2), (id, a1, a2)) \
    X(devfunc045, Rs232SetBaud, int, (uint32_t id, uint32_t a1), (id, a1)) \
    X(devfunc046, Rs232Write, int, (uint32_t id, unsigned char* a1, unsigned char a2), (id, a1, a2)) \
    X(devfunc041, SendPrinterData, int, (uint32_t id, uint32_t a1, LOGFONTA a2, char* a3, uint32_t a4, char* a5, uint32_t a6, uint32_t a7), (id, a1, a2, a3, a4, a5, a6, a7)) \
    X(devfunc025, SetDeviceParameters, int, (uint32_t id, _DeviceParameters a1), (id, a1)) \
    X(devfunc022, SetFeederLimit, int, (uint32_t id, unsigned char a1), (id, a1)) \
    X(devfunc020, SetHandDropDly, int, (uint32_t id, uint32_t a1), (id, a1)) \
    X(devfunc044, SetImageAdjustment, int, (uint32_t id, int a1, int a2, int a3), (id, a1, a2, a3)) \
    X(devfunc016, SetMaxDPM, int, (uint32_t id, int a1), (id, a1)) \
    X(devfunc019, SetMaxPocket, int, (uint32_t id, unsigned char a1), (id, a1)) \
    X(devfunc037, SetPocket, int, (uint32_t id, uint32_t a1, unsigned char a2), (id, a1, a2)) \
    X(devfunc021, SetQVTLines, int, (uint32_t id, unsigned char a1), (id, a1)) \
    X(devfunc023, SetSorterParameter, int, (uint32_t id, unsigned short a1, unsigned short a2), (id, a1, a2)) \
    X(devfunc034, StartFeeding, int, (uint32_t id), (id)) \
    X(devfunc035, StopFeeding, int, (uint32_t id), (id)) \
    X(f1, f1, int, (uint32_t id), (id)) \
    X(f2, f2, int, (uint32_t id, unsigned char* a1, uint32_t a2), (id, a1, a2)) \
    X(f3, f3, int, (uint32_t id, unsigned char* a1, uint32_t a2), (id, a1, a2)) \
    X(f4, f4, int, (uint32_t id, int* a1, uint32_t a2), (id, a1, a2)) \
    X(f5, f5, int, (uint32_t id, int a1), (id, a1)) \
    X(f6, f6, int, (uint32_t id, uint32_t a1, unsigned char* a2, uint32_t a3), (id, a1, a2, a3)) \
    X(f7, f7, int, (uint32_t id, uint32_t a1, unsigned char* a2, uint32_t a3), (id, a1, a2, a3)) \
    X(f8, f8, int, (uint32_t id, uint32_t a1, int a2, int a3, uint32_t a4), (id, a1, a2, a3, a4)) \
    X(f9, f9, int, (uint32_t id, uint32_t a1), (id, a1)) \
    X(f10, f10, int, (uint32_t id, uint32_t a1), (id, a1)) \
    X(f11, f11, int, (uint32_t id), (id)) \
    X(f12, f12, int, (uint32_t id, uint32_t a1, uint32_t a2), (id, a1, a2)) \
    X(f13, f13, int, (uint32_t id, uint32_t a1, uint32_t* a2), (id, a1, a2)) \
    X(f14, f14, int, (uint32_t id, uint32_t a1, uint32_t* a2), (id, a1, a2)) \
    X(f15, f15, int, (uint32_t id, uint32_t* a1), (id, a1)) \
    X(f16, f16, int, (uint32_t id, uint32_t* a1), (id, a1)) \
    X(f17, f17, int, (uint32_t id, uint32_t* a1), (id, a1)) \
    X(f18, f18, int, (uint32_t id, unsigned char a1, int32_t* a2, int32_t* a3, int32_t* a4), (id, a1, a2, a3, a4)) \
    X(f19, f19, int, (uint32_t id), (id)) \
    X(f22, f22, int, (uint32_t id, int a1, uint32_t a2, unsigned char* a3, uint32_t a4), (id, a1, a2, a3, a4)) \
    X(f23, f23, int, (uint32_t id, uint32_t a1, unsigned char* a2, uint32_t a3), (id, a1, a2, a3)) \
    X(f24, f24, int, (uint32_t id, uint32_t* a1), (id, a1)) \
    X(f25, f25, int, (uint32_t id, uint32_t* a1), (id, a1)) \
    X(f26, f26, int, (uint32_t id, uint32_t* a1), (id, a1)) \
    X(f27, f27, int, (uint32_t id, uint32_t* a1), (id, a1)) \
    X(f28, f28, int, (uint32_t id, uint32_t* a1), (id, a1)) \
    X(f31, f31, int, (uint32_t id, uint32_t a1, unsigned char** a2), (id, a1, a2)) \
    X(f37, f37, int, (uint32_t id, double* a1, uint32_t a2, uint32_t* a3), (id, a1, a2, a3)) \
    X(f38, f38, int, (uint32_t id, int a1), (id, a1)) \
    X(f39, f39, int, (uint32_t id, int* a1), (id, a1)) \
    X(f40, f40, int, (uint32_t id, int a1, int a2), (id, a1, a2)) \
    X(f41, f41, int, (uint32_t id, char* a1, int* a2, char* a3, int* a4, int* a5), (id, a1, a2, a3, a4, a5)) \
    X(f42, f42, int, (uint32_t id, int a1), (id, a1)) \
    X(f43, f43, int, (uint32_t id, int* a1), (id, a1)) \
    X(f44, f44, int, (uint32_t id, uint32_t a1), (id, a1)) \
    X(f45, f45, int, (uint32_t id, int a1, unsigned char* a2, uint32_t a3), (id, a1, a2, a3)) \
    X(f49, f49, int, (uint32_t id, char* a1), (id, a1)) \
    X(f50, f50, int, (uint32_t id), (id)) \
    X(f51, f51, int, (uint32_t id, uint32_t a1, unsigned char* a2, uint32_t* a3), (id, a1, a2, a3)) \
    X(f52, f52, int, (uint32_t id, unsigned char* a1, uint32_t* a2), (id, a1, a2)) \
    X(f53, f53, int, (uint32_t id, unsigned char* a1, uint32_t a2), (id, a1, a2))
// clang-format on

#define LORIX_PENDING_ROW(entry, api, result, parameters, arguments) \
    constexpr Pending<result parameters>::Row k_##entry = Pending<result parameters>::Of(#entry);
// First of three expansions of the list. X(devfunc036, FreeTrack, ...) becomes a constant
// k_devfunc036 built with the name "devfunc036". It has to stand before kRows, which refers to
// these constants. The api column is used by none of the expansions: it tells the reader which
// call an entry stands for, and changing it changes no code.
LORIX_PENDING_ENTRIES(LORIX_PENDING_ROW)
#undef LORIX_PENDING_ROW

#define LORIX_PENDING_EXPORT(entry, api, result, parameters, arguments) ExportOf(k_##entry),
const EntryExport kRows[] = {
    ExportOf(kGetApiRelease), ExportOf(kGetApiError),   ExportOf(kGetApiErrorString),
    ExportOf(kStartUp),       ExportOf(kGetDeviceList), ExportOf(kSetLogCallback),
    ExportOf(kSvc000),        ExportOf(kSvc001),        LORIX_PENDING_ENTRIES(LORIX_PENDING_EXPORT)};
#undef LORIX_PENDING_EXPORT

}  // namespace

}  // namespace lorix

using namespace lorix;

// From here the entries are defined at global scope, since the mangled names by which they are
// bound include any namespace and the parameter types. Changing a parameter type here therefore
// changes the exported name. Each function only calls its row, so the row's check and result mode
// apply to every call.
int devfunc001(char* buffer, unsigned char size) { return kGetApiRelease(buffer, size); }
int devfunc004(uint32_t* error) { return kGetApiError(error); }
int devfunc005(char* buffer, int size) { return kGetApiErrorString(buffer, size); }
uint32_t devfunc029(char* serialNumber, HWND window, UINT message) { return kStartUp(serialNumber, window, message); }
// As a parameter, char list[][11] is the same type as char (*)[11], so it matches the row without
// a cast.
int devfunc071(char list[][11], uint32_t count, uint32_t* found) { return kGetDeviceList(list, count, found); }
int devfunc090(EngineLogCallback callback) { return kSetLogCallback(callback); }
int svc000() { return kSvc000(); }
void svc001() { kSvc001(); }

// The parameters and arguments columns bring their own parentheses. For devfunc036 this yields int
// devfunc036(uint32_t id, unsigned char a1) { return k_devfunc036 (id, a1); }, so the two columns
// must name the same parameters in the same order.
#define LORIX_PENDING_DEFINITION(entry, api, result, parameters, arguments) \
    SORVEL_EXPORT result entry parameters { return k_##entry arguments; }
// Row, export and definition all come from the one list, so a device entry is added or removed by
// editing a single line there. An entry that gains a real operation must leave the list, or its
// name would be defined twice.
LORIX_PENDING_ENTRIES(LORIX_PENDING_DEFINITION)
#undef LORIX_PENDING_DEFINITION

const std::vector<EngineExport>& EngineExports() {
    // Built on the first call and kept; the language makes this initialisation happen once even if
    // several threads arrive together. Building it on demand also avoids relying on the order in
    // which static objects of different sources are initialised.
    static const std::vector<EngineExport> table = ExportTableOf({kRows});
    return table;
}

// Hands out the address of the same static table on each call. It is never null, and the receiver
// must not free it or use it after the library is unloaded.
const std::vector<EngineExport>* SorvelEngineExports() { return &EngineExports(); }
