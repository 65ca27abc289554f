// The steps every trap shares, and the traps of the library entity (both builds).
#include <cstring>

#include "common/EventLogger.h"
#include "snmp/Snmp.h"

namespace {

constexpr const char* kLibraryCaller = "SorvelAPI";
constexpr uint32_t kAppErrorMarker = 10000;

}  // namespace

int CSnmp::Trap(SnmpTrap trap, SnmpDevice* device, const char* caller, int32_t* error, Fill fill, const void* context,
                TrapOptions options) {
    const SnmpTrapKind& kind = TrapKind(trap);
    const bool deviceTrap = kind.entity == kSnmpDevice;
    const uint32_t tag = deviceTrap && device ? device->SnmpSerialNumber() : 0;
    if (!error || (deviceTrap && !device)) {
        LOG_LINE(tag, LOG_ERROR, "--%s(): %s", kind.operation,
                 deviceTrap ? "NULL Error or Device pointer" : "NULL Error pointer");
        return 0;
    }
    if (!IsStarted() || (options.needsAnnounced && !device->IsSnmpAnnounced())) {
        if (Verbose() || options.alwaysWarn)
            LOG_LINE(tag, LOG_WARN, "--%s(), unable to %s, Snmp Client not loaded or properly initialized.",
                     kind.operation, kind.warnPhrase);
        return 0;
    }
    SnmpData record;
    std::memset(&record, 0, sizeof record);
    record.entity = kind.entity;
    record.instance = deviceTrap ? device->SnmpSerialNumber() : GetMacAddressId();
    record.dataGroup = kSnmpTrapData;
    record.objectId = kind.code;
    record.itemCount = kind.items;
    record.SetItemUnsigned(0, record.instance);
    fill(record, context);
    const int result = EnqueueDataToAgent(&record, error, caller);
    if (result) LOG_LINE(tag, LOG_MESS, "--%s(), %s enqueued.", kind.operation, kind.name);
    else LOG_LINE(tag, LOG_WARN, "--%s(), %s failed.", kind.operation, kind.name);
    return result;
}

int CSnmp::SnmpSendAppErrorTrap(int32_t code, const char* text, int32_t* error) {
    if (Verbose()) LOG_LINE(0, LOG_CALL, "--SnmpSendAppErrorTrap(%u, %s)", code, text ? text : "");
    return Trap(SnmpTrap::AppError, nullptr, kLibraryCaller, error, [&](SnmpData& r) {
        r.SetItemInteger(1, code);
        r.SetItemText(2, text);
        r.SetItemUnsigned(3, kAppErrorMarker);
    });
}

int CSnmp::SnmpSendSwErrorTrap(int32_t code, const char* text, int32_t* error) {
    if (Verbose()) LOG_LINE(0, LOG_CALL, "--SnmpSendSwErrorTrap(%u) LIBRARY", code);
    return Trap(SnmpTrap::SwErrorLibrary, nullptr, kLibraryCaller, error, [&](SnmpData& r) {
        r.SetItemInteger(1, code);
        r.SetItemText(2, text);
    });
}

int CSnmp::SnmpSendGenericInfoTrap(const char* text1, const char* text2, const char* text3, int32_t* error) {
    if (Verbose()) LOG_LINE(0, LOG_CALL, "--SnmpSendGenericInfoTrap()");
    return Trap(SnmpTrap::GenericInfoLibrary, nullptr, kLibraryCaller, error, [&](SnmpData& r) {
        r.SetItemText(1, text1);
        r.SetItemText(2, text2);
        r.SetItemText(3, text3);
    });
}
