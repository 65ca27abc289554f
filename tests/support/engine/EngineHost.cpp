// The engine test host.
#include "support/engine/EngineHost.h"

#include <dirent.h>

#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>

#include "platform/module.h"
#include "platform/sync.h"
#include "support/settings/SettingsTestSupport.h"
#include "support/TestUsbBackend.h"

namespace sorvel::test {

namespace {

std::mutex g_logMutex;
std::vector<std::string> g_log;

void Record(char* line) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_log.emplace_back(line);
}

}  // namespace

EngineHost::EngineHost() {
    SelectTestUsbBackend();
    WriteEngineRegistry();
#ifndef SORVEL_TEST_REAL_CLOCK
    installed_.emplace(clock_);
    participant_ = std::make_unique<platform::ScopedParticipant>(clock_);
#endif
    ClearLog();
}

EngineHost::~EngineHost() {
    Unload();
    relayServer_.reset();
    relayService_.reset();
    sim::Simulator::Instance().DetachAll();
}

void EngineHost::RunRelayService() {
    relayServer_ = std::make_unique<sim::RelayServer>();
    relayService_ = std::make_unique<platform::ServiceRegistration>("CorvanUDS");
    WriteEngineRegistry({{"Software\\Corvan\\SorvelAPI", {{"UDSPort", uint32_t{relayServer_->Port()}}}}});
}

void EngineHost::WriteEngineRegistry(const std::vector<RegKey>& extra) {
    // Without the recognition libraries a device starts only when the settings allow it.
    std::vector<RegKey> keys{{kEngineKey, {}}, kWithoutRecognition};
    keys.insert(keys.end(), extra.begin(), extra.end());
    WriteMachineHive(folders_, keys);
}

void EngineHost::Load() {
    engine_ = LoadLibrary(enginePath_.c_str());
    ASSERT_NE(engine_, nullptr) << platform::LastLoadError();
    const auto table = reinterpret_cast<decltype(&SorvelEngineExports)>(GetProcAddress(engine_, kEngineExportsSymbol));
    ASSERT_NE(table, nullptr);
    for (const EngineExport& e : *table()) {
        void* address = GetProcAddress(engine_, e.mangled.c_str());
        ASSERT_NE(address, nullptr) << e.entry << " is not exported as " << e.mangled;
        exports_[e.entry] = address;
    }
    // An engine without a log entry (the null family's) logs nothing to the test.
    if (exports_.count("devfunc090")) {
        ASSERT_EQ(Entry<decltype(&devfunc090)>("devfunc090")(&Record), 1);
    }
}

void EngineHost::Unload() {
    if (!engine_) return;
    if (exports_.count("devfunc090")) Entry<decltype(&devfunc090)>("devfunc090")(nullptr);
    FreeLibrary(engine_);
    engine_ = nullptr;
    exports_.clear();
}

std::vector<std::string> EngineHost::StartAndList(size_t count) {
    EXPECT_EQ(Entry<decltype(&svc000)>("svc000")(), 1);
    std::vector<std::string> serials;
    WaitFor([&] {
        char list[32][11] = {};
        uint32_t found = 0;
        if (!Entry<decltype(&devfunc071)>("devfunc071")(list, 32, &found)) return false;
        serials.assign(&list[0], &list[0] + found);
        return found == count;
    });
    return serials;
}

uint32_t EngineHost::ApiError() const {
    uint32_t error = 0xFFFFFFFF;
    Entry<decltype(&devfunc004)>("devfunc004")(&error);
    return error;
}

std::vector<std::string> EngineHost::Log() {
    std::lock_guard<std::mutex> lock(g_logMutex);
    return g_log;
}

void EngineHost::ClearLog() {
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_log.clear();
}

bool EngineHost::Logged(const std::string& part) {
    for (const std::string& line : Log())
        if (line.find(part) != std::string::npos) return true;
    return false;
}

std::set<std::string> EngineHost::DynamicSymbols(const std::string& path) {
    std::set<std::string> names;
    const std::string command = "nm -D --defined-only --format=posix '" + path + "' 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return names;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe.get())) {
        const std::string text(line);
        names.insert(text.substr(0, text.find(' ')));
    }
    return names;
}

std::vector<std::string> EngineHost::ThreadNames() {
    std::vector<std::string> names;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return names;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        if (std::getline(comm, name)) names.push_back(name);
    }
    closedir(tasks);
    return names;
}

}  // namespace sorvel::test
