// The records of the relay protocol to the USB-sharing service: commands, sizes, field places.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace uds {

// Every record starts with the command (byte 0; bytes 1 to 3 are 0) and, at offset 4, the
// sending engine's word: the protocol value, or the engine type of an engine that sends its type
// there. Numbers are 32-bit little-endian.
enum Command : uint8_t {
    kDeviceList = 1,
    kStartupQuery = 2,
    kConnect = 4,
    kDisconnect = 5,
    kWriteControl = 6,
    kReadControl = 7,
    kWriteBulk = 8,
    kReadBulk = 9,
    kLastUsbError = 10,
    kDrain = 11,
    kTestReadBulk = 12,
    kAcknowledge = 13,
};

inline constexpr uint32_t kProtocolValue = 6;
inline constexpr uint32_t kStatusDone = 1;
inline constexpr size_t kSerialField = 12;  // at most 10 characters and the terminator
inline constexpr size_t kMaxDevices = 32;
inline constexpr size_t kListEntry = 11;
inline constexpr size_t kControlData = 512;
inline constexpr size_t kPacketBytes = 8192;  // bulk data moves in pieces of at most this size
inline constexpr uint32_t kDrainPipe = 0x81;
inline constexpr uint32_t kDrainBytes = 10240;

// The size of each record and of the service's reply to it (0: no reply).
struct CommandInfo {
    Command command;
    uint32_t recordSize;
    uint32_t replySize;
};

inline constexpr CommandInfo kCommands[] = {
    {kDeviceList, 8, 360},   {kStartupQuery, 24, 8},  {kConnect, 28, 12},      {kDisconnect, 32, 8},
    {kWriteControl, 540, 8}, {kReadControl, 28, 524}, {kWriteBulk, 28, 8},     {kReadBulk, 28, 12},
    {kLastUsbError, 16, 12}, {kDrain, 32, 1},         {kTestReadBulk, 28, 12}, {kAcknowledge, 16, 0},
};

inline const CommandInfo* FindCommand(uint8_t command) {
    for (const CommandInfo& info : kCommands)
        if (info.command == command) return &info;
    return nullptr;
}

// Field offsets.
namespace at {
inline constexpr size_t kStatus = 4;  // replies
// Device list reply.
inline constexpr size_t kListEntries = 1;
inline constexpr size_t kListCount = 356;
// Start-up query, connect, disconnect.
inline constexpr size_t kSerial = 8;
inline constexpr size_t kSerialProcess = 20;
inline constexpr size_t kSerialHandle = 24;
inline constexpr size_t kClearEntry = 28;
inline constexpr size_t kMaxPacket = 8;  // connect reply
// Transfer records: process id, device handle, then per command.
inline constexpr size_t kProcess = 8;
inline constexpr size_t kHandle = 12;
inline constexpr size_t kSetup = 16;
inline constexpr size_t kControlPayload = 24;  // write control data
inline constexpr size_t kWriteLength = 536;    // write control
inline constexpr size_t kReadLength = 24;      // read control
inline constexpr size_t kReplyData = 8;        // read control reply
inline constexpr size_t kReplyCount = 520;     // read control reply
inline constexpr size_t kPipe = 16;            // bulk records
inline constexpr size_t kSize = 20;
inline constexpr size_t kTimeout = 24;
inline constexpr size_t kDrainTimeout = 28;
inline constexpr size_t kAnnounced = 8;  // read bulk reply: bytes that follow the acknowledge
inline constexpr size_t kUsbError = 8;   // last USB error reply
}  // namespace at

inline void Put32(uint8_t* record, size_t offset, uint32_t value) { std::memcpy(record + offset, &value, 4); }

inline uint32_t Get32(const uint8_t* record, size_t offset) {
    uint32_t value;
    std::memcpy(&value, record + offset, 4);
    return value;
}

inline constexpr size_t kEngineWord = 4;

// Starts a record: the command field and the engine's word, the rest cleared.
inline void BeginRecord(uint8_t* record, size_t size, Command command, uint32_t engineWord = kProtocolValue) {
    std::memset(record, 0, size);
    record[0] = command;
    Put32(record, kEngineWord, engineWord);
}

}  // namespace uds
