// The Lorix scanner's commands over the device's transport (direct or relayed, chosen with the
// device's transport): the vendor-request pattern (command mutex, one control transfer, device
// error 2 and the USB-driver trap with the call's text on a failure), the link commands and
// queries of the link table, and the transport's own commands. Refused arguments send nothing
// and set no error.
#pragma once

#include <cstdint>

#include "lorix/protocol/LorixCommandOwner.h"
#include "lorix/protocol/Requests.h"
#include "transport/LinkChannel.h"
#include "transport/LinkCommands.h"

class CLorixCommands {
public:
    explicit CLorixCommands(LorixCommandOwner& owner) : owner_(owner), link_(owner), feeding_(link_) {}
    CLorixCommands(const CLorixCommands&) = delete;
    CLorixCommands& operator=(const CLorixCommands&) = delete;

    CLinkChannel& Link() { return link_; }
    // The feeding, pocket and identifier commands of the link.
    CLinkCommands& Feeding() { return feeding_; }
    // The feed of a document: the six values, and `thirdGenerationValue` after them on a
    // third-generation scanner (17 parameter bytes; 13 on the second generation).
    int FeedDocument(uint32_t first, uint16_t second, uint8_t third, uint32_t fourth, uint8_t fifth, uint8_t sixth,
                     uint32_t thirdGenerationValue);

    // One vendor request under the command mutex. An IN request must bring all `length` bytes
    // unless `received` takes the count. A failed transfer sets device error 2 and sends the
    // USB-driver trap with `callText`.
    int Request(uint8_t request, bool in, uint16_t value, uint16_t index, void* data, uint32_t length,
                const char* callText, uint32_t* received = nullptr);

    // The link command of `row` with its parameters (row.parameterBytes of them), sent with
    // release; a query's reply (row.replyBytes) into `reply`, used only when its length, CRC and
    // terminator are right.
    int LinkCommand(const lorix::LinkRow& row, const uint8_t* parameters);
    int LinkQuery(const lorix::LinkRow& row, const uint8_t* parameters, uint8_t* reply);

    // Tells the scanner that the host lets it go.
    int HostDisconnection();
    // `trace` is only logged: callers pass their source line.
    int FirmwareSwitchAlign(uint32_t trace);
    // The firmware text and version word into FirmwareText() and FirmwareVersion().
    int ReadFwVersion();
    const char* FirmwareText() const { return firmwareText_; }
    uint32_t FirmwareVersion() const { return firmwareVersion_; }
    // The text and version word of a firmware version reply of `length` bytes: false for one
    // that is not exactly 40 bytes or whose text has no zero byte before the version bytes.
    static bool ParseFirmwareReply(const uint8_t* reply, uint32_t length, char (&text)[lorix::kMaxFirmwareText + 1],
                                   uint32_t* version);

    // The text frame that announces `length` bytes for ink-jet buffer `buffer` (0 to 9), sent
    // with SendLinkMessage; false for another buffer.
    static bool BuildTextFrame(uint32_t buffer, uint32_t length, uint8_t (&frame)[lorix::kTextFrameBytes]);

    // The 32-bit sorter status word (link 0x0102).
    int ReadSorterStatus(uint32_t* word);
    // The MICR sample count and an image size: request 38 on the third generation, link 0x0107
    // on the second.
    int ReadMicrSize(uint32_t* count);
    int ReadImageSize(uint8_t selector, uint8_t callerByte, uint32_t* size);

    int InkjetPrint(uint8_t value);
    // Rates 1 to 57600.
    int Rs232SetBaud(uint32_t rate);
    // The pass-through of the board's serial port and of the FPGA's: 1 to 255 bytes.
    int Rs232GetLen(uint8_t* count);
    int Rs232Read(void* buffer, uint32_t count);
    int Rs232Write(const void* data, uint32_t count);
    int FPGARs232GetLen(uint8_t* count);
    int FPGARs232Read(void* buffer, uint32_t count);
    int FPGARs232Write(const void* data, uint32_t count);
    // Reads and throws away what waits on the FPGA's serial port.
    int FPGARs232EmptyBuffer();
    // At most 128 bytes.
    int ReadE2Prom(uint32_t address, void* buffer, uint32_t length);
    // One block of acquired data (selector's low four bits: 0 magnetic samples, 1 front, 2
    // rear) announced with request 39 and read from the selector's pipe; `length` even and not
    // 0; `tag` is only logged. An image read of less than a whole 8192-byte block goes through
    // a block of its own, so that no byte past `length` is written.
    int ReadAcquiredData(uint32_t selector, uint32_t tag, void* buffer, uint32_t length, uint32_t* received);
    // The first 32-bit word of the 4-byte printer status.
    int GetPrinterStatus(uint32_t* word);

private:
    int SerialRead(uint16_t port, void* buffer, uint32_t count, const char* format);
    int SerialLength(uint16_t port, uint8_t* count, const char* format);
    int SerialWrite(uint16_t port, const void* data, uint32_t count, const char* format);
    // The 32-bit word of a 12-byte query reply.
    int WordQuery(const lorix::LinkRow& row, const uint8_t* parameters, uint32_t* word);

    LorixCommandOwner& owner_;
    CLinkChannel link_;
    CLinkCommands feeding_;
    char firmwareText_[lorix::kMaxFirmwareText + 1] = {};
    uint32_t firmwareVersion_ = 0;
};
