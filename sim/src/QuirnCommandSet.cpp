// The Quirn scanner's vendor requests, one handler per request and direction.
#include "QuirnCommandSet.h"

#include <algorithm>
#include <cstring>

#include "usbkit/wd_utils.h"

namespace sim {

namespace {

constexpr uint32_t kSerialBlockBytes = 512;
constexpr uint32_t kUltrasoundRecordBytes = 9;

struct Request {
    const ScannerDescription& description;
    ScannerState& state;
    const UsbSetupPacket& setup;
    uint8_t* data;  // what the host sent (OUT), or room for the reply (IN): wLength bytes
    uint32_t* transferred;
};

using Handler = uint32_t (*)(Request&);

struct Row {
    uint8_t request;
    bool in;
    Handler handle;
};

uint32_t Reply32(Request& r, uint32_t value) {
    if (r.setup.wLength != 4) return WDU_ERR_STALL;
    std::memcpy(r.data, &value, 4);
    *r.transferred = 4;
    return WDU_OK;
}

uint32_t Read32(const Request& r) {
    uint32_t value = 0;
    std::memcpy(&value, r.data, std::min<size_t>(4, r.setup.wLength));
    return value;
}

void Stage(ScannerState& state, const std::vector<uint8_t>& source, size_t size) {
    state.bulkIn.assign(source.begin(), source.begin() + static_cast<ptrdiff_t>(std::min(size, source.size())));
    state.bulkIn.resize(size, 0);
}

uint32_t ReadStatus(Request& r) {
    r.state.lastStatusCounter = static_cast<uint32_t>(r.setup.wValue) << 16 | r.setup.wIndex;
    ++r.state.statusReads;
    return Reply32(r, r.state.statusWord);
}

uint32_t ReadPhotocells(Request& r) {
    if (r.setup.wValue != 0 || r.setup.wIndex != 0) return WDU_ERR_STALL;
    return Reply32(r, r.state.photocells);
}

uint32_t ReadSorterError(Request& r) {
    if (r.setup.wValue != 0 || r.setup.wIndex != 0) return WDU_ERR_STALL;
    return Reply32(r, r.state.sorterError);
}

// Request 4: wValue = data type (bits 0 to 3) and bank (bits 8 to 11); wIndex = transfer units
// (128 bytes for the magnetic waveform, 8192 for the other types). The data follow on 0x81.
uint32_t StageAcquiredData(Request& r) {
    if (r.setup.wLength != 0) return WDU_ERR_STALL;
    const uint32_t type = r.setup.wValue & 0x0F;
    const size_t size = static_cast<size_t>(r.setup.wIndex) * (type == 0 ? 128 : 8192);
    const Document* document = r.state.deck.Current();
    static const std::vector<uint8_t> kNone;
    switch (type) {
        case 0: Stage(r.state, document ? document->micr : kNone, size); break;
        case 1: Stage(r.state, document ? document->front : kNone, size); break;
        case 2: Stage(r.state, document ? document->rear : kNone, size); break;
        case 3: Stage(r.state, r.state.motorStats, size); break;
        default: return WDU_ERR_STALL;
    }
    return WDU_OK;
}

bool EepromRange(const Request& r, uint32_t maxLength) {
    return r.setup.wIndex == 0 && r.setup.wLength > 0 && r.setup.wLength <= maxLength &&
           static_cast<uint32_t>(r.setup.wValue) + r.setup.wLength <= r.state.eeprom.size();
}

uint32_t WriteEeprom(Request& r) {
    if (!EepromRange(r, 32) || r.setup.wValue < r.description.protectedEepromBytes) return WDU_ERR_STALL;
    std::copy_n(r.data, r.setup.wLength, r.state.eeprom.begin() + r.setup.wValue);
    return WDU_OK;
}

uint32_t ReadEeprom(Request& r) {
    if (!EepromRange(r, 128)) return WDU_ERR_STALL;
    std::copy_n(r.state.eeprom.begin() + r.setup.wValue, r.setup.wLength, r.data);
    *r.transferred = r.setup.wLength;
    return WDU_OK;
}

// The FPGA serial channel (value 1) moves 1 to 255 bytes at a time.
bool FpgaSerialPacket(const Request& r) {
    return r.setup.wValue == 1 && r.setup.wIndex == 0 && r.setup.wLength > 0 && r.setup.wLength <= 255;
}

// The ultrasonic detector takes its configuration as one 9-byte record beginning 08 24.
uint32_t FpgaSerialWrite(Request& r) {
    if (!FpgaSerialPacket(r)) return WDU_ERR_STALL;
    r.state.fpgaSerialWritten.insert(r.state.fpgaSerialWritten.end(), r.data, r.data + r.setup.wLength);
    if (r.setup.wLength == kUltrasoundRecordBytes && r.data[0] == 0x08 && r.data[1] == 0x24) {
        UltrasoundConfig& u = r.state.ultrasound;
        u.received = true;
        std::memcpy(&u.configuration, r.data + 2, 4);
        std::memcpy(&u.pulse, r.data + 6, 2);
        u.parameter = r.data[8];
    }
    return WDU_OK;
}

uint32_t FpgaSerialLength(Request& r) {
    if (r.setup.wValue != 1 || r.setup.wIndex != 0 || r.setup.wLength != 1) return WDU_ERR_STALL;
    r.data[0] = static_cast<uint8_t>(std::min<size_t>(r.state.fpgaSerialPending.size(), 255));
    *r.transferred = 1;
    return WDU_OK;
}

uint32_t FpgaSerialRead(Request& r) {
    if (!FpgaSerialPacket(r)) return WDU_ERR_STALL;
    std::deque<uint8_t>& pending = r.state.fpgaSerialPending;
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(r.setup.wLength, pending.size()));
    std::copy_n(pending.begin(), n, r.data);
    pending.erase(pending.begin(), pending.begin() + n);
    *r.transferred = n;
    return WDU_OK;
}

// Request 81 with value 1 and index 1: the 512-byte identity block whose first word is the
// serial number follows on 0x81.
uint32_t StageSerialNumber(Request& r) {
    if (r.setup.wValue != 1 || r.setup.wIndex != 1 || r.setup.wLength != 0) return WDU_ERR_STALL;
    std::vector<uint8_t> block(kSerialBlockBytes, 0);
    std::memcpy(block.data(), &r.state.serialNumber, 4);
    Stage(r.state, block, block.size());
    return WDU_OK;
}

uint32_t EndManufacturingTransfer(Request& r) {
    if (r.setup.wLength != 0) return WDU_ERR_STALL;
    ++r.state.manufacturingTransfersEnded;
    return WDU_OK;
}

uint32_t WriteEventData(Request& r) {
    if (r.setup.wValue != 0 || r.setup.wLength != 4) return WDU_ERR_STALL;
    r.state.eventData[r.setup.wIndex] = Read32(r);
    return WDU_OK;
}

uint32_t SwitchAlign(Request& r) {
    if (r.setup.wLength != 0) return WDU_ERR_STALL;
    ++r.state.alignRequests;
    return WDU_OK;
}

uint32_t WriteDeviceFeatures(Request& r) {
    if (r.setup.wLength != 14) return WDU_ERR_STALL;
    r.state.deviceFeatures.assign(r.data, r.data + 14);
    return WDU_OK;
}

uint32_t WriteUserConfiguration(Request& r) {
    r.state.userConfiguration = r.setup.wValue;
    r.state.userConfigurationData.assign(r.data, r.data + r.setup.wLength);
    return WDU_OK;
}

uint32_t ReadUserConfiguration(Request& r) { return Reply32(r, r.state.userConfiguration); }

uint32_t WriteFrankingStamp(Request& r) {
    if (r.setup.wValue > 660 || r.setup.wLength != 0) return WDU_ERR_STALL;
    r.state.frankingStamp = r.setup.wValue;
    return WDU_OK;
}

uint32_t WriteDeviceFlags(Request& r) {
    if (r.setup.wLength != 0) return WDU_ERR_STALL;
    r.state.deviceFlags = r.setup.wValue;
    return WDU_OK;
}

constexpr Row kRows[] = {
    {1, true, ReadStatus},
    {2, true, ReadPhotocells},
    {4, false, StageAcquiredData},
    {33, false, WriteEeprom},
    {34, true, ReadEeprom},
    {65, false, FpgaSerialWrite},
    {66, true, FpgaSerialLength},
    {67, true, FpgaSerialRead},
    {81, false, StageSerialNumber},
    {83, true, ReadSorterError},
    {101, false, EndManufacturingTransfer},
    {113, false, WriteEventData},
    {114, false, SwitchAlign},
    {122, false, WriteDeviceFeatures},
    {161, false, WriteUserConfiguration},
    {161, true, ReadUserConfiguration},
    {243, false, WriteFrankingStamp},
    {253, false, WriteDeviceFlags},
};

}  // namespace

uint32_t QuirnCommandSet::Handle(const ScannerDescription& description, ScannerState& state,
                                 const UsbSetupPacket& setup, uint8_t* data, uint32_t* transferred) {
    *transferred = 0;
    const bool in = IsDeviceToHost(setup);
    const uint8_t expectedType = in ? kUsbVendorIn : kUsbVendorOut;
    if (setup.bmRequestType != expectedType) return WDU_ERR_STALL;
    for (const Row& row : kRows) {
        if (row.request != setup.bRequest || row.in != in) continue;
        Request request{description, state, setup, data, transferred};
        const uint32_t status = row.handle(request);
        if (status == WDU_OK && !in) *transferred = setup.wLength;
        return status;
    }
    return WDU_ERR_STALL;
}

}  // namespace sim
