// The SNMP reporting object: client binding, agent registration, record hand-over and traps.
#include "snmp/Snmp.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "common/OmnelUtils.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/sync.h"
#include "settings/IqaEngine.h"
#include "settings/OcrEngine.h"

namespace {

// The client library's entries, in binding order, by their mangled names; all but the last
// are required.
struct ClientEntry {
    const char* name;
    bool required;
};
constexpr ClientEntry kClientEntries[] = {
    {"_Z2f1v", true},           // int f1(): the agent accepts data
    {"_Z2f2jPFiPvE", true},     // int f2(unsigned type, int (*callback)(void*)): register an engine
    {"_Z2f9v", true},           // int f9(): register the API library
    {"_Z2f3jj", true},          // int f3(unsigned type, unsigned serial): register a device
    {"_Z2f4PcPi", true},        // int f4(char* record, int* error): send
    {"_Z2f5j", true},           // int f5(unsigned type): unregister an engine
    {"_Z3f10v", true},          // int f10(): unregister the API library
    {"_Z2f6jjPc", true},        // int f6(unsigned type, unsigned serial, char* text): unregister a device
    {"_Z2f7Pv", true},          // int f7(void* notification): give a notification back
    {"_Z2f8jj", true},          // int f8(unsigned, unsigned): clear a registration
    {"_Z3f11jPvj", true},       // int f11(unsigned number, void* destination, unsigned): configuration
    {"_Z3f12PcPi", true},       // int f12(char* record, int* error): queue
    {"_Z3f13PFvPcE", false},    // int f13(void (*callback)(char*)): log callback
};

using NoArgumentFn = int (*)();
using ConnectEngineFn = int (*)(unsigned, SnmpIncomingCallback);
using NumberFn = int (*)(unsigned);
using TwoNumbersFn = int (*)(unsigned, unsigned);
using RecordFn = int (*)(char*, int*);
using DisconnectDeviceFn = int (*)(unsigned, unsigned, char*);
using PointerFn = int (*)(void*);
using ConfigurationFn = int (*)(unsigned, void*, unsigned);

constexpr uint32_t kLibraryEntity = 0;
constexpr uint32_t kDeviceEntity = 1;
constexpr uint32_t kAppErrorOid = 0x2A0B4;
constexpr uint32_t kSwErrorOid = 0x2A0B6;
constexpr uint32_t kUsbDriverErrorOid = 0x2A0B7;
constexpr uint32_t kDeviceErrorOid = 0x2A0B5;
constexpr uint32_t kStateChangeOid = 0x2A0A7;
constexpr uint32_t kCartridgeEmptyOid = 0x2A0AF;
constexpr uint32_t kAppErrorMarker = 10000;
constexpr size_t kMaxTrapText = 255;
constexpr size_t kMaxDriverText = 99;

std::mutex g_instanceMutex;
std::unique_ptr<CSnmp>& Instance() {
    static std::unique_ptr<CSnmp> instance;
    return instance;
}

const char* EntityText(uint32_t entity) { return entity == 2 ? "AGENT" : entity == 1 ? "DEVICE" : "LIBRARY"; }

void SetText(SnmpData& record, uint32_t item, const char* text, size_t limit) {
    const size_t length = text ? strnlen(text, limit) : 0;
    record.SetItemData(item, text, static_cast<uint32_t>(length), SnmpData::kText);
}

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
    if (RegQueryValueEx(key, "LogVerbosity", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
            ERROR_SUCCESS &&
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
    started_ = true;
    const int result = ConnectToAgent(engineType, callback);
    const auto configuration = Bound<ConfigurationFn>(kF11);
    uint32_t period = 0, interval = 0;
    if (!configuration(1, &period, 0)) {
        LOG_LINE(0, LOG_ERROR, "--CSnmp::ServiceStartUp, Failed to load config param(%d)", 1);
        period = 0;
    }
    if (!configuration(2, &interval, 0)) {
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
    if ((engineType >= 1 && engineType <= 7) || engineType == 9)
        return callback ? Bound<ConnectEngineFn>(kF2)(engineType, callback) : 0;
    if (engineType == 10000 || engineType == 10001) return Bound<NoArgumentFn>(kF9)();
    LOG_LINE(0, LOG_ERROR, "--CSnmp::ConnectToAgent, engine type not found (%u) ", engineType);
    return 0;
}

int CSnmp::DisconnectFromAgent(uint32_t engineType) {
    if ((engineType >= 1 && engineType <= 7) || engineType == 9) {
        const auto disconnect = Bound<NumberFn>(kF5);
        return disconnect ? disconnect(engineType) : 0;
    }
    if (engineType == 10000 || engineType == 10001) {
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

// The image-quality thread samples images on a recognition context and an image-quality
// context of its own; with the recognition libraries of this build neither starts, so the
// thread never runs and there are no users to count.
int CSnmp::OcrIqaEngineLoad() {
    if (Verbose()) LOG_LINE(0, LOG_CALL, "--CSnmp::OcrIqaEngineLoad(%u,%u)", 0u, samplingInterval_.load());
    if (samplingInterval_ == 0) return 0;
    OcrContext ocr(nullptr);
    if (OCREngineStartUp(ocr) != 0) {
        LOG_LINE(0, LOG_WARN, "--CSnmp could not startup OCR.");
        OCREngineShutDown(ocr);
        return 0;
    }
    LOG_LINE(0, LOG_MESS, "--CSnmp has startup OCR.");
    IqaContext iqa;
    if (IQAEngineStartUp(iqa) != 0) LOG_LINE(0, LOG_WARN, "--CSnmp could not startup IQA.");
    IQAEngineShutDown(iqa);
    OCREngineShutDown(ocr);
    return 0;
}

int CSnmp::OcrIqaEngineUnLoad() {
    LOG_LINE(0, LOG_CALL, "--CSnmp::OcrIqaEngineUnLoad(%u)", 0u);
    LOG_LINE(0, LOG_CALL, "--CSnmp::OcrIqaEngineUnLoad()");
    return 0;
}

// What every trap shares: the checks, the record's header and item 0 (the workstation for the
// library entity, the device's serial number for a device), the hand-over into the queue.
template <typename Fill>
int CSnmp::Trap(const TrapKind& kind, uint32_t entity, uint32_t instance, int32_t* error, Fill fill) {
    const uint32_t tag = entity == kDeviceEntity ? instance : 0;
    if (!error) {
        LOG_LINE(tag, LOG_ERROR, "--%s(): %s", kind.name,
                 entity == kDeviceEntity ? "NULL Error or Device pointer" : "NULL Error pointer");
        return 0;
    }
    if (!IsStarted()) {
        if (Verbose())
            LOG_LINE(tag, LOG_WARN, "--%s(), unable to send %s Trap, Snmp Client not loaded or properly initialized.",
                     kind.name, kind.trapName);
        return 0;
    }
    SnmpData record{};
    record.entity = entity;
    record.instance = instance;
    record.dataGroup = SnmpData::kTrap;
    record.objectId = kind.objectId;
    record.itemCount = kind.items;
    record.SetItemUnsigned(0, instance);
    fill(record);
    const int result = EnqueueDataToAgent(&record, error, "QnEngine");
    if (result) LOG_LINE(tag, LOG_MESS, "--%s(), %s Trap enqueued.", kind.name, kind.trapName);
    else LOG_LINE(tag, LOG_WARN, "--%s(), %s Trap failed.", kind.name, kind.trapName);
    return result;
}

int CSnmp::SnmpSendAppErrorTrap(int32_t code, const char* text, int32_t* error) {
    if (Verbose()) LOG_LINE(0, LOG_CALL, "--SnmpSendAppErrorTrap(%u, %s)", code, text ? text : "");
    const TrapKind kind{"SnmpSendAppErrorTrap", "App Error", kAppErrorOid, 4};
    return Trap(kind, kLibraryEntity, GetMacAddressId(), error, [&](SnmpData& r) {
        r.SetItemInteger(1, code);
        SetText(r, 2, text, kMaxTrapText);
        r.SetItemUnsigned(3, kAppErrorMarker);
    });
}

int CSnmp::SnmpSendSwErrorTrap(int32_t code, const char* text, int32_t* error) {
    if (Verbose()) LOG_LINE(0, LOG_CALL, "--SnmpSendSwErrorTrap(%u) LIBRARY", code);
    const TrapKind kind{"SnmpSendSwErrorTrap", "SW Error", kSwErrorOid, 3};
    return Trap(kind, kLibraryEntity, GetMacAddressId(), error, [&](SnmpData& r) {
        r.SetItemInteger(1, code);
        SetText(r, 2, text, kMaxTrapText);
    });
}

int CSnmp::SnmpSendSwErrorTrap(uint32_t serialNumber, uint32_t /*engineType*/, int32_t code, const char* text,
                               int32_t* error) {
    if (Verbose()) LOG_LINE(serialNumber, LOG_CALL, "--SnmpSendSwErrorTrap(%u) DEVICE", code);
    const TrapKind kind{"SnmpSendSwErrorTrap", "SW Error", kSwErrorOid, 3};
    return Trap(kind, kDeviceEntity, serialNumber, error, [&](SnmpData& r) {
        r.SetItemInteger(1, code);
        SetText(r, 2, text, kMaxTrapText);
    });
}

int CSnmp::SnmpSendUsbDriverErrorTrap(uint32_t serialNumber, uint32_t /*engineType*/, const char* callText,
                                      int32_t code, const char* message, int32_t* error) {
    if (Verbose()) LOG_LINE(serialNumber, LOG_CALL, "--SnmpSendUsbDriverErrorTrap(%u)", code);
    const TrapKind kind{"SnmpSendUsbDriverErrorTrap", "USB Error", kUsbDriverErrorOid, 5};
    return Trap(kind, kDeviceEntity, serialNumber, error, [&](SnmpData& r) {
        char driver[100] = {};
        COmnelUtils().GetUsbDriverVersion(driver, sizeof driver, "Qn");
        r.SetItemInteger(1, code);
        SetText(r, 2, driver, kMaxDriverText);
        SetText(r, 3, callText, kMaxTrapText);
        SetText(r, 4, message, kMaxTrapText);
    });
}

int CSnmp::SnmpSendDeviceErrorTrap(uint32_t serialNumber, uint32_t /*engineType*/, int32_t type, const char* text,
                                   int32_t* error) {
    if (Verbose()) LOG_LINE(serialNumber, LOG_CALL, "--SnmpSendDeviceErrorTrap(%d)", type);
    const TrapKind kind{"SnmpSendDeviceErrorTrap", "Device Error", kDeviceErrorOid, 3};
    return Trap(kind, kDeviceEntity, serialNumber, error, [&](SnmpData& r) {
        r.SetItemInteger(1, type);
        SetText(r, 2, text, kMaxTrapText);
    });
}

int CSnmp::SnmpSendDeviceStateChangeTrap(uint32_t serialNumber, uint32_t engineType, int32_t snmpState,
                                         int32_t* error) {
    if (Verbose()) LOG_LINE(serialNumber, LOG_CALL, "--SnmpSendDeviceStateChangeTrap(%d)", snmpState);
    const TrapKind kind{"SnmpSendDeviceStateChangeTrap", "State Change", kStateChangeOid, 3};
    return Trap(kind, kDeviceEntity, serialNumber, error, [&](SnmpData& r) {
        r.SetItemInteger(1, snmpState);
        r.SetItemUnsigned(2, engineType);
    });
}

int CSnmp::SnmpSendPrinterCartridgeEmptyTrap(uint32_t serialNumber, uint32_t /*engineType*/, uint32_t cartridgeId,
                                             uint32_t drops, int32_t threshold, int32_t* error) {
    if (Verbose()) LOG_LINE(serialNumber, LOG_CALL, "--SnmpSendPrinterCartridgeEmptyTrap(%u)", drops);
    const TrapKind kind{"SnmpSendPrinterCartridgeEmptyTrap", "Cartridge Empty", kCartridgeEmptyOid, 4};
    return Trap(kind, kDeviceEntity, serialNumber, error, [&](SnmpData& r) {
        r.SetItemUnsigned(1, cartridgeId);
        r.SetItemUnsigned(2, drops);
        r.SetItemInteger(3, threshold);
    });
}

void CSnmp::SnmpSendDeviceErrorTrap(uint32_t serialNumber, int32_t type, const char* text) {
    int32_t error = 0;
    SnmpSendDeviceErrorTrap(serialNumber, kQuirnEngineType, type, text ? text : "", &error);
}

void CSnmp::SnmpSendUsbDriverErrorTrap(uint32_t serialNumber, const char* callText, uint32_t code,
                                       const char* message) {
    int32_t error = 0;
    SnmpSendUsbDriverErrorTrap(serialNumber, kQuirnEngineType, callText, static_cast<int32_t>(code), message, &error);
}

uint32_t CSnmp::GetMacAddressId() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return 0;
    // Hardware addresses by adapter name, then the first adapter (in list order) that has an
    // IPv4 address other than 0.0.0.0.
    std::map<std::string, const uint8_t*> hardware;
    for (ifaddrs* a = list; a; a = a->ifa_next)
        if (a->ifa_addr && a->ifa_addr->sa_family == AF_PACKET) {
            const auto* link = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
            if (link->sll_halen == 6) hardware[a->ifa_name] = link->sll_addr;
        }
    uint32_t id = 0;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & IFF_LOOPBACK)) continue;
        if (reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr == 0) continue;
        const auto found = hardware.find(a->ifa_name);
        if (found == hardware.end()) continue;
        const uint8_t* mac = found->second;
        id = (uint32_t{mac[2]} << 24) | (uint32_t{mac[3]} << 16) | (uint32_t{mac[4]} << 8) | mac[5];
        break;
    }
    freeifaddrs(list);
    return id;
}
