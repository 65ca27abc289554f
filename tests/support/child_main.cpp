// Test helper program: does one thing across a process border, as the arguments say.
//   mutex-exists <name>               exit 0 when the named mutex exists elsewhere
//   hold-mutex <name> <ms> <flagfile> take the mutex, create <flagfile>, hold it <ms>, exit
//   log <count> <tag>                 write <count> lines to the shared log
//   reg-set-dword <subkey> <name> <value>   set a DWORD in the machine hive
//   power-sigterm <record> <ready>     let SIGTERM raise a shut-down, write each notice's kind
//                                      to <record>, create <ready> and wait for the signal
//   load-library <path>                exit 0 when the library loads, 5 when it refuses to
//   load-remove-exit <path> <folder>   load the library, remove <folder>, exit with the library
//                                      still loaded (its detach runs as the process ends)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/EventLogger.h"
#include "platform/clock.h"
#include "platform/module.h"
#include "platform/power_events.h"
#include "platform/registry.h"
#include "platform/sync.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string command = argv[1];
    if (command == "mutex-exists" && argc == 3) {
        HANDLE mutex = CreateMutex(nullptr, FALSE, argv[2]);
        const bool exists = GetLastError() == ERROR_ALREADY_EXISTS;
        CloseHandle(mutex);
        return exists ? 0 : 1;
    }
    if (command == "hold-mutex" && argc == 5) {
        HANDLE mutex = CreateMutex(nullptr, FALSE, argv[2]);
        if (WaitForSingleObject(mutex, 10000) != WAIT_OBJECT_0) return 3;
        std::ofstream(argv[4]) << "held";
        Sleep(static_cast<DWORD>(std::atoi(argv[3])));
        ReleaseMutex(mutex);
        CloseHandle(mutex);
        return 0;
    }
    if (command == "log" && argc == 4) {
        EventLogger* logger =
            EventLogger::Create(EventLogger::DefaultLogPath().c_str(), EventLogger::ReadLogSettings());
        const int count = std::atoi(argv[2]);
        for (int i = 0; i < count; ++i)
            logger->Print(__FILE__, __LINE__, 0, LOG_MESS, "%s line %d %s", argv[3], i,
                          std::string(200, argv[3][0]).c_str());
        EventLogger::Destroy();
        return 0;
    }
    if (command == "reg-set-dword" && argc == 5) {
        HKEY key;
        if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, argv[2], 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != 0)
            return 3;
        const DWORD value = static_cast<DWORD>(std::strtoul(argv[4], nullptr, 0));
        const LONG rc = RegSetValueEx(key, argv[3], 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
        RegCloseKey(key);
        return rc == ERROR_SUCCESS ? 0 : 4;
    }
    if (command == "power-sigterm" && argc == 4) {
        const std::string record = argv[2];
        platform::SubscribePowerEvents([record](const platform::PowerEvent& event) {
            std::ofstream(record, std::ios::app) << static_cast<int>(event.kind) << ' ' << event.proceed << '\n';
        });
        if (!platform::InstallShutdownSignalHandler()) return 3;
        std::ofstream(argv[3]) << "ready";
        for (int i = 0; i < 2000; ++i) Sleep(10);
        return 4;
    }
    if (command == "load-library" && argc == 3) {
        HMODULE module = LoadLibrary(argv[2]);
        if (!module) return GetLastError() == static_cast<DWORD>(ERROR_DLL_INIT_FAILED) ? 5 : 6;
        FreeLibrary(module);
        return 0;
    }
    if (command == "load-remove-exit" && argc == 4) {
        if (!LoadLibrary(argv[2])) return 6;
        std::error_code ignored;
        std::filesystem::remove_all(argv[3], ignored);
        return 0;
    }
    return 2;
}
