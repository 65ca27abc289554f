// The Lorix scanner's vendor requests and link frames as the simulated scanner receives them
// through the USB kit, and through the relay where the path matters; the bytes are the wire's.
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "LorixWire.h"
#include "device/ErrorCodes.h"
#include "lorix/protocol/Requests.h"

namespace sorvel::test {
namespace {

using lorix::LinkRow;

constexpr uint8_t kOut = kVendorOut;
constexpr uint8_t kIn = kVendorIn;
using Seen = SeenRequest;

// A link command of the table: its code, the parameters sent, the whole frame as the scanner
// receives it (CRC included) and the length of the reply read (0: none).
struct LinkCase {
    const char* name;
    uint16_t code;
    uint32_t parameterBytes;
    std::vector<uint8_t> parameters;
    std::vector<uint8_t> frame;
    uint32_t replyBytes;
};

const LinkCase kLinkCases[] = {
    {"GetPhotosStatus", 0x0000, 0, {}, {0x72, 0x02, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xD9, 0x03}, 11},
    {"GetJumpersStatus", 0x0001, 0, {}, {0x72, 0x02, 0x00, 0x01, 0x00, 0x00, 0x23, 0x83, 0x03}, 9},
    {"StatusByte", 0x0002, 0, {}, {0x72, 0x02, 0x00, 0x02, 0x00, 0x00, 0x47, 0x6C, 0x03}, 9},
    {"PowerVoltage0", 0x0003, 0, {}, {0x72, 0x02, 0x00, 0x03, 0x00, 0x00, 0x9B, 0x36, 0x03}, 10},
    {"PowerVoltage1", 0x0004, 0, {}, {0x72, 0x02, 0x00, 0x04, 0x00, 0x00, 0x9E, 0xBA, 0x03}, 10},
    {"CaptureStart", 0x0005, 1, {0x01}, {0x74, 0x02, 0x00, 0x05, 0x00, 0x01, 0x01, 0xDF, 0x99, 0x03}, 0},
    {"CaptureStop", 0x0006, 1, {0x00}, {0x74, 0x02, 0x00, 0x06, 0x00, 0x01, 0x00, 0x9B, 0xAD, 0x03}, 0},
    {"Solenoid", 0x0008, 1, {0x01}, {0x74, 0x02, 0x00, 0x08, 0x00, 0x01, 0x01, 0x50, 0x12, 0x03}, 0},
    {"Led", 0x0009, 1, {0x02}, {0x74, 0x02, 0x00, 0x09, 0x00, 0x01, 0x02, 0x70, 0x3C, 0x03}, 0},
    {"Motor0",
     0x000A,
     3,
     {0x01, 0x00, 0x02},
     {0x74, 0x02, 0x00, 0x0A, 0x00, 0x01, 0x01, 0x00, 0x02, 0x67, 0xC4, 0x03},
     0},
    {"Motor1",
     0x000B,
     3,
     {0x01, 0x01, 0x01},
     {0x74, 0x02, 0x00, 0x0B, 0x00, 0x01, 0x01, 0x01, 0x01, 0x0F, 0xEB, 0x03},
     0},
    {"Motor2",
     0x000C,
     3,
     {0x00, 0x00, 0x00},
     {0x74, 0x02, 0x00, 0x0C, 0x00, 0x01, 0x00, 0x00, 0x00, 0x53, 0xA5, 0x03},
     0},
    {"Motor3", 0x000D, 1, {0x01}, {0x74, 0x02, 0x00, 0x0D, 0x00, 0x01, 0x01, 0x07, 0x7C, 0x03}, 0},
    {"Motor4", 0x000E, 1, {0x00}, {0x74, 0x02, 0x00, 0x0E, 0x00, 0x01, 0x00, 0x43, 0x48, 0x03}, 0},
    {"SetPhotocellDac", 0x000F, 2, {0x03, 0x80}, {0x74, 0x02, 0x00, 0x0F, 0x00, 0x02, 0x03, 0x80, 0xEF, 0xCA, 0x03}, 0},
    {"GetPhotocellDac", 0x0010, 1, {0x02}, {0x72, 0x02, 0x00, 0x10, 0x00, 0x01, 0x02, 0xB2, 0x06, 0x03}, 9},
    {"MicrSampling", 0x0013, 1, {0x32}, {0x72, 0x02, 0x00, 0x13, 0x00, 0x01, 0x32, 0xFC, 0x12, 0x03}, 0},
    {"ReadFwVersion", 0x0016, 0, {}, {0x74, 0x02, 0x00, 0x16, 0x00, 0x00, 0xB3, 0x8A, 0x03}, 40},
    {"LoadCompensationTables", 0x0017, 0, {}, {0x74, 0x02, 0x00, 0x17, 0x00, 0x00, 0x6F, 0xD0, 0x03}, 0},
    {"FeedDocument2",
     0x0100,
     13,
     {0x78, 0x56, 0x34, 0x12, 0x34, 0x12, 0x05, 0x01, 0x00, 0x00, 0x00, 0x02, 0x03},
     {0x74, 0x02, 0x00, 0x00, 0x01, 0x0D, 0x78, 0x56, 0x34, 0x12, 0x34,
      0x12, 0x05, 0x01, 0x00, 0x00, 0x00, 0x02, 0x03, 0xDE, 0xC8, 0x03},
     0},
    {"FeedDocument3",
     0x0100,
     17,
     {0x78, 0x56, 0x34, 0x12, 0x34, 0x12, 0x05, 0x01, 0x00, 0x00, 0x00, 0x02, 0x03, 0xDD, 0xCC, 0xBB, 0xAA},
     {0x74, 0x02, 0x00, 0x00, 0x01, 0x11, 0x78, 0x56, 0x34, 0x12, 0x34, 0x12, 0x05,
      0x01, 0x00, 0x00, 0x00, 0x02, 0x03, 0xDD, 0xCC, 0xBB, 0xAA, 0x8B, 0x9C, 0x03},
     0},
    {"SetPocket",
     0x0101,
     5,
     {0x78, 0x56, 0x34, 0x12, 0x02},
     {0x74, 0x02, 0x00, 0x01, 0x01, 0x05, 0x78, 0x56, 0x34, 0x12, 0x02, 0x78, 0x80, 0x03},
     0},
    {"ReadSorterStatus", 0x0102, 0, {}, {0x72, 0x02, 0x00, 0x02, 0x01, 0x00, 0x9F, 0x75, 0x03}, 12},
    {"FreeTrack", 0x0103, 1, {0x01}, {0x74, 0x02, 0x00, 0x03, 0x01, 0x01, 0x01, 0x99, 0x88, 0x03}, 0},
    {"GetSorterParameter",
     0x0104,
     2,
     {0x0A, 0x00},
     {0x72, 0x02, 0x00, 0x04, 0x01, 0x02, 0x0A, 0x00, 0xA8, 0xC2, 0x03},
     56},
    {"SendSorterParameter",
     0x0105,
     4,
     {0x0A, 0x00, 0x2C, 0x01},
     {0x74, 0x02, 0x00, 0x05, 0x01, 0x04, 0x0A, 0x00, 0x2C, 0x01, 0x31, 0xB4, 0x03},
     0},
    {"ReadSorterError", 0x0106, 0, {}, {0x72, 0x02, 0x00, 0x06, 0x01, 0x00, 0xFE, 0x16, 0x03}, 12},
    {"ReadMicrSize2", 0x0107, 1, {0x00}, {0x72, 0x02, 0x00, 0x07, 0x01, 0x01, 0x00, 0xFC, 0xEB, 0x03}, 12},
    {"ReadImageSize2", 0x0107, 2, {0x01, 0x04}, {0x72, 0x02, 0x00, 0x07, 0x01, 0x02, 0x01, 0x04, 0xE8, 0x7D, 0x03}, 12},
    {"GetDataID", 0x0108, 1, {0x00}, {0x72, 0x02, 0x00, 0x08, 0x01, 0x01, 0x00, 0x05, 0x59, 0x03}, 13},
    {"DataId", 0x0108, 0, {}, {0x72, 0x02, 0x00, 0x08, 0x01, 0x00, 0xE5, 0x06, 0x03}, 12},
    {"GetNewDocID", 0x0109, 0, {}, {0x72, 0x02, 0x00, 0x09, 0x01, 0x00, 0x39, 0x5C, 0x03}, 14},
    {"GetInPocketID", 0x010A, 0, {}, {0x72, 0x02, 0x00, 0x0A, 0x01, 0x00, 0x5D, 0xB3, 0x03}, 12},
    {"GetJamDocumentsNumber", 0x010B, 0, {}, {0x72, 0x02, 0x00, 0x0B, 0x01, 0x00, 0x81, 0xE9, 0x03}, 12},
    {"JamDocument",
     0x010C,
     4,
     {0x02, 0x00, 0x00, 0x00},
     {0x72, 0x02, 0x00, 0x0C, 0x01, 0x04, 0x02, 0x00, 0x00, 0x00, 0xCA, 0x8B, 0x03},
     28},
    {"ReadDocumentLength",
     0x010D,
     4,
     {0x78, 0x56, 0x34, 0x12},
     {0x74, 0x02, 0x00, 0x0D, 0x01, 0x04, 0x78, 0x56, 0x34, 0x12, 0x9F, 0x25, 0x03},
     12},
    {"FirmwareSwitchAlign", 0x010F, 0, {}, {0x74, 0x02, 0x00, 0x0F, 0x01, 0x00, 0xE0, 0x8A, 0x03}, 0},
    {"HostDisconnection", 0x0110, 0, {}, {0x74, 0x02, 0x00, 0x10, 0x01, 0x00, 0xB2, 0x45, 0x03}, 0},
};

class LorixLinkWire : public LorixWireTest {};

// Every link command of the table goes out once with its exact frame; a query reads its reply
// of the table's length and takes it (the scanner answers every one with that length).
TEST_F(LorixLinkWire, EveryLinkCommandSendsItsFrameAndReadsItsReply) {
    for (const LinkCase& c : kLinkCases) {
        SCOPED_TRACE(c.name);
        const LinkRow* row = lorix::FindLinkRow(c.code, c.parameterBytes);
        ASSERT_NE(row, nullptr) << c.name;
        ASSERT_EQ(row->replyBytes, c.replyBytes) << c.name;
        uint8_t reply[64] = {};
        const int ok = c.replyBytes ? commands_->LinkQuery(*row, c.parameters.data(), reply)
                                    : commands_->LinkCommand(*row, c.parameters.data());
        EXPECT_EQ(ok, 1) << c.name;
        std::vector<Seen> want = {{kOut, 19, 0, 0, static_cast<uint16_t>(c.frame.size()), c.frame}};
        if (c.replyBytes) want.push_back({kIn, 20, 0, 0, static_cast<uint16_t>(c.replyBytes)});
        ExpectSeen(TakeRequests(), want);
        if (c.replyBytes) {
            EXPECT_EQ(reply[4], c.replyBytes - 8) << c.name;  // the reply's data length
            EXPECT_EQ(reply[c.replyBytes - 1], 0x03) << c.name;
        }
    }
    EXPECT_EQ(owner_.deviceError, 0u);
}

// The feed of a document takes the generation's form: 17 parameter bytes on the third, 13 on the
// second, with the frames of the table above.
const LinkCase& CaseNamed(const char* name) {
    for (const LinkCase& c : kLinkCases)
        if (std::string(c.name) == name) return c;
    throw std::logic_error(name);
}

std::vector<SeenRequest> FrameSeen(const char* name) {
    const std::vector<uint8_t>& frame = CaseNamed(name).frame;
    return {{kOut, 19, 0, 0, static_cast<uint16_t>(frame.size()), frame}};
}

TEST_F(LorixLinkWire, AThirdGenerationFeedCarriesItsSeventhValue) {
    EXPECT_EQ(commands_->FeedDocument(0x12345678, 0x1234, 5, 1, 2, 3, 0xAABBCCDD), 1);
    ExpectSeen(TakeRequests(), FrameSeen("FeedDocument3"));
}

// The transport's own commands and the third generation's requests, each with the bytes the
// scanner must see.
struct RequestCase {
    const char* name;
    std::function<int(CLorixCommands&)> call;
    std::vector<Seen> seen;
};

// Bytes 1, 2, 3 ... of a data stage.
std::vector<uint8_t> Bytes(size_t count) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i + 1);
    return bytes;
}

// One request of the pattern with that data stage (an IN request's room).
std::function<int(CLorixCommands&)> Send(uint8_t request, bool in, uint16_t value, uint16_t index, uint32_t length) {
    return [=](CLorixCommands& c) {
        std::vector<uint8_t> data = in ? std::vector<uint8_t>(length) : Bytes(length);
        return c.Request(request, in, value, index, data.data(), length, "Request");
    };
}

TEST_F(LorixLinkWire, TheTransportsCommandsSendTheirRequests) {
    static uint8_t buffer[256];
    const uint8_t three[3] = {'a', 'b', 'c'};
    const RequestCase cases[] = {
        {"InkjetPrint", [](CLorixCommands& c) { return c.InkjetPrint(7); }, {{kOut, 41, 0, 0, 1, {7}}}},
        {"Rs232SetBaud",
         [](CLorixCommands& c) { return c.Rs232SetBaud(57600); },
         {{kOut, 68, 0, 0, 4, {0x00, 0x00, 0xE1, 0x00}}}},
        {"Rs232Write",
         [&](CLorixCommands& c) { return c.Rs232Write(three, 3); },
         {{kOut, 65, 0, 0, 3, {'a', 'b', 'c'}}}},
        {"Rs232GetLen", [](CLorixCommands& c) { return c.Rs232GetLen(buffer); }, {{kIn, 66, 0, 0, 1}}},
        {"Rs232Read", [](CLorixCommands& c) { return c.Rs232Read(buffer, 3); }, {{kIn, 67, 0, 0, 3}}},
        {"FPGARs232Write",
         [&](CLorixCommands& c) { return c.FPGARs232Write(three, 2); },
         {{kOut, 65, 1, 0, 2, {'a', 'b'}}}},
        {"FPGARs232GetLen", [](CLorixCommands& c) { return c.FPGARs232GetLen(buffer); }, {{kIn, 66, 1, 0, 1}}},
        {"FPGARs232Read", [](CLorixCommands& c) { return c.FPGARs232Read(buffer, 2); }, {{kIn, 67, 1, 0, 2}}},
        {"FPGARs232EmptyBuffer",
         [&](CLorixCommands& c) { return c.FPGARs232Write(three, 3) && c.FPGARs232EmptyBuffer(); },
         {{kOut, 65, 1, 0, 3, {'a', 'b', 'c'}}, {kIn, 66, 1, 0, 1}, {kIn, 67, 1, 0, 3}}},
        {"ReadE2Prom", [](CLorixCommands& c) { return c.ReadE2Prom(32, buffer, 128); }, {{kIn, 34, 32, 0, 128}}},
        {"GetPrinterStatus",
         [](CLorixCommands& c) {
             uint32_t word = 0;
             return c.GetPrinterStatus(&word);
         },
         {{kIn, 72, 0, 0, 4}}},
        {"ReadMicrSize",
         [](CLorixCommands& c) {
             uint32_t count = 0;
             return c.ReadMicrSize(&count);
         },
         {{kIn, 38, 0, 0, 4}}},
        {"ReadImageSize",
         [](CLorixCommands& c) {
             uint32_t size = 0;
             return c.ReadImageSize(2, 5, &size);
         },
         {{kIn, 38, 2, 5, 4}}},
        // The settings of the other commands, by the request pattern with the Part's fields.
        {"WriteE2Prom", Send(33, false, 40, 0, 4), {{kOut, 33, 40, 0, 4, {1, 2, 3, 4}}}},
        {"SendFranking", Send(26, false, 0, 0, 13), {{kOut, 26, 0, 0, 13, Bytes(13)}}},
        {"SetImageLeds", Send(35, false, 0, 0, 32), {{kOut, 35, 0, 0, 32, Bytes(32)}}},
        {"SetImageLeds2", Send(35, false, 0, 0, 49), {{kOut, 35, 0, 0, 49, Bytes(49)}}},
        {"SetADGains", Send(36, false, 0, 0, 3), {{kOut, 36, 0, 0, 3, Bytes(3)}}},
        {"SetADOffsets", Send(37, false, 0, 0, 6), {{kOut, 37, 0, 0, 6, Bytes(6)}}},
        {"SendDeviceFeatures", Send(44, false, 0, 0, 18), {{kOut, 44, 0, 0, 18, Bytes(18)}}},
        {"SendDPM", Send(52, false, 1, 0, 1), {{kOut, 52, 1, 0, 1, Bytes(1)}}},
        {"SendHWAcquisitionDPI", Send(53, false, 0, 0, 4), {{kOut, 53, 0, 0, 4, Bytes(4)}}},
        {"SendHWAcquisitionClrDepth", Send(54, false, 0, 0, 2), {{kOut, 54, 0, 0, 2, Bytes(2)}}},
        {"DoubleFeedingDetection", Send(57, false, 0, 2, 1), {{kOut, 57, 0, 2, 1, Bytes(1)}}},
        {"DoubleFeedingDetectionResult", Send(64, true, 0, 0, 4), {{kIn, 64, 0, 0, 4}}},
        {"UltrasonicResults", Send(64, true, 0, 1, 11), {{kIn, 64, 0, 1, 11}}},
        {"SendCompensationTable", Send(71, false, 3, 1, 16), {{kOut, 71, 3, 1, 16, Bytes(16)}}},
        {"EnableQvtWarming", Send(73, false, 1, 0, 1), {{kOut, 73, 1, 0, 1, Bytes(1)}}},
        {"ReadQvtTemperature", Send(74, true, 0, 0, 4), {{kIn, 74, 0, 0, 4}}},
        {"SetQvtWarmingTargetTemperature", Send(74, false, 0, 0, 1), {{kOut, 74, 0, 0, 1, Bytes(1)}}},
        {"ReadModuleData", Send(76, true, 2, 3, 8), {{kIn, 76, 2, 3, 8}}},
        {"WriteModuleData", Send(76, false, 0, 3, 8), {{kOut, 76, 0, 3, 8, Bytes(8)}}},
        {"SendDFDPhotoLUT", Send(77, false, 5, 0, 64), {{kOut, 77, 5, 0, 64, Bytes(64)}}},
        {"SendGammaCorrectionLUT", Send(78, false, 1, 0, 256), {{kOut, 78, 1, 0, 256, Bytes(256)}}},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(*commands_), 1) << c.name;
        ExpectSeen(TakeRequests(), c.seen);
    }
    EXPECT_EQ(owner_.deviceError, 0u);
}

// The pass-through's ports are loops: what goes out on one comes back on it, and only there.
TEST_F(LorixLinkWire, SerialPortsGiveBackWhatWasWrittenToThem) {
    const uint8_t text[4] = {'L', 'O', 'O', 'P'};
    ASSERT_EQ(commands_->Rs232Write(text, sizeof text), 1);
    uint8_t waiting = 0;
    ASSERT_EQ(commands_->FPGARs232GetLen(&waiting), 1);
    EXPECT_EQ(waiting, 0);
    ASSERT_EQ(commands_->Rs232GetLen(&waiting), 1);
    ASSERT_EQ(waiting, 4);
    uint8_t back[4] = {};
    ASSERT_EQ(commands_->Rs232Read(back, sizeof back), 1);
    EXPECT_EQ(std::memcmp(back, text, sizeof text), 0);
    // Asking for more than waits is a failed transfer: device error 2 and the trap with the call.
    EXPECT_EQ(commands_->Rs232Read(back, 1), 0);
    EXPECT_EQ(owner_.deviceError, static_cast<uint32_t>(kDeviceErrorUsbCommunication));
    ASSERT_EQ(owner_.usbTraps.size(), 1u);
    EXPECT_EQ(owner_.usbTraps[0].code, 2u);
    EXPECT_EQ(owner_.usbTraps[0].text.rfind("Rs232Read(0x", 0), 0u);
}

// Arguments out of range are refused before any transfer and set no error.
TEST_F(LorixLinkWire, RefusedArgumentsSendNothing) {
    uint8_t buffer[300] = {};
    uint32_t received = 5;
    const std::pair<const char*, std::function<int()>> cases[] = {
        {"baud 0", [&] { return commands_->Rs232SetBaud(0); }},
        {"baud 57601", [&] { return commands_->Rs232SetBaud(57601); }},
        {"serial 0 bytes", [&] { return commands_->Rs232Write(buffer, 0); }},
        {"serial 256 bytes", [&] { return commands_->FPGARs232Read(buffer, 256); }},
        {"serial no buffer", [&] { return commands_->Rs232Read(nullptr, 4); }},
        {"eeprom 129 bytes", [&] { return commands_->ReadE2Prom(32, buffer, 129); }},
        {"acquired odd", [&] { return commands_->ReadAcquiredData(0, 0, buffer, 255, &received); }},
        {"acquired zero", [&] { return commands_->ReadAcquiredData(0, 0, buffer, 0, &received); }},
        {"acquired selector 3", [&] { return commands_->ReadAcquiredData(3, 0, buffer, 256, &received); }},
    };
    for (const auto& [name, call] : cases) {
        EXPECT_EQ(call(), 0) << name;
        EXPECT_TRUE(TakeRequests().empty()) << name;
    }
    EXPECT_EQ(owner_.deviceError, 0u);
    EXPECT_TRUE(owner_.usbTraps.empty());
}

// Request 39 announces the blocks of a read, then the data come on the selector's pipe.
TEST_F(LorixLinkWire, AcquiredDataAnnouncesItsBlocksAndReadsThem) {
    struct Case {
        uint32_t selector;
        uint32_t length;
        uint16_t blocks;
        uint32_t read;
    };
    const Case cases[] = {
        {2, 10000, 1, 8192},
        {2, 20000, 2, 16384},
        {0, 512, 4, 512},
        {1, 8192, 1, 8192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::vector<uint8_t> buffer(c.length);
        uint32_t received = 0;
        EXPECT_EQ(commands_->ReadAcquiredData(c.selector, 9, buffer.data(), c.length, &received), 1) << c.length;
        EXPECT_EQ(received, c.read) << c.length;
        ExpectSeen(TakeRequests(), {{kIn, 39, static_cast<uint16_t>(c.selector), c.blocks, 1}});
    }
}

// An image read shorter than a block: the scanner sends its whole 8192-byte block, which lands
// in a block of the command's own; the caller's buffer gets only its length.
TEST_F(LorixLinkWire, AShortImageReadNeverWritesPastItsBuffer) {
    std::vector<uint8_t> buffer(1000 + 16, 0xAB);
    uint32_t received = 0;
    ASSERT_EQ(commands_->ReadAcquiredData(1, 0, buffer.data(), 1000, &received), 1);
    EXPECT_EQ(received, 1000u);
    ExpectSeen(TakeRequests(), {{kIn, 39, 1, 1, 1}});
    for (size_t i = 1000; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xAB) << i;
}

// The scanner answers the firmware query with its text, a zero and the version bytes.
class LorixFirmwareWire : public LorixWireTest {
protected:
    LorixFirmwareWire() : LorixWireTest({.generation = 2}) {}
};

TEST_F(LorixFirmwareWire, ASecondGenerationFeedCarriesSixValues) {
    EXPECT_EQ(commands_->FeedDocument(0x12345678, 0x1234, 5, 1, 2, 3, 0xAABBCCDD), 1);
    ExpectSeen(TakeRequests(), FrameSeen("FeedDocument2"));
}

TEST_F(LorixFirmwareWire, FirmwareVersionIsTheTextAndTheFourBytes) {
    ASSERT_EQ(commands_->ReadFwVersion(), 1);
    EXPECT_STREQ(commands_->FirmwareText(), sim::kLorixGeneration2Scanner.firmwareText);
    EXPECT_EQ(commands_->FirmwareVersion(), 0x02060100u);
    ExpectSeen(TakeRequests(),
               {{kOut, 19, 0, 0, 9, {0x74, 0x02, 0x00, 0x16, 0x00, 0x00, 0xB3, 0x8A, 0x03}}, {kIn, 20, 0, 0, 40}});
    // The second generation asks its sizes by link 0x0107.
    uint32_t count = 1;
    ASSERT_EQ(commands_->ReadMicrSize(&count), 1);
    ExpectSeen(TakeRequests(), {{kOut, 19, 0, 0, 10, {0x72, 0x02, 0x00, 0x07, 0x01, 0x01, 0x00, 0xFC, 0xEB, 0x03}},
                                {kIn, 20, 0, 0, 12}});
}

// Each fault of the scanner's link, directly and through the relay: a reply of the wrong
// length, with a broken CRC or that does not come is refused without an error of its own; a
// stalled reply is a failed transfer (device error 2). The firmware text and version stay as
// they were, and the next query goes through.
struct LinkFault {
    const char* name;
    std::function<void(sim::ScannerModel&)> plant;
    uint32_t deviceError;
};

void PlantInLink(sim::ScannerModel& model, uint32_t sim::LorixLinkFaults::*fault) {
    model.Inspect([&](sim::LorixState& s) { return ++(s.linkFaults.*fault); });
}

const LinkFault kLinkFaults[] = {
    {"short", [](sim::ScannerModel& m) { PlantInLink(m, &sim::LorixLinkFaults::shortReplies); }, 0},
    {"badcrc", [](sim::ScannerModel& m) { PlantInLink(m, &sim::LorixLinkFaults::badCrcReplies); }, 0},
    {"noreply", [](sim::ScannerModel& m) { PlantInLink(m, &sim::LorixLinkFaults::silentQueries); }, 0},
    {"stall",
     [](sim::ScannerModel& m) {
         m.Faults().Add({sim::FaultTarget::ControlIn(20), sim::Fault{sim::FaultKind::Stall}, 0, 1});
     },
     kDeviceErrorUsbCommunication},
};

class LorixLinkFault : public LorixWireTest, public ::testing::WithParamInterface<std::tuple<LinkFault, bool>> {
protected:
    LorixLinkFault() : LorixWireTest({.generation = 2, .relay = std::get<1>(GetParam())}) {}
};

TEST_P(LorixLinkFault, ABadReplyIsRefusedAndTheLinkStaysUsable) {
    const LinkFault& fault = std::get<0>(GetParam());
    fault.plant(*Model());
    EXPECT_EQ(commands_->ReadFwVersion(), 0);
    EXPECT_EQ(commands_->FirmwareVersion(), 0u);
    EXPECT_STREQ(commands_->FirmwareText(), "");
    EXPECT_EQ(owner_.deviceError, fault.deviceError);
    EXPECT_EQ(commands_->ReadFwVersion(), 1);
    EXPECT_EQ(commands_->FirmwareVersion(), 0x02060100u);
}

INSTANTIATE_TEST_SUITE_P(Faults, LorixLinkFault,
                         ::testing::Combine(::testing::ValuesIn(kLinkFaults), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<LinkFault, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_relay" : "_direct");
                         });

// The firmware reply's layout: 40 bytes exactly, the text ending in a zero before the version.
TEST(LorixFirmwareReply, OnlyAFortyByteReplyWithItsTextsEndIsTaken) {
    uint8_t reply[41] = {0x74, 0x02, 0x00, 0x16, 32};
    const char text[] = "LX 2.6";
    std::memcpy(reply + 5, text, sizeof text);  // with its zero
    const uint8_t version[4] = {2, 6, 1, 0};
    std::memcpy(reply + 5 + sizeof text, version, sizeof version);
    char got[lorix::kMaxFirmwareText + 1] = {};
    uint32_t word = 0;
    EXPECT_TRUE(CLorixCommands::ParseFirmwareReply(reply, 40, got, &word));
    EXPECT_STREQ(got, text);
    EXPECT_EQ(word, 0x02060100u);
    EXPECT_FALSE(CLorixCommands::ParseFirmwareReply(reply, 39, got, &word));
    EXPECT_FALSE(CLorixCommands::ParseFirmwareReply(reply, 41, got, &word));
    // A text of 28 characters leaves no room for the version bytes.
    std::memset(reply + 5, 'x', 32);
    EXPECT_FALSE(CLorixCommands::ParseFirmwareReply(reply, 40, got, &word));
    reply[5 + 27] = 0;
    EXPECT_TRUE(CLorixCommands::ParseFirmwareReply(reply, 40, got, &word));
    EXPECT_EQ(std::strlen(got), 27u);
}

TEST(LorixTextFrame, AnnouncesItsBufferAndLengthInHexadecimalLeastSignificantFirst) {
    uint8_t frame[lorix::kTextFrameBytes];
    ASSERT_TRUE(CLorixCommands::BuildTextFrame(3, 0x1A2B, frame));
    const uint8_t want[] = {0x54, 0x02, 3, 'B', '2', 'A', '1', '0', '0', '0', '0', 0x03};
    EXPECT_EQ(std::vector<uint8_t>(frame, frame + sizeof frame), std::vector<uint8_t>(want, want + sizeof want));
    EXPECT_FALSE(CLorixCommands::BuildTextFrame(10, 1, frame));
}

// The sorter status query round-trips the same way directly and through the relay.
class LorixStatusPath : public LorixWireTest, public ::testing::WithParamInterface<bool> {
protected:
    LorixStatusPath() : LorixWireTest({.relay = GetParam()}) {}
};

TEST_P(LorixStatusPath, SorterStatusQueryRoundTrips) {
    uint32_t word = 0;
    ASSERT_EQ(commands_->ReadSorterStatus(&word), 1);
    EXPECT_EQ(word, sim::kLorixGeneration3Profile.statusWord);
    ExpectSeen(TakeRequests(),
               {{kOut, 19, 0, 0, 9, {0x72, 0x02, 0x00, 0x02, 0x01, 0x00, 0x9F, 0x75, 0x03}}, {kIn, 20, 0, 0, 12}});
    // A query of the wrong reply length is refused on either path, and the link stays usable.
    Scanner([](sim::LorixState& s) {
        s.linkFaults.shortReplies = 1;
        return 0;
    });
    EXPECT_EQ(commands_->ReadSorterStatus(&word), 0);
    EXPECT_EQ(commands_->ReadSorterStatus(&word), 1);
}

INSTANTIATE_TEST_SUITE_P(Paths, LorixStatusPath, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "relay" : "direct"; });

}  // namespace
}  // namespace sorvel::test
