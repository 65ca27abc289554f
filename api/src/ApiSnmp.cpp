// The API library's SNMP reporting over the library build of the SNMP object.
#include "ApiSnmp.h"

#include "common/EventLogger.h"
#include "common/SnmpData.h"
#include "snmp/Snmp.h"
#include "snmp/SnmpTrapCatalogue.h"

namespace {

constexpr uint32_t kTableNameCode = 0x1A1A1A02;
constexpr uint32_t kTableVersionCode = 0x1A1A1A03;
constexpr uint32_t kTablePathCode = 0x1A1A1A04;
constexpr uint32_t kTableStateCode = 0x1A1A1A05;
constexpr uint32_t kShortText = 63;
constexpr uint32_t kPathText = 254;

SnmpData LibraryRecord(uint32_t dataGroup, uint32_t code, uint32_t items) {
    SnmpData record{};
    record.entity = kSnmpLibrary;
    record.instance = CSnmp::GetMacAddressId();
    record.dataGroup = dataGroup;
    record.objectId = code;
    record.itemCount = items;
    return record;
}

}  // namespace

int CApiSnmp::ServiceStartUp(const char* libraryPath) {
    std::lock_guard<std::mutex> lock(mutex_);
    snmp_ = CSnmp::GetInstance();
    LOG_LINE(0, LOG_CALL, "SRAPI: SnmpServiceStartUp(%d)", snmp_ && snmp_->IsClientLoaded() ? 1 : 0);
    if (!snmp_ || snmp_->IsClientLoaded()) return 0;
    // The client library is looked for beside the API library only.
    snmp_->SetLibraryPath(libraryPath);
    return snmp_->ServiceStartUp(kLibraryName, kLibraryConnection, nullptr);
}

int CApiSnmp::ServiceShutDown() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!snmp_) return 1;
    LOG_LINE(0, LOG_CALL, "SRAPI: SnmpServiceShutDown(%d)", snmp_->IsClientLoaded() ? 1 : 0);
    const int result = snmp_->ServiceShutDown(kLibraryName, kLibraryConnection);
    CSnmp::DestroyInstance();
    snmp_ = nullptr;
    return result;
}

int CApiSnmp::SetLogCallback(SorvelLogCallback callback) {
    std::lock_guard<std::mutex> lock(mutex_);
    return snmp_ ? snmp_->SetLogCallback(callback) : 0;
}

int CApiSnmp::SendLibraryTrap(SnmpTrap trap, SnmpData& record) {
    const SnmpTrapKind& kind = TrapKind(trap);
    const bool verbose = snmp_ && (snmp_->LogVerbosity() & 1) != 0;
    if (verbose) LOG_LINE(0, LOG_CALL, "--%s()", kind.operation);
    if (!snmp_ || !snmp_->IsStarted()) {
        if (verbose)
            LOG_LINE(0, LOG_WARN, "--%s(), unable to %s, Snmp Client not loaded or properly initialized.",
                     kind.operation, kind.warnPhrase);
        return 0;
    }
    if (verbose) LOG_LINE(0, LOG_CALL, "--%s(): libraryID = %u", kind.operation, record.instance);
    int32_t error = 0;
    const int result = snmp_->EnqueueDataToAgent(&record, &error, kLibraryName);
    if (result) LOG_LINE(0, LOG_MESS, "--%s(), %s enqueued.", kind.operation, kind.name);
    else LOG_LINE(0, LOG_WARN, "--%s(), %s failed.", kind.operation, kind.name);
    return result;
}

int CApiSnmp::SendLibraryKeepAliveTrap(const char* version, const char* path, int32_t state) {
    std::lock_guard<std::mutex> lock(mutex_);
    const SnmpTrapKind& kind = TrapKind(SnmpTrap::LibraryKeepAlive);
    SnmpData record = LibraryRecord(kSnmpTrapData, kind.code, kind.items);
    record.SetItemUnsigned(0, record.instance);
    record.SetItemText(1, kLibraryName);
    record.SetItemText(2, version);
    record.SetItemText(3, path);
    record.SetItemInteger(4, state);
    record.SetItemUnsigned(5, kLibraryConnection);
    return SendLibraryTrap(SnmpTrap::LibraryKeepAlive, record);
}

int CApiSnmp::SendLibraryStateChangeTrap(int32_t state) {
    std::lock_guard<std::mutex> lock(mutex_);
    const SnmpTrapKind& kind = TrapKind(SnmpTrap::LibraryStateChange);
    SnmpData record = LibraryRecord(kSnmpTrapData, kind.code, kind.items);
    record.SetItemUnsigned(0, record.instance);
    record.SetItemText(1, kLibraryName);
    record.SetItemInteger(2, state);
    return SendLibraryTrap(SnmpTrap::LibraryStateChange, record);
}

int CApiSnmp::SendLibraryTable(const char* name, const char* version, const char* path, int32_t state) {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool verbose = snmp_ && (snmp_->LogVerbosity() & 1) != 0;
    if (verbose) LOG_LINE(0, LOG_CALL, "--SnmpSendLibraryTable()");
    if (!snmp_ || !snmp_->IsStarted() || !snmp_->IsAgentAvailable()) {
        if (verbose)
            LOG_LINE(0, LOG_WARN,
                     "--SnmpSendLibraryTable(), unable to send Library Table, Snmp Client not loaded or properly "
                     "initialized.");
        return 0;
    }
    const struct {
        uint32_t code;
        const char* text;
        uint32_t size;
    } columns[] = {{kTableNameCode, name, kShortText},
                   {kTableVersionCode, version, kShortText},
                   {kTablePathCode, path, kPathText}};
    int32_t error = 0;
    for (const auto& column : columns) {
        if (!column.text) continue;
        SnmpData record = LibraryRecord(kSnmpMibData, column.code, 1);
        record.SetItemText(0, column.text, column.size);
        if (!snmp_->SendDataToAgent(&record, &error, kLibraryName)) return 0;
    }
    SnmpData record = LibraryRecord(kSnmpMibData, kTableStateCode, 1);
    record.SetItemInteger(0, state);
    return snmp_->SendDataToAgent(&record, &error, kLibraryName);
}

int CApiSnmp::SendSwErrorTrap(int32_t code, const char* text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!snmp_) return 0;
    int32_t error = 0;
    return snmp_->SnmpSendSwErrorTrap(code, text, &error);
}
