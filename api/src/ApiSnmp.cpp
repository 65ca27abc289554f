// The API library's SNMP reporting over the library build of the SNMP object.
#include "ApiSnmp.h"

#include <cstring>

#include "common/EventLogger.h"
#include "common/SnmpData.h"
#include "snmp/Snmp.h"

namespace {

constexpr uint32_t kLibraryEntity = 0;
constexpr uint32_t kKeepAliveOid = 0x2A0A2;
constexpr uint32_t kStateChangeOid = 0x2A0A6;
constexpr uint32_t kTableNameOid = 0x1A1A1A02;
constexpr uint32_t kTableVersionOid = 0x1A1A1A03;
constexpr uint32_t kTablePathOid = 0x1A1A1A04;
constexpr uint32_t kTableStateOid = 0x1A1A1A05;
constexpr uint32_t kShortText = 63;
constexpr uint32_t kPathText = 254;

void SetText(SnmpData& record, uint32_t item, const char* text) {
    record.SetItemData(item, text, static_cast<uint32_t>(std::strlen(text)), SnmpData::kText);
}

// A text item of fixed size: the text cut to it and padded with zero bytes.
void SetFixedText(SnmpData& record, uint32_t item, const char* text, uint32_t size) {
    char field[kPathText] = {};
    std::memcpy(field, text, strnlen(text, size));
    record.SetItemData(item, field, size, SnmpData::kText);
}

SnmpData LibraryRecord(uint32_t dataGroup, uint32_t objectId, uint32_t items) {
    SnmpData record{};
    record.entity = kLibraryEntity;
    record.instance = CSnmp::GetMacAddressId();
    record.dataGroup = dataGroup;
    record.objectId = objectId;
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

bool CApiSnmp::Exists() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return snmp_ != nullptr;
}

int CApiSnmp::SendLibraryKeepAliveTrap(const char* version, const char* path, int32_t state) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!snmp_ || !snmp_->IsStarted()) return 0;
    SnmpData record = LibraryRecord(SnmpData::kTrap, kKeepAliveOid, 6);
    record.SetItemUnsigned(0, record.instance);
    SetText(record, 1, kLibraryName);
    SetText(record, 2, version);
    SetText(record, 3, path);
    record.SetItemInteger(4, state);
    record.SetItemUnsigned(5, kLibraryConnection);
    int32_t error = 0;
    const int result = snmp_->EnqueueDataToAgent(&record, &error, kLibraryName);
    if (result) LOG_LINE(0, LOG_MESS, "--SnmpSendLibraryKeepAliveTrap(), Library KeepAlive Trap enqueued.");
    else LOG_LINE(0, LOG_WARN, "--SnmpSendLibraryKeepAliveTrap(), Library KeepAlive Trap failed.");
    return result;
}

int CApiSnmp::SendLibraryStateChangeTrap(int32_t state) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!snmp_ || !snmp_->IsStarted()) return 0;
    SnmpData record = LibraryRecord(SnmpData::kTrap, kStateChangeOid, 3);
    record.SetItemUnsigned(0, record.instance);
    SetText(record, 1, kLibraryName);
    record.SetItemInteger(2, state);
    int32_t error = 0;
    const int result = snmp_->EnqueueDataToAgent(&record, &error, kLibraryName);
    if (result) LOG_LINE(0, LOG_MESS, "--SnmpSendLibraryStateChangeTrap(), Library State Change Trap enqueued.");
    else LOG_LINE(0, LOG_WARN, "--SnmpSendLibraryStateChangeTrap(), Library State Change Trap failed.");
    return result;
}

int CApiSnmp::SendLibraryTable(const char* name, const char* version, const char* path, int32_t state) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!snmp_ || !snmp_->IsStarted() || !snmp_->IsAgentAvailable()) return 0;
    const struct {
        uint32_t objectId;
        const char* text;
        uint32_t size;
    } columns[] = {{kTableNameOid, name, kShortText}, {kTableVersionOid, version, kShortText},
                   {kTablePathOid, path, kPathText}};
    int32_t error = 0;
    for (const auto& column : columns) {
        if (!column.text) continue;
        SnmpData record = LibraryRecord(SnmpData::kTable, column.objectId, 1);
        SetFixedText(record, 0, column.text, column.size);
        if (!snmp_->SendDataToAgent(&record, &error, kLibraryName)) return 0;
    }
    SnmpData record = LibraryRecord(SnmpData::kTable, kTableStateOid, 1);
    record.SetItemInteger(0, state);
    return snmp_->SendDataToAgent(&record, &error, kLibraryName);
}

int CApiSnmp::SendSwErrorTrap(int32_t code, const char* text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!snmp_) return 0;
    int32_t error = 0;
    return snmp_->SnmpSendSwErrorTrap(code, text, &error);
}
