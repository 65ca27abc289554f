// A host program's view of the engine library for the tests: loaded by full path through the
// platform's LoadLibrary, every entry of the export table resolved, simulated scanners on the
// bus, the engine's log lines collected through its log callback, all in virtual time (or on
// the real clock, in the program built for it).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quirn/entry/DeviceEntries.h"
#include "entry/EngineExports.h"
#include "quirn/entry/ServiceEntries.h"
#include "platform/clock.h"
#include "support/settings/SettingsTestSupport.h"
#include "platform/service_manager.h"
#include "quirn/sim/QuirnScanner.h"
#include "sim/RelayServer.h"
#include "sim/Simulator.h"
#include "support/TestFolders.h"
#include "support/WaitFor.h"

namespace sorvel::test {

enum class EngineMode { Direct, Relay };

class EngineHost : public ::testing::Test {
public:
    // The entry point of `name` (its own name in the export table), as its declared type.
    template <typename Fn>
    Fn Entry(const char* name) const {
        return reinterpret_cast<Fn>(exports_.at(name));
    }
    // The engine's API error, read through its entry.
    uint32_t ApiError() const;
    // The names of this process's threads.
    static std::vector<std::string> ThreadNames();
    // Every symbol that the library at `path` defines among its dynamic symbols.
    static std::set<std::string> DynamicSymbols(const std::string& path);

protected:
    EngineHost();
    ~EngineHost() override;

    // Stands in for the USB-sharing service before the engine loads: the engine then runs in
    // relay mode over the simulated scanners.
    void RunRelayService();
    // Loads the engine of enginePath_ (and fails the test when it refuses); every export resolved,
    // and the engine's log callback set when it has the entry.
    void Load();
    void Unload();
    // svc000, then waits until the engine lists `count` scanners; their serial numbers.
    std::vector<std::string> StartAndList(size_t count);
    uint64_t Attach(uint32_t serialNumber) {
        return sim::Simulator::Instance().Attach(sim::kQuirnScanner, serialNumber);
    }

    // The engine's registry: its key and the settings a device starts with here (no
    // recognition libraries), with `extra` keys.
    void WriteEngineRegistry(const std::vector<RegKey>& extra = {});

    // The engine's log lines since the last ClearLog.
    static std::vector<std::string> Log();
    static void ClearLog();
    static bool Logged(const std::string& part);

    TestFolders folders_;
    // Virtual time, unless the program was built to run on the real clock
    // (SORVEL_TEST_REAL_CLOCK): then clock_ stays uninstalled and unused.
    platform::VirtualClock clock_;
    std::optional<platform::ScopedClock> installed_;
    std::unique_ptr<platform::ScopedParticipant> participant_;
    std::unique_ptr<platform::ServiceRegistration> relayService_;
    std::unique_ptr<sim::RelayServer> relayServer_;
    std::string enginePath_ = SORVEL_ENGINE;  // the engine family's library
    HMODULE engine_ = nullptr;
    std::map<std::string, void*> exports_;
};

}  // namespace sorvel::test
