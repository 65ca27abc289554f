// The simulated Lorix scanner's link and transport requests. Request 19 brings a link frame,
// checked for its framing, its CRC and a row of the link table (lorix/protocol/Requests.h); a
// query's reply frame, of the table's exact length, waits for request 20. Beside the link: the
// EEPROM write, the third generation's data sizes, the acquired-data announcement with its
// blocks staged on the data's pipe (zeros until documents are modelled), the printer status and the serial
// pass-through, whose two ports are each a loop: what the host writes it reads back; and the
// board's settings, each kept as the host last sent it, with the reads of the board's modules,
// double-feed results and head temperature, which read zeros until a feature models them.
#include <algorithm>
#include <cstring>

#include "lorix/protocol/Requests.h"
#include "lorix/sim/LorixRequests.h"
#include "usbkit/wd_utils.h"

namespace sim {

namespace {

using namespace lorix;

// The data of a query's reply, `bytes` of them, from the scanner's state.
void ReplyData(const LorixState& s, const LinkRow& row, const uint8_t* parameters, uint8_t* data, uint32_t bytes) {
    std::memset(data, 0, bytes);
    switch (row.code) {
        case kLinkFirmwareVersion: {
            constexpr size_t kVersionBytes = 4;
            const size_t text = std::min<size_t>(std::strlen(s.firmwareText), kMaxFirmwareText);
            std::memcpy(data, s.firmwareText, text);
            for (size_t i = 0; i < kVersionBytes; ++i)
                data[text + 1 + i] = static_cast<uint8_t>(s.firmwareVersion >> (8 * (kVersionBytes - 1 - i)));
            break;
        }
        case kLinkStatus: PutLinkWord(data, s.profile.statusWord); break;
        case kLinkSorterError: PutLinkWord(data, s.sorterError); break;
        case kLinkDataSize:
            PutLinkWord(data, parameters[0] == kMicrData && row.parameterBytes == 1 ? s.micrCount : 0);
            break;
        default: break;  // nothing acquired, counted or measured yet
    }
}

uint32_t LinkOut(LorixState& s, const UsbSetupPacket& setup, uint8_t* data, uint32_t*) {
    LinkFrame frame;
    if (!ParseLinkFrame(data, setup.wLength, &frame, nullptr)) return WDU_ERR_STALL;
    const LinkRow* row = FindLinkRow(frame.code, frame.payloadBytes);
    if (!row || row->target != frame.type || row->lengthByte != frame.lengthByte) return WDU_ERR_STALL;
    s.linkReply.clear();
    if (row->replyBytes == 0) return WDU_OK;
    LorixLinkFaults& faults = s.linkFaults;
    if (faults.silentQueries > 0) {
        --faults.silentQueries;
        return WDU_OK;
    }
    const uint32_t dataBytes = row->replyBytes - kReplyOverhead;
    uint8_t payload[kMaxReplyData];
    ReplyData(s, *row, frame.payload, payload, dataBytes);
    s.linkReply.resize(row->replyBytes);
    BuildSizedReplyFrame(frame.type, frame.code, payload, dataBytes, s.linkReply.data(), row->replyBytes);
    if (faults.badCrcReplies > 0) {
        --faults.badCrcReplies;
        s.linkReply[row->replyBytes - kReplyTrailerBytes] ^= 0xFF;
    }
    if (faults.shortReplies > 0) {
        --faults.shortReplies;
        s.linkReply.pop_back();
    }
    return WDU_OK;
}

// The waiting reply; nothing (a reply of no bytes) when the last query was not answered.
uint32_t LinkIn(LorixState& s, const UsbSetupPacket& setup, uint8_t* data, uint32_t* transferred) {
    const size_t n = std::min<size_t>(setup.wLength, s.linkReply.size());
    if (n) std::memcpy(data, s.linkReply.data(), n);
    *transferred = static_cast<uint32_t>(n);
    s.linkReply.clear();
    return WDU_OK;
}

uint32_t WriteEeprom(LorixState& s, const UsbSetupPacket& setup, uint8_t* data, uint32_t*) {
    const uint32_t address = setup.wValue;
    if (address < kFirstWritableEeprom || setup.wLength == 0 || setup.wLength > kMaxEepromWrite ||
        address + setup.wLength > s.eeprom.size())
        return WDU_ERR_STALL;
    std::copy(data, data + setup.wLength, s.eeprom.begin() + address);
    return WDU_OK;
}

// The third generation tells its data sizes by request; the second answers link 0x0107 only.
uint32_t DataSize(LorixState& s, const UsbSetupPacket& setup, uint8_t* data, uint32_t* transferred) {
    if (s.profile.generation != 3 || setup.wLength != 4) return WDU_ERR_STALL;
    PutLinkWord(data, setup.wValue == kMicrData && setup.wIndex == 0 ? s.micrCount : 0);
    *transferred = 4;
    return WDU_OK;
}

// The announcement of a read: the selector's data, wIndex blocks of them, staged on its pipe.
uint32_t AcquiredData(LorixState& s, const UsbSetupPacket& setup, uint8_t* data, uint32_t* transferred) {
    const uint32_t selector = setup.wValue & 0x0F;
    if (setup.wLength != 1 || selector > kRearData) return WDU_ERR_STALL;
    const uint32_t pipe = selector == kMicrData ? 0 : selector == kFrontData ? 3 : 2;
    const uint32_t block = selector == kMicrData ? kMicrBlockBytes : kImageBlockBytes;
    s.StageOn(ReadEndpoint(pipe), 0, selector);
    s.bulkIn.assign(static_cast<size_t>(setup.wIndex) * block, 0);
    data[0] = 0;
    *transferred = 1;
    return WDU_OK;
}

std::deque<uint8_t>* SerialPort(LorixState& s, const UsbSetupPacket& setup) {
    return setup.wValue < s.serialPorts.size() ? &s.serialPorts[setup.wValue] : nullptr;
}

uint32_t SerialWrite(LorixState& s, const UsbSetupPacket& setup, uint8_t* data, uint32_t*) {
    std::deque<uint8_t>* port = SerialPort(s, setup);
    if (!port || setup.wLength == 0 || setup.wLength > kMaxSerialBytes) return WDU_ERR_STALL;
    port->insert(port->end(), data, data + setup.wLength);
    return WDU_OK;
}

uint32_t SerialLength(LorixState& s, const UsbSetupPacket& setup, uint8_t* data, uint32_t* transferred) {
    std::deque<uint8_t>* port = SerialPort(s, setup);
    if (!port || setup.wLength != 1) return WDU_ERR_STALL;
    data[0] = static_cast<uint8_t>(std::min<size_t>(port->size(), kMaxSerialBytes));
    *transferred = 1;
    return WDU_OK;
}

uint32_t SerialRead(LorixState& s, const UsbSetupPacket& setup, uint8_t* data, uint32_t* transferred) {
    std::deque<uint8_t>* port = SerialPort(s, setup);
    if (!port || setup.wLength == 0 || setup.wLength > kMaxSerialBytes) return WDU_ERR_STALL;
    const size_t n = std::min<size_t>(setup.wLength, port->size());
    std::copy(port->begin(), port->begin() + static_cast<std::ptrdiff_t>(n), data);
    port->erase(port->begin(), port->begin() + static_cast<std::ptrdiff_t>(n));
    *transferred = static_cast<uint32_t>(n);
    return WDU_OK;
}

uint32_t SerialBaud(LorixState& s, const UsbSetupPacket& setup, uint8_t* data, uint32_t*) {
    if (setup.wLength != 4) return WDU_ERR_STALL;
    const uint32_t rate = static_cast<uint32_t>(data[0]) << 24 | data[1] << 16 | data[2] << 8 | data[3];
    if (rate == 0 || rate > kMaxBaudRate) return WDU_ERR_STALL;
    s.baudRate = rate;
    return WDU_OK;
}

// A data stage of one of the `lengths` (none: of any length but 0).
template <uint16_t... lengths>
bool Fits(const UsbSetupPacket& setup) {
    return sizeof...(lengths) == 0 ? setup.wLength > 0 : ((setup.wLength == lengths) || ...);
}

// A setting the board keeps as the host last sent it.
template <uint16_t... lengths>
uint32_t Keep(LorixState& s, const UsbSetupPacket& setup, uint8_t* data, uint32_t*) {
    if (!Fits<lengths...>(setup)) return WDU_ERR_STALL;
    s.settings[setup.bRequest].assign(data, data + setup.wLength);
    return WDU_OK;
}

// A read that no feature models yet: zeros.
template <uint16_t... lengths>
uint32_t Zeros(LorixState&, const UsbSetupPacket& setup, uint8_t* data, uint32_t* transferred) {
    if (!Fits<lengths...>(setup)) return WDU_ERR_STALL;
    std::memset(data, 0, setup.wLength);
    *transferred = setup.wLength;
    return WDU_OK;
}

const LorixRequestRow kRows[] = {
    {kRequestLinkOut, false, true, &LinkOut},
    {kRequestLinkIn, true, true, &LinkIn},
    {kWriteEeprom, false, true, &WriteEeprom},
    {kDataSize, true, true, &DataSize},
    {kAcquiredData, true, true, &AcquiredData},
    {kPrintPulse, false, true, &Keep<1>},
    {kPrinterStatus, true, true, &Zeros<kPrinterStatusBytes>},
    {kSerialWrite, false, true, &SerialWrite},
    {kSerialLength, true, true, &SerialLength},
    {kSerialRead, true, true, &SerialRead},
    {kSerialBaud, false, true, &SerialBaud},
    {kFranking, false, true, &Keep<13>},
    {kImageLeds, false, true, &Keep<32, 33, 48, 49>},
    {kAdGains, false, true, &Keep<>},
    {kAdOffsets, false, true, &Keep<6>},
    {kDeviceFeatures, false, true, &Keep<5, 18>},
    {kDpm, false, true, &Keep<1>},
    {kAcquisitionDpi, false, true, &Keep<4>},
    {kColourDepth, false, true, &Keep<2>},
    {kDoubleFeedSetting, false, true, &Keep<1>},
    {kCompensationTable, false, true, &Keep<>},
    {kQvtWarming, false, true, &Keep<1>},
    {kQvtWarmingTarget, false, true, &Keep<1>},
    {kModuleData, false, true, &Keep<>},
    {kPhotocellLut, false, true, &Keep<>},
    {kGammaLut, false, true, &Keep<>},
    {kDoubleFeedResult, true, true, &Zeros<>},
    {kQvtTemperature, true, true, &Zeros<4>},
    {kModuleData, true, true, &Zeros<>},
};

}  // namespace

const std::span<const LorixRequestRow> kLorixLinkRequests{kRows};

}  // namespace sim
