// The catalogue of the SNMP records that the engines and the API library hand to the client
// library: every trap with its code, entity, item count and counter, and the codes of the
// MIB-data records. The MIB text file beside this header names the same codes.
#pragma once

#include <cstdint>
#include <span>

enum class SnmpTrap {
    GenericInfo,
    GenericInfoLibrary,
    LibraryKeepAlive,
    IqaTest,
    JobEnd,
    MicrReject,
    LibraryStateChange,
    StateChange,
    Jam,
    NewDoc,
    DocCompleted,
    MicrReading,
    KeepAlive,
    Sensor,
    CartridgeEmpty,
    Historical,
    ExtData1,
    ExtData2,
    SummaryOpData,
    AppError,
    DeviceError,
    SwError,
    SwErrorLibrary,
    UsbDriverError,
    PaperError,
    OcrSummary,
};

enum SnmpEntity : uint32_t { kSnmpLibrary = 0, kSnmpDevice = 1, kSnmpAgent = 2 };
enum SnmpDataGroup : uint32_t { kSnmpMibData = 0, kSnmpTrapData = 1, kSnmpReply = 2 };

struct SnmpTrapKind {
    SnmpTrap trap;
    uint32_t code;  // the record's OID code
    uint32_t entity;
    uint32_t items;
    int32_t counter;         // the trap counter it adds to; -1 none (or chosen by the operation)
    const char* operation;   // in its log lines
    const char* warnPhrase;  // "--op(), unable to <warnPhrase>, Snmp Client not loaded ..."
    const char* name;        // "--op(), <name> enqueued." / "... failed."
    const char* mibName;     // its notification in the MIB
};

const SnmpTrapKind& TrapKind(SnmpTrap trap);
std::span<const SnmpTrapKind> TrapCatalogue();

// Codes of the MIB-data records and of the reply.
inline constexpr uint32_t kSnmpDeviceStatusCode = 0x2A3A1A01;
inline constexpr uint32_t kSnmpReplyCode = 0xFFFFFF;
inline constexpr uint32_t kSnmpPhotocellValueCode = 0x2A5A1A02;
inline constexpr uint32_t kSnmpPhotocellSpareCode = 0x2A5A1A03;
// The n-th entry (n from 1) of a table group: 0x2A<g>A1A<nn>, nn in two decimal digits.
constexpr uint32_t SnmpTableCode(uint32_t group, uint32_t n) {
    return 0x2A0A1A00u | (group << 20) | ((n / 10) << 4) | (n % 10);
}
inline constexpr uint32_t kSnmpIdentityGroup = 2;
inline constexpr uint32_t kSnmpOptionGroup = 3;
inline constexpr uint32_t kSnmpHistoricalGroup = 4;

// The image-quality tests whose runs and failures are counted, in counter order.
inline constexpr uint32_t kSnmpIqaTests[15] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 18};
