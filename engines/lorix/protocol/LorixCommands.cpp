// The Lorix commands: the vendor-request pattern, the link table's commands and queries, and
// the transport's own commands.
#include "lorix/protocol/LorixCommands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <vector>

#include "common/EventLogger.h"
#include "device/ErrorCodes.h"
#include "device/LogPointer.h"
#include "transport/VendorTransfer.h"

using namespace lorix;

namespace {

// Both failure paths, in Request and in ReadAcquiredData, send this code: the one that
// LorixCommandOwner gives for a device command.
constexpr uint32_t kUsbDriverTrapCode = 2;
// The block count travels in the 16-bit index of a vendor request. Without this limit 0x10000
// blocks would be cut to 0 on the way.
constexpr uint32_t kMaxAnnouncedBlocks = 0xFFFF;

// The table's row of a link command sent here: one that the table lacks does not build.
template <uint16_t code, uint32_t parameterBytes>
const LinkRow& Row() {
    // By index, not by pointer: a pointer into the table is no constant in the sanitizer builds.
    constexpr size_t index = LinkRowIndex(code, parameterBytes);
    // The parameter size is part of the key, because one code may have several rows: kLinkDataSize
    // is used with one parameter byte and with two. A missing pair stops the build here instead of
    // reading past the table.
    static_assert(index < std::size(kLinkRows), "a link command without its row");
    return kLinkRows[index];
}

}  // namespace

// The path of the plain vendor requests: one transfer, then 1, or 0 with the device error set and
// a trap sent. Callers check their arguments first, so a refused argument returns 0 without an
// error or a trap. callText is used only for the trap.
int CLorixCommands::Request(uint8_t request, bool in, uint16_t value, uint16_t index, void* data, uint32_t length,
                            const char* callText, uint32_t* received) {
    bool ok;
    {
        // The guard covers the transfer alone. Its scope ends before the failure is reported, so
        // this function does not hold the mutex while the owner sets the error and sends the trap.
        std::lock_guard<platform::RecursiveMutex> command(owner_.CommandMutex());
        ok = VendorTransfer(owner_.Transport(), owner_.LogSerial(), request, in, value, index, data, length, received);
    }
    if (ok) return 1;
    owner_.SetDeviceError(kDeviceErrorUsbCommunication, __LINE__);
    owner_.SendUsbDriverErrorTrap(kUsbDriverTrapCode, callText);
    return 0;
}

// A null parameters pointer goes with rows of zero parameterBytes, as HostDisconnection shows.
int CLorixCommands::LinkCommand(const LinkRow& row, const uint8_t* parameters) {
    return link_.Command(row.target, row.code, row.lengthByte, parameters, row.parameterBytes);
}

// The reply buffer must have room for row.replyBytes, as its size is not passed. A row without a
// reply is refused, since it belongs to LinkCommand.
int CLorixCommands::LinkQuery(const LinkRow& row, const uint8_t* parameters, uint8_t* reply) {
    if (!reply || row.replyBytes == 0) return 0;
    return link_.Query(row.target, row.code, parameters, row.parameterBytes, reply, row.replyBytes) ? 1 : 0;
}

int CLorixCommands::WordQuery(const LinkRow& row, const uint8_t* parameters, uint32_t* word) {
    uint8_t reply[kWordReplyBytes];
    // The order of the tests matters: the row's reply size is compared with the local buffer
    // before LinkQuery may write into it. On any failure the caller's word stays unchanged.
    if (!word || row.replyBytes != sizeof reply || !LinkQuery(row, parameters, reply)) return 0;
    *word = GetLinkWord(reply + kReplyHeaderBytes);
    return 1;
}

int CLorixCommands::HostDisconnection() {
    LOG_LINE(owner_.LogSerial(), LOG_CALL, "-HostDisconnection");
    return LinkCommand(Row<kLinkHostDisconnection, 0>(), nullptr);
}

// trace appears only in the log; the command itself carries no parameters.
int CLorixCommands::FirmwareSwitchAlign(uint32_t trace) {
    LOG_LINE(owner_.LogSerial(), LOG_CALL, "-FirmwareSwitchAlign(%u)", trace);
    return LinkCommand(Row<kLinkSwitchAlign, 0>(), nullptr);
}

int CLorixCommands::FeedDocument(uint32_t first, uint16_t second, uint8_t third, uint32_t fourth, uint8_t fifth,
                                 uint8_t sixth, uint32_t thirdGenerationValue) {
    // The extra value is passed by address so that null can mean "not a third-generation device",
    // which a plain number could not. The address is that of a parameter and is valid only during
    // this call.
    return feeding_.FeedDocument(first, second, third, fourth, fifth, sixth,
                                 owner_.ThirdGeneration() ? &thirdGenerationValue : nullptr);
}

// After the header come the text, its zero byte and four version bytes, highest first. The data
// "AB1", 0, 1, 2, 3, 4 gives the text "AB1" and the version 0x01020304. The outputs are written
// only once the text's end is found.
bool CLorixCommands::ParseFirmwareReply(const uint8_t* reply, uint32_t length, char (&text)[kMaxFirmwareText + 1],
                                        uint32_t* version) {
    if (!reply || !version || length != kFirmwareReplyBytes) return false;
    const uint8_t* data = reply + kReplyHeaderBytes;
    // Searching kMaxFirmwareText + 1 bytes allows a text of full length with its zero just behind
    // it, so chars never exceeds kMaxFirmwareText and the terminator written below stays inside
    // text.
    const auto* end = static_cast<const uint8_t*>(std::memchr(data, 0, kMaxFirmwareText + 1));
    if (!end) return false;  // the text and the four version bytes would not fit
    const size_t chars = static_cast<size_t>(end - data);
    std::memcpy(text, data, chars);
    text[chars] = '\0';
    const uint8_t* v = end + 1;
    *version = static_cast<uint32_t>(v[0]) << 24 | v[1] << 16 | v[2] << 8 | v[3];
    return true;
}

// The reply is parsed into locals and the members are set only at the end, so a failed query or an
// unreadable reply keeps the text and version of an earlier success.
int CLorixCommands::ReadFwVersion() {
    const uint32_t serial = owner_.LogSerial();
    LOG_LINE(serial, LOG_CALL, "-ReadFwVersion");
    uint8_t reply[kFirmwareReplyBytes];
    char text[kMaxFirmwareText + 1];
    uint32_t version = 0;
    if (!LinkQuery(Row<kLinkFirmwareVersion, 0>(), nullptr, reply)) return 0;
    if (!ParseFirmwareReply(reply, sizeof reply, text, &version)) {
        LOG_LINE(serial, LOG_ERROR, "-Firmware reply without its text's end");
        return 0;
    }
    std::memcpy(firmwareText_, text, sizeof text);
    firmwareVersion_ = version;
    LOG_LINE(serial, LOG_MESS, "-Firmware %s (%x)", firmwareText_, firmwareVersion_);
    return 1;
}

bool CLorixCommands::BuildTextFrame(uint32_t buffer, uint32_t length, uint8_t (&frame)[kTextFrameBytes]) {
    if (buffer >= kTextFrameBuffers) return false;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    frame[0] = kTextFrameTarget;
    frame[1] = kFrameStart;
    frame[2] = static_cast<uint8_t>(buffer);
    // The length goes out as eight hex digits, lowest first: 0x1A2 becomes "2A100000" in frame[3]
    // to frame[10]. Eight digits hold every 32-bit value, so nothing is cut off.
    for (uint32_t i = 0; i < 8; ++i) frame[3 + i] = static_cast<uint8_t>(kDigits[(length >> (4 * i)) & 0xF]);
    frame[kTextFrameBytes - 1] = kFrameEnd;
    return true;
}

int CLorixCommands::ReadSorterStatus(uint32_t* word) { return WordQuery(Row<kLinkStatus, 0>(), nullptr, word); }

// Older generations answer through the link table, the third through a vendor request. Either way
// count is written only on success.
int CLorixCommands::ReadMicrSize(uint32_t* count) {
    if (!count) return 0;
    if (!owner_.ThirdGeneration()) {
        const uint8_t parameter = 0;
        return WordQuery(Row<kLinkDataSize, 1>(), &parameter, count);
    }
    // The vendor reply is the bare four-byte word, so it is read from its start, while WordQuery
    // has to skip the link's reply header.
    uint8_t bytes[4];
    if (!Request(kDataSize, true, 0, 0, bytes, sizeof bytes, "ReadMicrSize")) return 0;
    *count = GetLinkWord(bytes);
    return 1;
}

// The same two bytes choose the image on both paths: as two link parameters, or as the value and
// index of the vendor request.
int CLorixCommands::ReadImageSize(uint8_t selector, uint8_t callerByte, uint32_t* size) {
    if (!size) return 0;
    if (!owner_.ThirdGeneration()) {
        const uint8_t parameters[2] = {selector, callerByte};
        return WordQuery(Row<kLinkDataSize, 2>(), parameters, size);
    }
    char text[48];
    std::snprintf(text, sizeof text, "ReadImageSize(%u,%u)", selector, callerByte);
    uint8_t bytes[4];
    if (!Request(kDataSize, true, selector, callerByte, bytes, sizeof bytes, text)) return 0;
    *size = GetLinkWord(bytes);
    return 1;
}

// The value is sent as a single data byte; the request's value and index stay 0.
int CLorixCommands::InkjetPrint(uint8_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "InkjetPrint(%d)", value);
    return Request(kPrintPulse, false, 0, 0, &value, 1, text);
}

int CLorixCommands::Rs232SetBaud(uint32_t rate) {
    if (rate == 0 || rate > kMaxBaudRate) return 0;
    // The rate is sent highest byte first: 9600 is 0x2580 and goes out as 00 00 25 80.
    uint8_t bytes[4] = {static_cast<uint8_t>(rate >> 24), static_cast<uint8_t>(rate >> 16),
                        static_cast<uint8_t>(rate >> 8), static_cast<uint8_t>(rate)};
    char text[32];
    std::snprintf(text, sizeof text, "Rs232SetBaud(%d)", static_cast<int>(rate));
    return Request(kSerialBaud, false, 0, 0, bytes, sizeof bytes, text);
}

// The port number in the request's value is what separates the board's serial line from the
// FPGA's. The format must take exactly one argument, the address. The reply is one byte, so at
// most 255 waiting bytes can be reported.
int CLorixCommands::SerialLength(uint16_t port, uint8_t* count, const char* format) {
    if (!count) return 0;
    char text[48];
    std::snprintf(text, sizeof text, format, Hex(count));
    return Request(kSerialLength, true, port, 0, count, 1, text);
}

// The format must take the address and then an unsigned count; SerialWrite passes its count as an
// int to suit the %d of its callers.
int CLorixCommands::SerialRead(uint16_t port, void* buffer, uint32_t count, const char* format) {
    if (!buffer || count == 0 || count > kMaxSerialBytes) return 0;
    char text[48];
    std::snprintf(text, sizeof text, format, Hex(buffer), count);
    return Request(kSerialRead, true, port, 0, buffer, count, text);
}

int CLorixCommands::SerialWrite(uint16_t port, const void* data, uint32_t count, const char* format) {
    if (!data || count == 0 || count > kMaxSerialBytes) return 0;
    char text[48];
    std::snprintf(text, sizeof text, format, Hex(data), static_cast<int>(count));
    // Request has one data pointer for both directions, hence the cast. With in set to false the
    // data is only sent.
    return Request(kSerialWrite, false, port, 0, const_cast<void*>(data), count, text);
}

int CLorixCommands::Rs232GetLen(uint8_t* count) { return SerialLength(kBoardPort, count, "Rs232GetLen(0x%08lx)"); }

int CLorixCommands::Rs232Read(void* buffer, uint32_t count) {
    return SerialRead(kBoardPort, buffer, count, "Rs232Read(0x%08lx, %u)");
}

int CLorixCommands::Rs232Write(const void* data, uint32_t count) {
    return SerialWrite(kBoardPort, data, count, "Rs232Write(0x%08lx,%d)");
}

// The FPGA calls differ from the board calls above only in the port and in the name shown in the
// trap text.
int CLorixCommands::FPGARs232GetLen(uint8_t* count) {
    return SerialLength(kFpgaPort, count, "FPGARs232GetLen(0x%08lx)");
}

int CLorixCommands::FPGARs232Read(void* buffer, uint32_t count) {
    return SerialRead(kFpgaPort, buffer, count, "FPGARs232Read(0x%08lx, %u)");
}

int CLorixCommands::FPGARs232Write(const void* data, uint32_t count) {
    return SerialWrite(kFpgaPort, data, count, "FPGARs232Write(0x%08lx,%d)");
}

int CLorixCommands::FPGARs232EmptyBuffer() {
    const uint32_t serial = owner_.LogSerial();
    LOG_LINE(serial, LOG_CALL, "-FPGARs232EmptyBuffer()");
    uint8_t count = 0;
    if (!FPGARs232GetLen(&count)) return 0;
    // An empty buffer is a success and must return here, because SerialRead refuses a count of 0.
    if (count == 0) return 1;
    std::vector<uint8_t> scratch(count + 1u);
    // A single pass: bytes that arrive after the length was asked stay in the buffer. A count
    // above kMaxSerialBytes is refused by SerialRead, and the result is then 0.
    const int ok = FPGARs232Read(scratch.data(), count);
    LOG_LINE(serial, LOG_MESS, "-FPGARs232 Rx buffer contained %u bytes", count);
    return ok;
}

int CLorixCommands::ReadE2Prom(uint32_t address, void* buffer, uint32_t length) {
    if (!buffer || length == 0 || length > kMaxEepromRead) return 0;
    char text[64];
    std::snprintf(text, sizeof text, "ReadE2Prom(0x%08x,0x%08lx,%u)", address, Hex(buffer), length);
    return Request(kRequestEepromRead, true, static_cast<uint16_t>(address), 0, buffer, length, text);
}

// Works in two steps: a vendor request announces the data and the number of blocks, then a bulk
// read fetches them. The low four bits of selector choose the kind of data, while its whole low
// byte goes to the scanner. tag is only logged.
int CLorixCommands::ReadAcquiredData(uint32_t selector, uint32_t tag, void* buffer, uint32_t length,
                                     uint32_t* received) {
    const uint32_t serial = owner_.LogSerial();
    LOG_LINE(serial, LOG_CALL, "-ReadAcquiredData(%d,%u,0x%08lx,%u,0x%08lx)", static_cast<int>(selector), tag,
             Hex(buffer), length, Hex(received));
    if (!buffer || length == 0 || length % 2 != 0) return 0;
    // Cleared before the transfer, so a failed read or an unknown selector leaves 0 and not an old
    // count.
    if (received) *received = 0;
    uint32_t pipe = 0;
    uint32_t blocks = 0;
    uint32_t transfer = 0;
    uint32_t timeout = 0;
    switch (selector & 0x0F) {
        case kMicrData:
            blocks = length / kMicrBlockBytes;
            transfer = length;
            timeout = kMicrTimeout;
            break;
        case kFrontData:
        case kRearData:
            pipe = (selector & 0x0F) == kFrontData ? 3 : 2;
            // Images move in whole blocks. A length of a quarter block is raised to one block, and
            // two and a half blocks are rounded down to two, so the caller has to go by received
            // and not by length.
            blocks = std::max(length, kImageBlockBytes) / kImageBlockBytes;
            transfer = blocks * kImageBlockBytes;
            timeout = kImageTimeout;
            break;
        default: return 0;
    }
    if (blocks > kMaxAnnouncedBlocks) return 0;  // more than request 39 can announce
    // A read shorter than the block the scanner sends lands in a block of its own.
    std::vector<uint8_t> bounce(transfer > length ? transfer : 0);
    // The bounce block is needed only for an image read shorter than one block; otherwise the data
    // goes straight into the caller's buffer.
    uint8_t* into = bounce.empty() ? static_cast<uint8_t*>(buffer) : bounce.data();
    uint8_t status = 0;
    uint32_t got = 0;
    DWORD moved = 0;
    // The bulk read starts only when the request has succeeded, since it is the request that
    // announces the data.
    const bool ok = VendorTransfer(owner_.Transport(), serial, kAcquiredData, true, static_cast<uint8_t>(selector),
                                   static_cast<uint16_t>(blocks), &status, 1) &&
                    owner_.Transport().ReadBulk(ReadEndpoint(pipe), into, transfer, timeout, &moved);
    if (ok) {
        // With the bounce block more may arrive than the caller has room for. With length 100 and
        // a full block moved, 100 bytes are copied and reported.
        got = std::min<uint32_t>(moved, length);
        if (!bounce.empty()) std::memcpy(buffer, into, got);
        if (received) *received = got;
        return 1;
    }
    char text[80];
    std::snprintf(text, sizeof text, "ReadAcquiredData(%d,%u,0x%08lx,%u,0x%08lx)", static_cast<int>(selector), tag,
                  Hex(buffer), length, Hex(received));
    // This read does not go through Request, so it reports its failure itself in the same way,
    // once for the two steps together.
    owner_.SetDeviceError(kDeviceErrorUsbCommunication, __LINE__);
    owner_.SendUsbDriverErrorTrap(kUsbDriverTrapCode, text);
    return 0;
}

// Uses the vendor request for every generation, unlike the size reads, and returns the word at the
// start of the reply. In a trap the call appears as ReadPrinterStatus.
int CLorixCommands::GetPrinterStatus(uint32_t* word) {
    if (!word) return 0;
    uint8_t bytes[kPrinterStatusBytes];
    char text[48];
    std::snprintf(text, sizeof text, "ReadPrinterStatus(0x%08lx)", Hex(bytes));
    if (!Request(kPrinterStatus, true, 0, 0, bytes, sizeof bytes, text)) return 0;
    *word = GetLinkWord(bytes);
    return 1;
}
