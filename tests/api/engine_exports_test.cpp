// Every device export against the real Quirn engine and its simulated scanner: the API's entry
// table names what the engine exports, each export is passed on exactly when the Quirn binder
// looks for its entry and the engine has it, and never reaches the engine otherwise.
#include <dlfcn.h>
#include <gmock/gmock.h>

#include <cstdio>
#include <set>

#include "ExportCalls.h"
#include "support/api/ScannerHost.h"
#include "entry/EngineExports.h"
#include "platform/thread.h"

namespace sorvel::test {
namespace {

constexpr uint32_t kSerial = 123456789;

// The engine's own export table, read from the library file without starting the engine.
const std::vector<EngineExport>& EngineTable() {
    static const std::vector<EngineExport> table = [] {
        void* engine = dlopen(SORVEL_ENGINE, RTLD_NOW | RTLD_LOCAL);
        const auto exports =
            engine ? reinterpret_cast<decltype(&SorvelEngineExports)>(dlsym(engine, kEngineExportsSymbol)) : nullptr;
        return exports ? *exports() : std::vector<EngineExport>{};
    }();
    return table;
}

std::set<std::string> EngineNames() {
    std::set<std::string> names;
    for (const EngineExport& e : EngineTable()) names.insert(e.mangled);
    return names;
}

TEST(EngineExports, EveryEntryTheEngineExportsIsARowOfTheApisTableUnderTheSameName) {
    std::set<std::string> rows;
    for (const EntryRow& row : kEntryRows) rows.insert(row.mangled());
    ASSERT_FALSE(EngineTable().empty());
    for (const EngineExport& e : EngineTable()) {
        EXPECT_TRUE(rows.count(e.mangled)) << e.entry << " " << e.mangled;
    }
    // What the Quirn binder requires, the engine has.
    const std::set<std::string> exported = EngineNames();
    for (const EntryRow& row : kEntryRows) {
        if (row.marks[EngineTypeQuirn] != 'R') continue;
        EXPECT_TRUE(exported.count(row.mangled())) << row.entry;
    }
}

class EngineExportsThroughTheApi : public ScannerHost {};

TEST_F(EngineExportsThroughTheApi, EachExportReachesTheEngineWhenItsBinderLooksAndTheEngineHasTheEntry) {
    Plug(kSerial, 0);
    ListDevices(1);
    Device device;
    ASSERT_TRUE(Start(device, kSerial));
    ASSERT_TRUE(WaitFor([&] { return State(device.Id()) == DeviceStateChangeParameters; }));
    std::map<std::string, std::string> mangled;
    for (const EntryRow& row : kEntryRows)
        if (row.marks[EngineTypeQuirn] != '-') mangled[row.entry + std::string(" ") + row.exportName] = row.mangled();
    const std::set<std::string> exported = EngineNames();
    // The engine's own threads go on logging while the calls are made: only the lines this
    // thread wrote are the call's.
    char thisThread[16];
    std::snprintf(thisThread, sizeof thisThread, "] 0x%08x ", static_cast<unsigned>(GetCurrentThreadId()));
    for (const ExportCall& row : ExportCalls()) {
        SCOPED_TRACE(row.exportName);
        const auto name = mangled.find(row.entry + std::string(" ") + row.exportName);
        // f29 and f30 rows are the Lorix forms; the Quirn binder looks for neither.
        const bool reached = row.marks[EngineTypeQuirn] != '-' && name != mangled.end() && exported.count(name->second);
        ClearLog();
        TakeApiError();
        // Zeros and null pointers: the engine refuses them by its own rules, and does nothing.
        row.call(device.Id(), true);
        const uint32_t error = TakeApiError();
        size_t engineLines = 0;
        for (const std::string& line : Log())
            engineLines += line.find(thisThread) != std::string::npos && line.find("(SrApi") == std::string::npos;
        if (reached) {
            // Passed on: whatever the engine answered, the API added no error of its own.
            EXPECT_EQ(error, static_cast<uint32_t>(ApiErrorNone));
            EXPECT_EQ(Logged("SRAPI: "), 0u);
        } else {
            EXPECT_EQ(error,
                      static_cast<uint32_t>(row.door == EntryDoor::Service ? ApiErrorNone : ApiErrorNotSupported));
            EXPECT_EQ(engineLines, 0u);
        }
    }
    EXPECT_EQ(ShutDown(device.Id()), 1);
}

}  // namespace
}  // namespace sorvel::test
