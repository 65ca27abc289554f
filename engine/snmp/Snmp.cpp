// The SNMP reporting object: client binding, agent registration, record hand-over and the
// workstation identity, in both builds.
#include "snmp/Snmp.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "common/EventLogger.h"
#include "common/OmnelUtils.h"
#include "common/SnmpEngineTypes.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/sync.h"

namespace {

// The client library's entries, in binding order, by their mangled names; all but the last
// are required.
struct ClientEntry {
    const char* name;
    bool required;
};
constexpr ClientEntry kClientEntries[] = {
    {"_Z2f1v", true},         // int f1(): the agent accepts data
    {"_Z2f2jPFiPvE", true},   // int f2(unsigned type, int (*callback)(void*)): register an engine
    {"_Z2f9v", true},         // int f9(): register the API library
    {"_Z2f3jj", true},        // int f3(unsigned type, unsigned serial): register a device
    {"_Z2f4PcPi", true},      // int f4(char* record, int* error): send
    {"_Z2f5j", true},         // int f5(unsigned type): unregister an engine
    {"_Z3f10v", true},        // int f10(): unregister the API library
    {"_Z2f6jjPc", true},      // int f6(unsigned type, unsigned serial, char* text): unregister a device
    {"_Z2f7Pv", true},        // int f7(void* notification): give a notification back
    {"_Z2f8jj", true},        // int f8(unsigned, unsigned): clear a registration
    {"_Z3f11jPvj", true},     // int f11(unsigned number, void* destination, unsigned): configuration
    {"_Z3f12PcPi", true},     // int f12(char* record, int* error): queue
    {"_Z3f13PFvPcE", false},  // int f13(void (*callback)(char*)): log callback
};

using NoArgumentFn = int (*)();
using ConnectEngineFn = int (*)(unsigned, SnmpIncomingCallback);
using NumberFn = int (*)(unsigned);
using TwoNumbersFn = int (*)(unsigned, unsigned);
using RecordFn = int (*)(char*, int*);
using DisconnectDeviceFn = int (*)(unsigned, unsigned, char*);
using PointerFn = int (*)(void*);
using ConfigurationFn = int (*)(unsigned, void*, unsigned);

constexpr DWORD kWorkstationIdBytes = 64;

// Destroyed by DestroyInstance only: not among the exit handlers' static objects, which may run
// before the detach of the library that holds the object and still shuts it down.
std::mutex g_instanceMutex;
std::unique_ptr<CSnmp>& Instance() {
    static auto* instance = new std::unique_ptr<CSnmp>;
    return *instance;
}

const char* EntityText(uint32_t entity) {
    return entity == kSnmpAgent ? "AGENT" : entity == kSnmpDevice ? "DEVICE" : "LIBRARY";
}

bool IsEngineType(uint32_t type) { return FindSnmpEngineType(type) != nullptr; }
bool IsLibraryType(uint32_t type) { return type == 10000 || type == 10001; }

}  // namespace

CSnmp* CSnmp::GetInstance() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (!Instance()) Instance().reset(new CSnmp());
    return Instance().get();
}

void CSnmp::DestroyInstance() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    Instance().reset();
}

CSnmp::CSnmp() {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvan\\SNMP", 0, KEY_READ, &key) != ERROR_SUCCESS) {
        LOG_LINE(0, LOG_WARN, "CSnmp::CSnmp() SNMP registry key not found!");
        return;
    }
    DWORD value = 0, type = 0, size = sizeof value;
    if (RegQueryValueEx(key, "LogVerbosity", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
        type == REG_DWORD) {
        verbosity_ = value;
        LOG_LINE(0, LOG_MESS, "CSnmp::CSnmp() SNMP LogVerbosity set to 0x%02x", verbosity_);
    } else {
        LOG_LINE(0, LOG_MESS, "CSnmp::CSnmp() SNMP LogVerbosity registry key not found (default 0x%02x)", verbosity_);
    }
    RegCloseKey(key);
}

CSnmp::~CSnmp() {
    if (client_) FreeLibrary(client_);
}

int CSnmp::SetLogCallback(SnmpLogCallback callback) {
    const auto set = Bound<int (*)(SnmpLogCallback)>(kF13);
    return set ? set(callback) : 0;
}

void CSnmp::SetLibraryPath(const char* path) {
    if (!path) return;
    std::string text(path, strnlen(path, MAX_PATH - 1));
    const size_t slash = text.rfind('/');
    std::lock_guard<std::mutex> lock(folderMutex_);
    folder_ = slash == std::string::npos ? std::string() : text.substr(0, slash == 0 ? 1 : slash);
}

std::string CSnmp::LibraryFolder() const {
    std::lock_guard<std::mutex> lock(folderMutex_);
    return folder_;
}

void CSnmp::ClearEntries() {
    for (auto& entry : entries_) entry = nullptr;
}

int CSnmp::ServiceStartUp(const char* caller, uint32_t engineType, SnmpIncomingCallback callback) {
    if (!caller) return 0;
    LOG_LINE(0, LOG_CALL, "--CSnmp::ServiceStartUp()... %s", caller);
    // Only ever by full path from a known folder: no search order finds a planted library.
    const std::string folder = LibraryFolder();
    if (!client_) client_ = folder.empty() ? nullptr : platform::LoadLibraryFromFolder(folder, kClientLibrary);
    if (!client_) {
        LOG_LINE(0, LOG_WARN, "--CSnmp::ServiceStartUp, SNMP client library loading failed (Err = %u)",
                 folder.empty() ? static_cast<DWORD>(ERROR_FILE_NOT_FOUND) : GetLastError());
        return 0;
    }
    clientLoaded_ = true;
    for (int i = 0; i < kEntries; ++i) {
        entries_[i] = GetProcAddress(client_, kClientEntries[i].name);
        if (!entries_[i].load() && kClientEntries[i].required) {
            LOG_LINE(0, LOG_ERROR, "--CSnmp::ServiceStartUp, Get Procedure Address failed");
            ClearEntries();
            return 0;
        }
    }
    // The client library writes its own lines through the host's callback too; both take a
    // zero-terminated line and leave it as it is.
    if (engineType == kLibraryType && Bound<void*>(kF13))
        SetLogCallback(reinterpret_cast<SnmpLogCallback>(EventLogger::GetLogCallback()));
    started_ = true;
    const int result = ConnectToAgent(engineType, callback);
    uint32_t period = 0, interval = 0;
    if (!LoadConfigParameter(1, &period, 0)) {
        LOG_LINE(0, LOG_ERROR, "--CSnmp::ServiceStartUp, Failed to load config param(%d)", 1);
        period = 0;
    }
    if (!LoadConfigParameter(2, &interval, 0)) {
        LOG_LINE(0, LOG_ERROR, "--CSnmp::ServiceStartUp, Failed to load config param(%d)", 2);
        interval = 0;
    }
    summaryPeriod_ = period;
    samplingInterval_ = interval;
    if (Verbose())
        LOG_LINE(0, LOG_MESS, "--CSnmp::ServiceStartUp, SNMP client library loaded (hInstance 0x%08X)",
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(client_)));
    return result;
}

int CSnmp::LoadConfigParameter(uint32_t number, void* destination, uint32_t size) {
    const auto configuration = Bound<ConfigurationFn>(kF11);
    return configuration ? configuration(number, destination, size) : 0;
}

int CSnmp::ServiceShutDown(const char* caller, uint32_t engineType) {
    LOG_LINE(0, LOG_CALL, "--CSnmp::ServiceShutDown(0x%p)... %s", static_cast<void*>(client_), caller ? caller : "");
    if (!client_) return 1;
    if (started_) DisconnectFromAgent(engineType);
    if (Verbose()) LOG_LINE(0, LOG_MESS, "--CSnmp::ServiceShutDown, calling FreeLibrary(SNMPClient)");
    started_ = false;
    ClearEntries();
    if (!FreeLibrary(client_)) {
        LOG_LINE(0, LOG_ERROR, "--CSnmp::ServiceShutDown, freeing SNMPClient library failed.");
        client_ = nullptr;
        clientLoaded_ = false;
        return 0;
    }
    client_ = nullptr;
    clientLoaded_ = false;
    return 1;
}

int CSnmp::ConnectToAgent(uint32_t engineType, SnmpIncomingCallback callback) {
    if (IsEngineType(engineType)) return callback ? Bound<ConnectEngineFn>(kF2)(engineType, callback) : 0;
    if (IsLibraryType(engineType)) return Bound<NoArgumentFn>(kF9)();
    LOG_LINE(0, LOG_ERROR, "--CSnmp::ConnectToAgent, engine type not found (%u) ", engineType);
    return 0;
}

int CSnmp::DisconnectFromAgent(uint32_t engineType) {
    if (IsEngineType(engineType)) {
        const auto disconnect = Bound<NumberFn>(kF5);
        return disconnect ? disconnect(engineType) : 0;
    }
    if (IsLibraryType(engineType)) {
        const auto disconnect = Bound<NoArgumentFn>(kF10);
        return disconnect ? disconnect() : 0;
    }
    LOG_LINE(0, LOG_ERROR, "--CSnmp::DisconnectFromAgent, engine type not found (%u) ", engineType);
    return 0;
}

int CSnmp::IsAgentAvailable() {
    const auto available = Bound<NoArgumentFn>(kF1);
    return available ? available() : 0;
}

int CSnmp::ConnectDeviceToAgent(const char* caller, uint32_t engineType, uint32_t serialNumber) {
    LOG_LINE(serialNumber, LOG_CALL, "--CSnmp::ConnectDeviceToAgent(%s, Type:%u, SN:%d)", caller ? caller : "",
             engineType, static_cast<int>(serialNumber));
    const auto connect = Bound<TwoNumbersFn>(kF3);
    return connect ? connect(engineType, serialNumber) : 0;
}

int CSnmp::DisconnetDeviceFromAgent(uint32_t engineType, uint32_t serialNumber, const char* text) {
    const auto disconnect = Bound<DisconnectDeviceFn>(kF6);
    if (!text || !disconnect) return 0;
    std::string copy = text;
    return disconnect(engineType, serialNumber, copy.data());
}

int CSnmp::ClearConnection(uint32_t serialNumber) {
    LOG_LINE(0, LOG_CALL, "--CSnmp::ClearConnection() without Dev SN");
    const auto clear = Bound<TwoNumbersFn>(kF8);
    return clear ? clear(0, serialNumber) : 0;
}

int CSnmp::ClearConnection(uint32_t first, uint32_t second) {
    LOG_LINE(0, LOG_CALL, "--CSnmp::ClearConnection()");
    const auto clear = Bound<TwoNumbersFn>(kF8);
    return clear ? clear(first, second) : 0;
}

int CSnmp::HandOver(SnmpData* record, int32_t* error, const char* caller, bool queued) {
    const auto send = Bound<RecordFn>(queued ? kF12 : kF4);
    if (!record || !send) return 0;
    record->sequence = ++sequence_;
    if (verbosity_ & (queued ? 1u : 2u)) {
        char group[16];
        if (record->dataGroup <= 1) std::snprintf(group, sizeof group, "%s", record->dataGroup ? "TRAP" : "MIB_DATA");
        else std::snprintf(group, sizeof group, "%u", record->dataGroup);
        const char* name = queued ? "--CSnmp::EnqueueDataToAgent" : "--CSnmp::SendDataToAgent";
        if (caller)
            LOG_LINE(0, LOG_MESS, "%s(Entity:%s, Data Group:%s, OID:%06X), called by %s", name,
                     EntityText(record->entity), group, record->objectId, caller);
        else
            LOG_LINE(0, LOG_MESS, "%s(Entity:%s, Data Group:%s, OID:%06X)", name, EntityText(record->entity), group,
                     record->objectId);
    }
    return send(reinterpret_cast<char*>(record), error);
}

int CSnmp::SendDataToAgent(SnmpData* record, int32_t* error, const char* caller) {
    return HandOver(record, error, caller, false);
}

int CSnmp::EnqueueDataToAgent(SnmpData* record, int32_t* error, const char* caller) {
    return HandOver(record, error, caller, true);
}

int CSnmp::FreeData(void* notification) {
    LOG_LINE(0, LOG_CALL, "--CSnmp::FreeData()");
    const auto free = Bound<PointerFn>(kF7);
    return notification && free ? free(notification) : 0;
}

int CSnmp::GetWorkstationId(char* destination, uint32_t size) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvan\\ClientAgent", 0, KEY_READ, &key) != ERROR_SUCCESS) {
        LOG_LINE(0, LOG_WARN, "--CSnmp::GetWorkstationId(), CorvanClientAgent registry key not found!");
        return 0;
    }
    char text[kWorkstationIdBytes + 1] = {};
    DWORD type = 0, bytes = kWorkstationIdBytes;
    const LONG read = RegQueryValueEx(key, "WorkstationID", nullptr, &type, reinterpret_cast<BYTE*>(text), &bytes);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
        LOG_LINE(0, LOG_WARN, "--CSnmp::GetWorkstationId(), WorkstationID registry key not found!");
        return 0;
    }
    const size_t length = strnlen(text, kWorkstationIdBytes);
    if (!destination || length >= size) return 0;
    std::memcpy(destination, text, length + 1);
    return 1;
}

uint32_t CSnmp::GetMacAddressId() {
    const std::string text = GetMacAddressText();
    if (text.empty()) return 0;
    return static_cast<uint32_t>(std::strtoul(text.substr(text.size() > 8 ? text.size() - 8 : 0).c_str(), nullptr, 16));
}

std::string CSnmp::GetMacAddressText() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return std::string();
    // Hardware addresses by adapter name, then the first adapter (in list order) that has an
    // IPv4 address other than 0.0.0.0.
    std::map<std::string, const uint8_t*> hardware;
    for (ifaddrs* a = list; a; a = a->ifa_next)
        if (a->ifa_addr && a->ifa_addr->sa_family == AF_PACKET) {
            const auto* link = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
            if (link->sll_halen == 6) hardware[a->ifa_name] = link->sll_addr;
        }
    std::string text;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & IFF_LOOPBACK)) continue;
        if (reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr == 0) continue;
        const auto found = hardware.find(a->ifa_name);
        if (found == hardware.end()) continue;
        const uint8_t* mac = found->second;
        char hex[13];
        std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x%02x%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
        text = hex;
        break;
    }
    freeifaddrs(list);
    return text;
}
