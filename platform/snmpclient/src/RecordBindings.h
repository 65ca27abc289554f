// How a record becomes an SNMPv2c notification: its variable bindings under the enterprise OID
// E of the settings (the tree of the MIB file CORVAN-SORVEL-MIB.txt):
//   snmpTrapOID.0   E.0.<code> for a trap, E.0.1 for MIB data, E.0.2 for a reply
//   E.1.1.0 ... E.1.5.0   the record's sequence number, entity, instance id, data group, code
//   E.2.<code>.<n>  item n (from 1): INTEGER for a signed item, Unsigned32 for an unsigned one,
//                   OCTET STRING for a text
// A record from outside is checked first: its item count, every size against the data area,
// the size of every number, every type.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/SnmpData.h"

struct Binding {
    enum Kind { Integer, Unsigned, Text } kind;
    std::vector<uint32_t> oid;
    uint32_t number = 0;
    std::string bytes;  // a text's bytes
};

// The error codes that the client writes into the caller's error cell.
enum ClientError : int32_t {
    kClientOk = 0,
    kClientNoReceiver = 1,   // no trap receiver is configured: reporting is off
    kClientBadRecord = 2,    // the record's counts, sizes or types do not hold
    kClientQueueFull = 3,    // too many records wait to be sent
    kClientNotAnswered = 4,  // a receiver did not acknowledge in time
    kClientSendFailed = 5,   // the notification could not be sent
    kClientStopped = 6,      // the client was stopping
};

inline constexpr uint32_t kNotificationsArc = 0;
inline constexpr uint32_t kHeaderArc = 1;
inline constexpr uint32_t kItemsArc = 2;
inline constexpr uint32_t kMibDataNotification = 1;
inline constexpr uint32_t kReplyNotification = 2;

// kClientOk when the record's item count, sizes and types hold, else kClientBadRecord.
int32_t CheckRecord(const SnmpData& record);

// The notification's OID (snmpTrapOID.0's value) and its bindings after sysUpTime.0 and
// snmpTrapOID.0; kClientOk, or kClientBadRecord with nothing built.
int32_t BuildBindings(const SnmpData& record, const std::vector<uint32_t>& enterprise, std::vector<uint32_t>* trapOid,
                      std::vector<Binding>* bindings);
