// A fake engine library: it exports every entry of the API's entry table under the name the
// API binds, records each call with the test program and answers as the test program says.
// FAKE_ENGINE_TYPE gives its engine type; a linker version script of the build hides the
// entries a variant lacks.
#include <cstring>
#include <type_traits>

#include "EngineFamilies.h"
#include "EntryTable.h"
#include "FakeEngines.h"
#include "NamedParameters.h"
#include "platform/module.h"
#include "platform/sync.h"

namespace {

constexpr int kType = FAKE_ENGINE_TYPE;
HANDLE g_oneInstance = nullptr;

void CopyText(char* text, size_t size, const char* value) {
    if (!text || size == 0) return;
    std::strncpy(text, value, size - 1);
    text[size - 1] = '\0';
}

template <Slot S, typename... A>
auto Answer(A... arguments) {
    using Result = SlotResult<S>;
    FakeEngines& host = FakeEngines::Instance();
    const int recorded = host.Record(kType, kSlotEntryNames[static_cast<size_t>(S)], {FakeWord(arguments)...});
    if constexpr (std::is_void_v<Result>) {
        return;
    } else {
        auto&& tuple = std::forward_as_tuple(arguments...);
        if constexpr (S == Slot::devfunc071) {
            return static_cast<Result>(host.List(kType, std::get<0>(tuple), std::get<1>(tuple), std::get<2>(tuple)));
        } else if constexpr (S == Slot::devfunc027) {
            return static_cast<Result>(host.State(kType, std::get<0>(tuple), std::get<1>(tuple)));
        } else if constexpr (S == Slot::devfunc029) {
            return static_cast<Result>(host.StartUp(kType, std::get<0>(tuple)));
        } else if constexpr (S == Slot::devfunc030) {
            return static_cast<Result>(host.ShutDown(kType, std::get<0>(tuple)));
        } else if constexpr (S == Slot::devfunc034 || S == Slot::devfunc035) {
            host.Feed(kType, std::get<0>(tuple), S == Slot::devfunc034);
            return static_cast<Result>(1);
        } else if constexpr (S == Slot::devfunc004) {
            if (!std::get<0>(tuple)) return static_cast<Result>(0);
            *std::get<0>(tuple) = host.EngineError();
            return static_cast<Result>(1);
        } else if constexpr (S == Slot::devfunc005) {
            CopyText(std::get<0>(tuple), static_cast<size_t>(std::get<1>(tuple)), "Fake engine error text");
            return static_cast<Result>(1);
        } else if constexpr (S == Slot::devfunc001) {
            CopyText(std::get<0>(tuple), std::get<1>(tuple), "Fake Engine Ver. 1.0.0.0");
            return static_cast<Result>(1);
        } else {
            return static_cast<Result>(recorded);
        }
    }
}

}  // namespace

#define FAKE_ENTRY(slot, entry, exportName, result, parameters, marks, door) \
    SORVEL_EXPORT result entry(SORVEL_NAMED parameters) { return Answer<Slot::slot>(SORVEL_FORWARD parameters); }
SORVEL_ENGINE_ENTRIES(FAKE_ENTRY)
#undef FAKE_ENTRY

// The library's load takes the engine's one-instance mutex, as a real engine does, and
// refuses while someone else holds it.
extern "C" SORVEL_EXPORT int SorvelModuleAttach() {
    g_oneInstance = CreateMutex(nullptr, FALSE, kEngineFamilies[kType].mutexName);
    if (!g_oneInstance || GetLastError() == ERROR_ALREADY_EXISTS) {
        if (g_oneInstance) CloseHandle(g_oneInstance);
        g_oneInstance = nullptr;
        return 0;
    }
    FakeEngines::Instance().Attached(kType);
    return 1;
}

extern "C" SORVEL_EXPORT void SorvelModuleDetach() {
    if (g_oneInstance) CloseHandle(g_oneInstance);
    g_oneInstance = nullptr;
    FakeEngines::Instance().Detached(kType);
}
