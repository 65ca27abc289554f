// The Quirn scanner's vendor requests, one handler per request and direction.
#include "quirn/sim/QuirnCommandSet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "quirn/sim/CommandedScan.h"
#include "quirn/sim/TrackStatusBits.h"
#include "platform/clock.h"
#include "quirn/protocol/CommandRecords.h"
#include "quirn/protocol/Requests.h"
#include "quirn/protocol/StatusBits.h"
#include "sim/RequestRows.h"
#include "usbkit/wd_utils.h"

namespace sim {

namespace {

constexpr uint32_t kVersionTextBytes = 64;
constexpr uint32_t kSensorRecordBytes = 12;
// Request 5 with this value carries compensation tables, not print data.
constexpr uint16_t kCompensationRequestValue = 5;

using Request = FamilyRequest<ScannerState>;
using Row = RequestRow<ScannerState>;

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
    state.bulkInDocument = 0;
    state.bulkIn.assign(source.begin(), source.begin() + static_cast<ptrdiff_t>(std::min(size, source.size())));
    state.bulkIn.resize(size, 0);
}

bool NoArguments(const Request& r) { return r.setup.wValue == 0 && r.setup.wIndex == 0; }

uint32_t ReadStatus(Request& r) {
    r.state.lastStatusCounter = static_cast<uint32_t>(r.setup.wValue) << 16 | r.setup.wIndex;
    ++r.state.statusReads;
    uint32_t status =
        r.state.statusWord | EncodeTrackStatus(r.state.track.Status(r.state.deck, r.state.cards, platform::NowMs()));
    if (!r.state.track.Idle()) status &= ~quirn::kStatusIdle;
    status |= r.state.printer.StatusBits(platform::NowMs());
    status &= ~r.state.printer.StatusClear(platform::NowMs());
    if (platform::NowMs() < r.state.flashStoringUntil) status |= quirn::kStatusFlashWriteDone;
    return Reply32(r, status);
}

uint32_t ReadPhotocells(Request& r) {
    if (r.setup.wValue != 0 || r.setup.wIndex != 0) return WDU_ERR_STALL;
    return Reply32(r,
                   r.state.photocells | EncodeTrackPhotocells(r.state.track.Photocells(r.state.deck, r.state.cards)));
}

uint32_t ReadSorterError(Request& r) {
    if (r.setup.wValue != 0 || r.setup.wIndex != 0) return WDU_ERR_STALL;
    const uint32_t status = Reply32(r, r.state.sorterError);
    if (status == WDU_OK) r.state.track.SorterErrorRead();
    return status;
}

// A document's data of a type: its magnetic samples, front or rear lines.
const std::vector<uint8_t>& DataOf(const Document& d, uint32_t type) {
    return type == 0 ? d.micr : type == 1 ? d.front : d.rear;
}

// The bank of request 4 (bits 4 to 7 of the host's selector) tells how a side goes: 6 its first
// packet, 7 a later one, 1 its last; any other in one piece.
int PacketOf(uint32_t bank) {
    switch (bank) {
        case 6: return 1;
        case 7: return 2;
        case 1: return 3;
        default: return 0;
    }
}

// Request 4: wValue = data type (bits 0 to 3) and bank (bits 8 to 11); wIndex = transfer units
// (128 bytes for the magnetic waveform, 8192 for the other types). The data follow on 0x81.
uint32_t StageAcquiredData(Request& r) {
    if (r.setup.wLength != 0) return WDU_ERR_STALL;
    const uint32_t type = r.setup.wValue & 0x0F;
    const size_t size = static_cast<size_t>(r.setup.wIndex) * (type == 0 ? 128 : 8192);
    static const std::vector<uint8_t> kNone;
    DiagnosticState& diagnostics = r.state.diagnostics;
    if (type == 3) {
        Stage(r.state, r.state.motorStats, size);
        return WDU_OK;
    }
    if (type > 3) return WDU_ERR_STALL;
    if ((type == 1 || type == 2) && !r.state.acquisition.captured[type - 1].empty()) {
        // A capture outside feeding is read once.
        Stage(r.state, r.state.acquisition.captured[type - 1], size);
        r.state.acquisition.captured[type - 1].clear();
        return WDU_OK;
    }
    if (type == 0 && diagnostics.captureUnread) {
        // A test capture is read once, in place of a document's signal.
        std::vector<uint8_t> bytes(diagnostics.captured.size() * 2);
        if (!bytes.empty()) std::memcpy(bytes.data(), diagnostics.captured.data(), bytes.size());
        Stage(r.state, bytes, size);
        diagnostics.captureUnread = false;
        return WDU_OK;
    }
    // A fed document's data go in the order the scanner announced them; before any feed the
    // cheque feeder's current document answers.
    const std::shared_ptr<const Document> fed = r.state.track.NextData(type);
    if (!fed) {
        const Document* current = r.state.deck.Current();
        Stage(r.state, current ? DataOf(*current, type) : kNone, size);
        return WDU_OK;
    }
    const int packet = PacketOf(r.setup.wValue >> 8 & 0x0F);
    const DeckFault::Place lost = type == 1 ? DeckFault::Place::Front : DeckFault::Place::Rear;
    if (type != 0 && fed->fault.kind == DeckFault::Kind::LostSide && fed->fault.place == lost) {
        // A lost side: the read stalls, and the side is gone.
        r.state.track.TakeData(type, 0, size, platform::NowMs());
        return WDU_ERR_STALL;
    }
    const uint32_t document = r.state.track.NextDataId(type);
    const std::optional<std::vector<uint8_t>> bytes = r.state.track.TakeData(type, packet, size, platform::NowMs());
    if (!bytes) return WDU_ERR_STALL;
    Stage(r.state, *bytes, size);
    r.state.bulkInDocument = document;
    r.state.bulkInData = type;
    return WDU_OK;
}

// Request 3: the geometry of the next front (index 0) or rear (index 1) image to read as four
// 16-bit values: pixels per line, lines, valid pixels, format; the value is the image buffer,
// with 0x200 for the final size. Index 2 (image 4) is the packet transfer's progress: the lines
// of the next front taken so far and its lines once it is whole (0 until then), the same of the
// next rear.
uint32_t ReadImageSize(Request& r) {
    if (r.setup.wLength != 8 || r.setup.wIndex > 2 || (r.setup.wValue & ~0x200u) > 3) return WDU_ERR_STALL;
    uint16_t reply[4] = {};
    if (r.setup.wIndex == 2) {
        const DocumentTimeline::Progress p = r.state.track.PacketProgress(platform::NowMs());
        reply[0] = p.frontLines;
        reply[1] = p.frontFinal;
        reply[2] = p.rearLines;
        reply[3] = p.rearFinal;
        std::memcpy(r.data, reply, sizeof reply);
        *r.transferred = sizeof reply;
        return WDU_OK;
    }
    const std::vector<uint8_t>& captured = r.state.acquisition.captured[r.setup.wIndex];
    const std::shared_ptr<const Document> fed = r.state.track.NextData(r.setup.wIndex == 0 ? 1 : 2);
    const Document* document = fed ? fed.get() : r.state.deck.Current();
    if (!captured.empty()) {
        const uint32_t width = r.state.acquisition.capturedWidth;
        reply[0] = reply[2] = static_cast<uint16_t>(width);
        reply[1] = static_cast<uint16_t>(captured.size() / width);
    } else if (document) {
        const documents::NativeGeometry& g = r.setup.wIndex == 0 ? document->frontGeometry : document->rearGeometry;
        reply[0] = g.pixelsPerLine;
        reply[1] = g.lines;
        reply[2] = g.validPixels;
        reply[3] = g.format;
    }
    std::memcpy(r.data, reply, sizeof reply);
    *r.transferred = sizeof reply;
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
    namespace layout = quirn::ultrasound_configuration;
    uint16_t tag = 0;
    if (r.setup.wLength == layout::kBytes) std::memcpy(&tag, r.data + layout::kTag, 2);
    if (r.setup.wLength == layout::kBytes && tag == layout::kTagValue) {
        UltrasoundConfig& u = r.state.ultrasound;
        u.received = true;
        std::memcpy(&u.configuration, r.data + layout::kConfiguration, 4);
        std::memcpy(&u.pulse, r.data + layout::kPulse, 2);
        u.parameter = r.data[layout::kParameter];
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

int BlockOf(uint8_t request, bool write) {
    for (uint32_t kind = 0; kind < quirn::kFlashBlockKinds; ++kind)
        if ((write ? quirn::kFlashBlocks[kind].writeRequest : quirn::kFlashBlocks[kind].readRequest) == request)
            return static_cast<int>(kind);
    return -1;
}

// Requests 81, 92, 90, 111 and 109: the block follows on 0x81. Request 81 with value 1 and
// index 1 is the driver's serial-number read of the same FACTORY_DATA block, whose first word
// is the serial number.
uint32_t StageFlashBlock(Request& r) {
    const int kind = BlockOf(r.setup.bRequest, false);
    const bool serialRead = kind == quirn::kFactoryData && r.setup.wValue == 1 && r.setup.wIndex == 1;
    if (kind < 0 || r.setup.wLength != 0 || (!NoArguments(r) && !serialRead)) return WDU_ERR_STALL;
    const std::vector<uint8_t>& block = r.state.flash.blocks[static_cast<size_t>(kind)];
    Stage(r.state, block, block.size());
    return WDU_OK;
}

// Requests 82, 93, 91, 110 and 108: the block comes on pipe 1.
uint32_t BeginFlashWrite(Request& r) {
    const int kind = BlockOf(r.setup.bRequest, true);
    if (kind < 0 || r.setup.wLength != 0 || !NoArguments(r)) return WDU_ERR_STALL;
    r.state.pendingFlashWrite = kind;
    r.state.flashWriteBuffer.clear();
    return WDU_OK;
}

uint32_t StageHistorical(Request& r) {
    if (r.setup.wLength != 0 || !NoArguments(r)) return WDU_ERR_STALL;
    Stage(r.state, r.state.flash.historical, kHistoricalBytes);
    return WDU_OK;
}

// Request 80: counter set 0 clears every counter, 1 the ink-jet drops, 2 the franking counter.
uint32_t ResetHistorical(Request& r) {
    if (r.setup.wLength != 0 || r.setup.wValue != 0 || r.setup.wIndex > 2) return WDU_ERR_STALL;
    std::vector<uint8_t>& counters = r.state.flash.historical;
    switch (r.setup.wIndex) {
        case 0: std::fill(counters.begin(), counters.end(), 0); break;
        case 1: WriteWord(counters, 11 * 4, 0); break;
        case 2: WriteWord(counters, 9 * 4, 0); break;
    }
    ++r.state.historicalResets[r.setup.wIndex];
    return WDU_OK;
}

uint32_t ReadFirmwareVersion(Request& r) {
    if (r.setup.wValue != 1 || r.setup.wIndex != 1) return WDU_ERR_STALL;
    return Reply32(r, r.state.firmwareVersion);
}

uint32_t ReadFirmwareText(Request& r) {
    if (!NoArguments(r) || r.setup.wLength != kVersionTextBytes) return WDU_ERR_STALL;
    std::memset(r.data, 0, kVersionTextBytes);
    std::memcpy(r.data, r.state.firmwareText.data(),
                std::min<size_t>(r.state.firmwareText.size(), kVersionTextBytes - 1));
    *r.transferred = kVersionTextBytes;
    return WDU_OK;
}

uint32_t ReadFpgaVersion(Request& r) {
    if (r.setup.wValue != 1 || r.setup.wIndex != 1) return WDU_ERR_STALL;
    return Reply32(r, r.state.fpgaVersion);
}

uint32_t ReadSensorTypes(Request& r) {
    if (!NoArguments(r) || r.setup.wLength != kSensorRecordBytes) return WDU_ERR_STALL;
    std::memcpy(r.data, r.state.sensorTypes, 4);
    std::memcpy(r.data + 4, r.state.sensorDetails, 8);
    *r.transferred = kSensorRecordBytes;
    return WDU_OK;
}

uint32_t Reboot(Request& r) {
    if (!NoArguments(r) || r.setup.wLength != 0) return WDU_ERR_STALL;
    ++r.state.reboots;
    r.state.rebootRequested = true;
    return WDU_OK;
}

// Request 25 with value 0: the whole flash follows on 0x81. With value 4096 it is a command to
// the FPGA's flash, which stages nothing.
// Request 25 OUT: with no arguments the whole flash follows on 0x81; with value 4096 the FPGA
// flash command of a sector; with one byte, that byte for the FPGA register of the value.
uint32_t StageFlashMemoryOrFpga(Request& r) {
    if (r.setup.wIndex != 0) return WDU_ERR_STALL;
    FpgaState& fpga = r.state.fpga;
    if (r.setup.wLength == 1) {
        fpga.registers[r.setup.wValue] = r.data[0];
        return WDU_OK;
    }
    if (r.setup.wLength != 0) return WDU_ERR_STALL;
    if (r.setup.wValue == 0) Stage(r.state, r.state.firmware.contents, kFlashMemoryBytes);
    else if (r.setup.wValue == quirn::kFpgaSectorValue) fpga.flashCommands.push_back(r.setup);
    else return WDU_ERR_STALL;
    return WDU_OK;
}

// Request 25 IN: the byte of the FPGA register of the value.
uint32_t ReadFpgaRegister(Request& r) {
    if (r.setup.wIndex != 0 || r.setup.wLength != 1) return WDU_ERR_STALL;
    const auto found = r.state.fpga.registers.find(r.setup.wValue);
    r.data[0] = found == r.state.fpga.registers.end() ? 0 : found->second;
    *r.transferred = 1;
    return WDU_OK;
}

// Requests 21 and 22 (no value) and 24 (a value): FPGA flash commands.
uint32_t FpgaFlashCommand(Request& r) {
    if (r.setup.wIndex != 0 || r.setup.wLength != 0) return WDU_ERR_STALL;
    if (r.setup.bRequest != quirn::kFpgaFlashValue && r.setup.wValue != 0) return WDU_ERR_STALL;
    r.state.fpga.flashCommands.push_back(r.setup);
    return WDU_OK;
}

// Request 32: FPGA programming data, as the data stage.
uint32_t FpgaProgramming(Request& r) {
    if (!NoArguments(r) || r.setup.wLength == 0) return WDU_ERR_STALL;
    r.state.fpga.programming.insert(r.state.fpga.programming.end(), r.data, r.data + r.setup.wLength);
    return WDU_OK;
}

// Requests 151 to 156 but 154: a download of wIndex blocks of 512 bytes follows on pipe 1.
uint32_t BeginDownloadRequest(Request& r) {
    if (r.setup.wLength != 0 || r.setup.wValue != 0) return WDU_ERR_STALL;
    return BeginDownload(r.state.firmware, r.setup.bRequest, r.setup.wIndex) ? WDU_OK : WDU_ERR_STALL;
}

// Request 23: one byte, the programming status.
uint32_t ReadPromStatus(Request& r) {
    if (!NoArguments(r) || r.setup.wLength != 1) return WDU_ERR_STALL;
    r.data[0] = PromStatusAt(r.state.firmware, platform::NowMs());
    *r.transferred = 1;
    return WDU_OK;
}

// Request 87: the size of the firmware's log; the log follows on 0x81.
uint32_t ReadFirmwareLog(Request& r) {
    if (!NoArguments(r)) return WDU_ERR_STALL;
    const std::vector<uint8_t> log(r.state.firmwareLog.begin(), r.state.firmwareLog.end());
    const uint32_t status = Reply32(r, static_cast<uint32_t>(log.size()));
    if (status == WDU_OK) Stage(r.state, log, log.size());
    return status;
}

// Request 115: documents per minute in the first of two bytes, 1 to 255. The track runs at that
// pace from the next document on, never faster than the model's own speed.
uint32_t WriteDocumentsPerMinute(Request& r) {
    if (r.setup.wValue != 1 || r.setup.wIndex != 0 || r.setup.wLength != 2 || r.data[0] == 0) return WDU_ERR_STALL;
    r.state.documentsPerMinute = r.data[0];
    r.state.track.SetPace(std::min<uint32_t>(r.data[0], r.description.maxDocumentsPerMinute));
    return WDU_OK;
}

// Request 121 IN: the record of parameter wIndex; numbers past the list read all zero.
uint32_t ReadSorterParameter(Request& r) {
    namespace layout = quirn::sorter_parameter;
    if (r.setup.wValue != 0 || r.setup.wLength != layout::kBytes) return WDU_ERR_STALL;
    std::memset(r.data, 0, layout::kBytes);
    *r.transferred = layout::kBytes;
    if (r.setup.wIndex >= r.state.flash.sorterParameters.size()) return WDU_OK;
    const SorterParameter& p = r.state.flash.sorterParameters[r.setup.wIndex];
    std::memcpy(r.data + layout::kDescription, p.description.data(),
                std::min<size_t>(p.description.size(), layout::kDescriptionBytes - 1));
    std::memcpy(r.data + layout::kUnit, p.unit.data(), std::min<size_t>(p.unit.size(), layout::kUnitBytes - 1));
    std::memcpy(r.data + layout::kActual, &p.actual, 2);
    std::memcpy(r.data + layout::kDefault, &p.defaultValue, 2);
    std::memcpy(r.data + layout::kMinimum, &p.min, 2);
    std::memcpy(r.data + layout::kMaximum, &p.max, 2);
    return WDU_OK;
}

// Request 121 OUT: wIndex the number, wValue the value, which must lie in the parameter's range.
uint32_t WriteSorterParameter(Request& r) {
    if (r.setup.wLength != 0 || r.setup.wIndex >= r.state.flash.sorterParameters.size()) return WDU_ERR_STALL;
    SorterParameter& p = r.state.flash.sorterParameters[r.setup.wIndex];
    if (r.setup.wValue < p.min || r.setup.wValue > p.max) return WDU_ERR_STALL;
    p.actual = r.setup.wValue;
    return WDU_OK;
}

// The acquisition commands are kept as they came, for the tests to read.
uint32_t WriteResolutionListEntry(Request& r) {
    if (r.setup.wValue != 0 || r.setup.wLength != 4) return WDU_ERR_STALL;
    r.state.acquisition.resolutionList[r.setup.wIndex].assign(r.data, r.data + 4);
    return WDU_OK;
}

uint32_t WriteResolutionCodes(Request& r) {
    if (!NoArguments(r) || r.setup.wLength != 4) return WDU_ERR_STALL;
    r.state.acquisition.resolutionCodes.assign(r.data, r.data + 4);
    return WDU_OK;
}

uint32_t WriteLeds(Request& r) {
    namespace led = quirn::led_block;
    if (r.setup.wValue != 0 || r.setup.wLength < led::kBytes ||
        (r.setup.wIndex != led::kShortPasses && r.setup.wIndex != led::kPasses))
        return WDU_ERR_STALL;
    r.state.acquisition.leds.assign(r.data, r.data + r.setup.wLength);
    r.state.acquisition.ledPasses = r.setup.wIndex;
    return WDU_OK;
}

uint32_t WriteGains(Request& r) {
    if (!NoArguments(r) || r.setup.wLength != 6) return WDU_ERR_STALL;
    r.state.acquisition.gains.assign(r.data, r.data + 6);
    return WDU_OK;
}

uint32_t WriteOffsets(Request& r) {
    if (!NoArguments(r) || r.setup.wLength != 6) return WDU_ERR_STALL;
    r.state.acquisition.offsets.assign(r.data, r.data + 6);
    return WDU_OK;
}

// The lines a capture outside feeding takes of a side, each a whole sensor line.
constexpr uint32_t kCaptureLines = 64;
constexpr uint32_t kCaptureWidth = 1280;

// The sensor of a side through its AFE channel, with the offset, gain and pass-0 lights last sent.
std::vector<uint8_t> TakeSensorImage(ScannerState& state, bool front) {
    const uint32_t channel = SideChannel(state.flash, front);
    const AcquisitionCommands& a = state.acquisition;
    int offset = 0;
    uint32_t gain = 0;
    uint16_t currents[quirn::led_block::kColours] = {};
    if (a.offsets.size() == 6 && !(a.offsets[2 * channel] == 0xFF && a.offsets[2 * channel + 1] == 0xFF))
        offset = a.offsets[2 * channel + 1] ? -a.offsets[2 * channel] : a.offsets[2 * channel];
    if (a.gains.size() == 6) gain = a.gains[2 * channel] | a.gains[2 * channel + 1] << 8;
    for (uint32_t colour = 0; colour < quirn::led_block::kColours; ++colour)
        currents[colour] = LedCurrent(a.leds, 0, channel, colour);
    return CaptureSensorImage(state.sensors[channel], offset, gain, LightOf(state.sensors[channel], currents),
                              kCaptureWidth, kCaptureLines, ++state.sensorCaptures);
}

// Request 116: wIndex 0 the front, 1 the rear; a stop (value 0) leaves the side's image to read.
uint32_t CaptureImage(Request& r) {
    if (r.setup.wValue > 1 || r.setup.wIndex > 1 || r.setup.wLength != 0) return WDU_ERR_STALL;
    r.state.acquisition.captures.push_back(r.setup);
    if (r.setup.wValue == 0) {
        r.state.acquisition.captured[r.setup.wIndex] = TakeSensorImage(r.state, r.setup.wIndex == 0);
        r.state.acquisition.capturedWidth = kCaptureWidth;
    }
    return WDU_OK;
}

// Request 5 with value 5: the 5-byte header {blocks, 0, 0, front pattern, rear pattern} of a
// compensation-table set, whose blocks follow on pipe 1.
uint32_t BeginCompensationTables(Request& r) {
    if (r.setup.wLength != 5 || r.setup.wIndex == 0 || r.data[0] != (r.setup.wIndex & 0xFF)) return WDU_ERR_STALL;
    CalibrationCommands& c = r.state.calibration;
    c.pending = static_cast<uint32_t>(r.setup.wIndex) * 512;
    c.receiving.clear();
    c.patterns[0] = r.data[3];
    c.patterns[1] = r.data[4];
    return WDU_OK;
}

// Request 71: one compensation table as the data stage, kept by its index with its value.
uint32_t WriteCompensationTable(Request& r) {
    if (r.setup.wLength == 0) return WDU_ERR_STALL;
    r.state.calibration.singleTables[r.setup.wIndex] = {r.setup.wValue,
                                                        std::vector<uint8_t>(r.data, r.data + r.setup.wLength)};
    return WDU_OK;
}

// Request 99: the set in use follows on 0x81.
uint32_t StageCompensationTables(Request& r) {
    if (!NoArguments(r) || r.setup.wLength != 0) return WDU_ERR_STALL;
    Stage(r.state, r.state.calibration.tables, 12800);
    return WDU_OK;
}

// Request 78: kind 3 reads the gamma table on 0x81, another kind writes it on pipe 1.
uint32_t GammaTable(Request& r) {
    if (r.setup.wIndex != 0 || r.setup.wLength != 0) return WDU_ERR_STALL;
    if (r.setup.wValue == 3) Stage(r.state, r.state.calibration.gamma, 512);
    else r.state.calibration.gammaPending = true;
    return WDU_OK;
}

// Request 106: wIndex the block; 8 bytes: the parameter and its value.
uint32_t OverrideFlashParam(Request& r) {
    if (r.setup.wValue != 0 || r.setup.wLength != 8) return WDU_ERR_STALL;
    uint32_t parameter = 0, value = 0;
    std::memcpy(&parameter, r.data, 4);
    std::memcpy(&value, r.data + 4, 4);
    r.state.calibration.overrides.push_back({r.setup.wIndex, parameter, value});
    return WDU_OK;
}

uint32_t RestoreFactoryData(Request& r) {
    if (!NoArguments(r) || r.setup.wLength != 0) return WDU_ERR_STALL;
    ++r.state.factoryRestores;
    return WDU_OK;
}

uint32_t ReadBatteryStatus(Request& r) {
    if (!NoArguments(r) || r.setup.wLength != 4) return WDU_ERR_STALL;
    std::memcpy(r.data, r.state.battery, 4);
    *r.transferred = 4;
    return WDU_OK;
}

bool IsPocket(const Request& r, uint8_t pocket) { return pocket >= 1 && pocket <= r.description.pockets; }

// Request 16: continue code 0 to 4, two bytes, a 32-bit value. Codes 2 and 3 send the document
// of the value on to the pocket of the first byte; a document that already has its pocket
// keeps it.
uint32_t PostAcquisition(Request& r) {
    namespace layout = quirn::post_acquisition;
    if (!NoArguments(r) || r.setup.wLength != layout::kBytes || r.data[layout::kCode] > layout::kMaxCode)
        return WDU_ERR_STALL;
    uint32_t id = 0;
    std::memcpy(&id, r.data + layout::kDocumentId, 4);
    const uint8_t code = r.data[layout::kCode], pocket = r.data[layout::kValue1];
    const bool routes = code == 2 || code == 3;
    if (routes && !IsPocket(r, pocket)) return WDU_ERR_STALL;
    r.state.acquisition.postAcquisition.assign(r.data, r.data + layout::kBytes);
    if (routes) r.state.track.SetPocket(id, pocket);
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
    if (r.setup.wLength != quirn::device_features::kBytes) return WDU_ERR_STALL;
    r.state.deviceFeatures.assign(r.data, r.data + quirn::device_features::kBytes);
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

constexpr uint32_t kMotorHistorySamples = 64;

// What a motor run leaves for the motor statistics: an encoder history of {time in ms, timer
// period, position} triples, the motor ramping up to its speed over the first 32 samples.
void LeaveEncoderHistory(ScannerState& state) {
    state.motorStats.resize(kMotorHistorySamples * 12);
    for (uint32_t i = 0; i < kMotorHistorySamples; ++i) {
        const uint32_t triple[3] = {i * 2, 2400 - std::min(i, 32u) * 50, i * 24};
        std::memcpy(state.motorStats.data() + i * 12, triple, 12);
    }
}

// Request 17: the 17-byte feed record: feeder (1 cheques, 2 cards), document flags, document
// identifier, pocket (0: the host decides later). A document taken runs the transport motor.
uint32_t FeedDocument(Request& r) {
    namespace layout = quirn::feed_record;
    namespace features = quirn::device_features;
    if (!NoArguments(r) || r.setup.wLength != layout::kBytes) return WDU_ERR_STALL;
    FeedRecord record;
    record.feeder = r.data[layout::kFeeder];
    if (record.feeder < 1 || record.feeder > 2) return WDU_ERR_STALL;
    uint32_t flags = 0;
    std::memcpy(&flags, r.data + layout::kFlags, 4);
    record.micr = flags & layout::kMicr;
    record.frontImage = flags & layout::kFrontFirstPass;
    record.rearImage = flags & layout::kRearImage;
    record.rearAgain = flags & layout::kRearPrinted;
    std::memcpy(&record.id, r.data + layout::kDocumentId, 4);
    record.pocket = r.data[layout::kPocket];
    if (record.pocket != 0 && !IsPocket(r, record.pocket)) return WDU_ERR_STALL;
    record.packetTransfer = r.state.deviceFeatures.size() > features::kPacketTransfer &&
                            r.state.deviceFeatures[features::kPacketTransfer] == features::kPacketTransferOn;
    // The document is taken as the acquisition commands sent before the feed say; a card passes
    // the sensors the other way round unless the record asks the scanner to reverse it.
    DocumentDeck& feeder = record.feeder == 2 ? r.state.cards : r.state.deck;
    documents::ScanSettings settings = CommandedScan(r.state, feeder.Settings());
    settings.cardsReversed = (flags & layout::kCardReverse) == 0;
    // A jammed track, an open cover or a track being cleared refuses the command; an empty
    // feeder takes it and feeds nothing.
    if (!r.state.track.TakesFeed()) return WDU_ERR_STALL;
    feeder.SetScanSettings(settings);
    const size_t waiting = feeder.Size();
    r.state.track.Feed(feeder, record, platform::NowMs(), &r.state.sorterError);
    if (feeder.Size() < waiting) LeaveEncoderHistory(r.state);
    return WDU_OK;
}

// Request 113 IN: two words of the event data of kind wIndex.
uint32_t ReadEventData(Request& r) {
    if (r.setup.wValue != 0 || r.setup.wIndex > 8 || r.setup.wLength != 8) return WDU_ERR_STALL;
    const auto [first, second] = r.state.track.EventData(r.setup.wIndex);
    std::memcpy(r.data, &first, 4);
    std::memcpy(r.data + 4, &second, 4);
    *r.transferred = 8;
    return WDU_OK;
}

// Request 112 IN: clears the track into the pocket of the value; answers 2 while it is busy
// clearing, 1 once the track is clear, 0 when it cannot.
uint32_t FreeTrack(Request& r) {
    if (r.setup.wLength != 4) return WDU_ERR_STALL;
    return Reply32(
        r, r.state.track.FreeTrack(static_cast<uint8_t>(r.setup.wValue), platform::NowMs(), &r.state.sorterError));
}

uint32_t WriteDeviceFlags(Request& r) {
    if (r.setup.wLength != 0) return WDU_ERR_STALL;
    r.state.deviceFlags = r.setup.wValue;
    return WDU_OK;
}

// Diagnostics and tests.

constexpr size_t kMaxCapturedSamples = 1 << 20;
constexpr uint32_t kSampleBlock = 64;

void StartCapture(SampleSource& source) {
    source.running = true;
    source.startedMs = platform::NowMs();
}

// What the source gave from its start request on, in whole blocks of 64 samples.
void StopCapture(DiagnosticState& diagnostics, SampleSource& source, uint32_t channel) {
    if (!source.running) return;
    source.running = false;
    const uint64_t elapsed = platform::NowMs() - source.startedMs;
    size_t count = static_cast<size_t>(std::min<uint64_t>(elapsed * source.samplesPerMs, kMaxCapturedSamples));
    count = (count + kSampleBlock - 1) / kSampleBlock * kSampleBlock;
    diagnostics.captured.resize(count);
    for (size_t i = 0; i < count; ++i)
        diagnostics.captured[i] = source.signal.empty() ? 0x8000 : source.signal[i % source.signal.size()];
    diagnostics.captureUnread = true;
    diagnostics.captureChannel = channel;
}

// Request 35: wValue 1 starts the magnetic head's capture, 0 stops it; wIndex the channel.
uint32_t CaptureMicr(Request& r) {
    if (r.setup.wLength != 0 || r.setup.wValue > 1) return WDU_ERR_STALL;
    DiagnosticState& d = r.state.diagnostics;
    if (r.setup.wValue == 1) StartCapture(d.micrHead);
    else StopCapture(d, d.micrHead, r.setup.wIndex);
    return WDU_OK;
}

// Request 191: the samples of a test capture not read yet, else those of the next document
// whose signal is to be read (before any feed, the cheque feeder's current one).
uint32_t ReadMicrSize(Request& r) {
    const DiagnosticState& d = r.state.diagnostics;
    if (d.captureUnread) return Reply32(r, static_cast<uint32_t>(d.captured.size()));
    const std::shared_ptr<const Document> fed = r.state.track.NextData(0);
    const Document* document = fed ? fed.get() : r.state.deck.Current();
    return Reply32(r, static_cast<uint32_t>(document ? document->micr.size() / 2 : 0));
}

// Request 59: the double-feed detector's tests. 1 starts the self-test, 2 puts its sample
// block on pipe 0x81, 6 and 7 start and stop sampling the detector into the magnetic channel.
uint32_t TestDetector(Request& r) {
    DiagnosticState& d = r.state.diagnostics;
    if (r.setup.wIndex != 0) return WDU_ERR_STALL;
    switch (r.setup.wValue) {
        case 1:
            if (r.setup.wLength != 0) return WDU_ERR_STALL;
            ++d.selfTestsStarted;
            return WDU_OK;
        case 2: {
            if (r.setup.wLength != 0) return WDU_ERR_STALL;
            std::vector<uint8_t> block(80, 0);
            const SelfTestBlock& t = d.selfTest;
            const uint16_t head[4] = {t.average, t.samples, t.reference, t.trains};
            std::memcpy(block.data(), head, sizeof head);
            std::memcpy(block.data() + sizeof head, t.train.data(), t.train.size() * 2);
            Stage(r.state, block, block.size());
            return WDU_OK;
        }
        case 3:
        case 4:
        case 5: d.detectorTestData[r.setup.wValue].assign(r.data, r.data + r.setup.wLength); return WDU_OK;
        case 6:
        case 7:
            if (r.setup.wLength != 8) return WDU_ERR_STALL;
            d.detectorTestData[r.setup.wValue].assign(r.data, r.data + 8);
            if (r.setup.wValue == 6) StartCapture(d.detector);
            else StopCapture(d, d.detector, 0);
            return WDU_OK;
        default: return WDU_ERR_STALL;
    }
}

uint32_t WriteInterface(Request& r) {
    DiagnosticState& d = r.state.diagnostics;
    switch (r.setup.wValue) {
        case 1:
            if (r.setup.wLength != 8 || r.setup.wIndex != r.data[0] * 256u + r.data[1]) return WDU_ERR_STALL;
            std::copy_n(r.data, 8, d.interfaceBlock.begin());
            return WDU_OK;
        case 3: {
            if (r.setup.wLength != 0) return WDU_ERR_STALL;
            std::vector<uint8_t> words((d.interfaceBlock[0] * 256u + d.interfaceBlock[1]) * 4);
            for (size_t i = 0; i < words.size(); ++i) words[i] = d.interfaceBlock[i % 8];
            Stage(r.state, words, words.size());
            return WDU_OK;
        }
        case 4:
        case 6:
        case 8:
        case 16:
        case 19:
            if (r.setup.wLength != 0) return WDU_ERR_STALL;
            ++d.interfaceCommands[r.setup.wValue];
            return WDU_OK;
        default: return WDU_ERR_STALL;
    }
}

uint32_t ReadInterface(Request& r) {
    DiagnosticState& d = r.state.diagnostics;
    if (r.setup.wLength != 8) return WDU_ERR_STALL;
    std::array<uint8_t, 8> reply{};
    switch (r.setup.wValue) {
        case 2:
            if (d.interfaceBlock[0] || d.interfaceBlock[1])
                reply = {d.interfaceBlock[0], d.interfaceBlock[1], 0, 0, 0, 0, 0, 31};
            break;
        case 5:
        case 7:
        case 17: break;
        default: return WDU_ERR_STALL;
    }
    if (auto found = d.interfaceReplies.find(r.setup.wValue); found != d.interfaceReplies.end()) reply = found->second;
    std::copy(reply.begin(), reply.end(), r.data);
    *r.transferred = 8;
    return WDU_OK;
}

// Requests 37 and 39: a motor run, which leaves its encoder history.
uint32_t RunMotor(Request& r) {
    if (r.setup.wLength != 16) return WDU_ERR_STALL;
    r.state.diagnostics.motorRun.assign(r.data, r.data + 16);
    LeaveEncoderHistory(r.state);
    return WDU_OK;
}

uint32_t ReadMotorStatsCount(Request& r) { return Reply32(r, static_cast<uint32_t>(r.state.motorStats.size() / 12)); }

uint32_t ReadPhotocellDacs(Request& r) {
    if (r.setup.wLength != 9) return WDU_ERR_STALL;
    std::copy_n(r.state.diagnostics.photocellDacs.begin(), 9, r.data);
    *r.transferred = 9;
    return WDU_OK;
}

uint32_t WritePhotocellDacs(Request& r) {
    if (r.setup.wLength != 9) return WDU_ERR_STALL;
    std::copy_n(r.data, 9, r.state.diagnostics.photocellDacs.begin());
    return WDU_OK;
}

uint32_t WriteDoubleFeedSetting(Request& r) {
    if (r.setup.wLength != 1) return WDU_ERR_STALL;
    r.state.diagnostics.doubleFeedSetting = r.data[0];
    return WDU_OK;
}

// Request 124: one 40-byte ultrasonic record (index 0 or 1), or with 4 bytes the result byte.
// The records are the detector's of the last fed document, unless the diagnostics hold others.
uint32_t ReadDoubleFeedResult(Request& r) {
    const DiagnosticState& d = r.state.diagnostics;
    if (r.setup.wLength == 40 && r.setup.wIndex < 2) {
        const auto& set = d.ultrasoundRecords[r.setup.wIndex];
        const bool planted = std::any_of(set.begin(), set.end(), [](uint8_t b) { return b != 0; });
        const uint8_t* record = planted ? set.data() : r.state.track.UltrasoundRecords().data() + 40 * r.setup.wIndex;
        std::copy(record, record + 40, r.data);
        *r.transferred = 40;
        return WDU_OK;
    }
    if (r.setup.wIndex != 0) return WDU_ERR_STALL;
    return Reply32(r, d.doubleFeedResult);
}

uint32_t ReadBoardRevision(Request& r) { return Reply32(r, r.state.diagnostics.boardRevision); }

uint32_t ReadCisValues(Request& r) {
    if (!NoArguments(r) || r.setup.wLength != 18) return WDU_ERR_STALL;
    DiagnosticState& d = r.state.diagnostics;
    std::array<uint16_t, 9> values = d.cisValues;
    if (platform::NowMs() < d.cisCalibratingUntil) values[0] = 1;
    std::memcpy(r.data, values.data(), 18);
    *r.transferred = 18;
    return WDU_OK;
}

// What the board's own CIS calibration ends with: each colour's current that brings the front
// sensor to the target (in mV of the AFE's 2 V range; 0 the board's own 1000 mV), and an error
// (1 + the colour) when a colour of either sensor cannot get there at the highest current.
void CalibrateCis(ScannerState& state, uint16_t target) {
    constexpr double kDefaultTargetMv = 1000.0, kMvPerCode = 2000.0 / 256.0, kHighestCurrent = 255.0;
    const double level = (target ? target : kDefaultTargetMv) / kMvPerCode;
    std::array<uint16_t, 9>& values = state.diagnostics.cisValues;
    const uint32_t frontChannel = SideChannel(state.flash, true);
    values[5] = static_cast<uint16_t>(frontChannel);
    values[8] = 0;
    for (uint32_t channel = 0; channel < 2; ++channel) {
        const DarkSensor& sensor = state.sensors[channel];
        for (uint32_t colour = 0; colour < quirn::led_block::kColours; ++colour) {
            const double perCurrent = sensor.levelsPerCurrent * sensor.colourResponse[colour];
            const double current = perCurrent > 0 ? level / perCurrent : kHighestCurrent + 1;
            if (current > kHighestCurrent && values[8] == 0) values[8] = static_cast<uint16_t>(1 + colour);
            if (channel == frontChannel)
                values[1 + colour] = static_cast<uint16_t>(std::lround(std::min(current, kHighestCurrent)));
        }
    }
}

// Request 82 with the calibration on (1) or off (0) in its value and the target in its index;
// with neither, the FACTORY_DATA block follows on pipe 1. The board cannot tell the calibration
// turned off toward target 0 from the start of a FACTORY_DATA write: it does both.
uint32_t CisCalibrationOrFactoryWrite(Request& r) {
    DiagnosticState& d = r.state.diagnostics;
    if (NoArguments(r)) {
        d.cisCalibratingUntil = 0;
        return BeginFlashWrite(r);
    }
    if (r.setup.wLength != 0 || r.setup.wValue > 1) return WDU_ERR_STALL;
    d.cisTarget = r.setup.wIndex;
    d.cisCalibratingUntil = r.setup.wValue == 1 ? platform::NowMs() + d.cisCalibrationMs : 0;
    if (r.setup.wValue == 1) CalibrateCis(r.state, r.setup.wIndex);
    return WDU_OK;
}

uint32_t WriteCisTest(Request& r) {
    if (r.setup.wLength != 16) return WDU_ERR_STALL;
    r.state.diagnostics.cisTest.assign(r.data, r.data + 16);
    return WDU_OK;
}

uint32_t PulseSolenoid(Request& r) {
    if (r.setup.wLength != 0) return WDU_ERR_STALL;
    ++r.state.diagnostics.solenoidPulses;
    return WDU_OK;
}

uint32_t ToggleLed(Request& r) {
    if (r.setup.wLength != 0) return WDU_ERR_STALL;
    bool& led = r.state.diagnostics.ledsOn[r.setup.bRequest - quirn::kFirstLed];
    led = !led;
    return WDU_OK;
}

uint32_t WriteTestMode(Request& r) {
    if (r.setup.wValue > 4) return WDU_ERR_STALL;
    r.state.diagnostics.testMode = r.setup.wValue;
    r.state.diagnostics.testModeData.assign(r.data, r.data + r.setup.wLength);
    return WDU_OK;
}

// Request 75 IN: the raw record of the last card, at most wLength bytes of it.
uint32_t ReadMagCard(Request& r) {
    const std::vector<uint8_t>& card = r.state.diagnostics.magCard;
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(r.setup.wLength, card.size()));
    std::copy_n(card.begin(), n, r.data);
    *r.transferred = n;
    return WDU_OK;
}

uint32_t WriteMagCardPolling(Request& r) {
    if (r.setup.wLength != 1) return WDU_ERR_STALL;
    r.state.diagnostics.magCardPolling = r.data[0] != 0;
    return WDU_OK;
}

constexpr Row kRows[] = {
    {quirn::kReadStatus, true, ReadStatus},
    {quirn::kReadPhotocells, true, ReadPhotocells},
    {quirn::kReadImageSize, true, ReadImageSize},
    {quirn::kAcquiredData, false, StageAcquiredData},
    {quirn::kResolutionListEntry, false, WriteResolutionListEntry},
    {quirn::kPostAcquisition, false, PostAcquisition},
    {quirn::kFeedDocument, false, FeedDocument},
    {quirn::kRebootBoard, false, Reboot},
    {quirn::kFirmwareText, true, ReadFirmwareText},
    {quirn::kFirmwareVersion, true, ReadFirmwareVersion},
    {quirn::kPromStatus, true, ReadPromStatus},
    {quirn::kReadFlashMemory, false, StageFlashMemoryOrFpga},
    {quirn::kFpgaRegister, true, ReadFpgaRegister},
    {quirn::kFpgaFlashFirst, false, FpgaFlashCommand},
    {quirn::kFpgaFlashSecond, false, FpgaFlashCommand},
    {quirn::kFpgaFlashValue, false, FpgaFlashCommand},
    {quirn::kFpgaProgramming, false, FpgaProgramming},
    {quirn::kCompensationTable, false, WriteCompensationTable},
    {quirn::kWriteEeprom, false, WriteEeprom},
    {quirn::kReadEeprom, true, ReadEeprom},
    {quirn::kFpgaSerialWrite, false, FpgaSerialWrite},
    {quirn::kFpgaSerialLength, true, FpgaSerialLength},
    {quirn::kFpgaSerialRead, true, FpgaSerialRead},
    {quirn::kReadHistorical, false, StageHistorical},
    {quirn::kResetHistorical, false, ResetHistorical},
    {quirn::kCisValues, true, ReadCisValues},
    {quirn::kReadFactoryData, false, StageFlashBlock},
    {quirn::kWriteFactoryData, false, CisCalibrationOrFactoryWrite},
    {quirn::kReadSorterError, true, ReadSorterError},
    {quirn::kFirmwareLog, true, ReadFirmwareLog},
    {quirn::kReadSystemData, false, StageFlashBlock},
    {quirn::kWriteSystemData, false, BeginFlashWrite},
    {quirn::kReadDeviceData, false, StageFlashBlock},
    {quirn::kWriteDeviceData, false, BeginFlashWrite},
    {quirn::kEndManufacturingTransfer, false, EndManufacturingTransfer},
    {quirn::kWriteImgCompData, false, BeginFlashWrite},
    {quirn::kReadImgCompData, false, StageFlashBlock},
    {quirn::kWriteCalibData, false, BeginFlashWrite},
    {quirn::kReadCalibData, false, StageFlashBlock},
    {quirn::kFreeTrack, true, FreeTrack},
    {quirn::kEventData, false, WriteEventData},
    {quirn::kEventData, true, ReadEventData},
    {quirn::kSwitchAlign, false, SwitchAlign},
    {quirn::kDocumentsPerMinute, false, WriteDocumentsPerMinute},
    {quirn::kCaptureImage, false, CaptureImage},
    {quirn::kReadCompensationTables, false, StageCompensationTables},
    {quirn::kGammaTable, false, GammaTable},
    {quirn::kOverrideFlashParam, false, OverrideFlashParam},
    {quirn::kRestoreFactoryData, false, RestoreFactoryData},
    {quirn::kBatteryStatus, true, ReadBatteryStatus},
    {quirn::kImageLeds, false, WriteLeds},
    {quirn::kAdGains, false, WriteGains},
    {quirn::kAdOffsets, false, WriteOffsets},
    {quirn::kResolutionCodes, false, WriteResolutionCodes},
    {quirn::kSorterParameter, true, ReadSorterParameter},
    {quirn::kSorterParameter, false, WriteSorterParameter},
    {quirn::kDeviceFeatures, false, WriteDeviceFeatures},
    {quirn::kSensorTypes, true, ReadSensorTypes},
    {quirn::kFpgaVersion, true, ReadFpgaVersion},
    {quirn::kWriteFlash, false, BeginDownloadRequest},
    {quirn::kWriteFpga, false, BeginDownloadRequest},
    {quirn::kWriteFirmware, false, BeginDownloadRequest},
    {quirn::kWriteFirmwareUnlocked, false, BeginDownloadRequest},
    {quirn::kWriteFlashUnlocked, false, BeginDownloadRequest},
    {quirn::kUserConfiguration, false, WriteUserConfiguration},
    {quirn::kUserConfiguration, true, ReadUserConfiguration},
    {quirn::kFrankingStamp, false, WriteFrankingStamp},
    {quirn::kDeviceFlags, false, WriteDeviceFlags},
    // Diagnostics and tests.
    {quirn::kCaptureMicr, false, CaptureMicr},
    {quirn::kReadPhotocellDacs, true, ReadPhotocellDacs},
    {quirn::kMotorForward, false, RunMotor},
    {quirn::kMotorBackward, false, RunMotor},
    {quirn::kMotorStatsCount, true, ReadMotorStatsCount},
    {quirn::kWritePhotocellDacs, false, WritePhotocellDacs},
    {quirn::kTestInterface, false, WriteInterface},
    {quirn::kTestInterface, true, ReadInterface},
    {quirn::kTestDoubleFeed, false, TestDetector},
    {quirn::kMagCard, true, ReadMagCard},
    {quirn::kMagCard, false, WriteMagCardPolling},
    {quirn::kDoubleFeedSetting, false, WriteDoubleFeedSetting},
    {quirn::kDoubleFeedResult, true, ReadDoubleFeedResult},
    {quirn::kBoardRevision, true, ReadBoardRevision},
    {quirn::kMicrSize, true, ReadMicrSize},
    {quirn::kCisTest, false, WriteCisTest},
    {quirn::kSolenoid, false, PulseSolenoid},
    {quirn::kFirstLed, false, ToggleLed},
    {quirn::kSecondLed, false, ToggleLed},
    {quirn::kLastLed, false, ToggleLed},
    {quirn::kTestMode, false, WriteTestMode},
};

}  // namespace

void QuirnCommandSet::TakeBulkOut(ScannerState& state, const uint8_t* data, uint32_t length) {
    if (TakeDownloadBytes(state.firmware, data, length, platform::NowMs())) return;
    CalibrationCommands& calibration = state.calibration;
    if (calibration.pending) {
        calibration.receiving.insert(calibration.receiving.end(), data, data + length);
        if (calibration.receiving.size() < calibration.pending) return;
        calibration.receiving.resize(calibration.pending);
        calibration.tables = std::move(calibration.receiving);
        calibration.receiving.clear();
        calibration.pending = 0;
        ++calibration.setsReceived;
        return;
    }
    if (calibration.gammaPending) {
        calibration.gamma.assign(data, data + std::min<uint32_t>(length, 512));
        calibration.gamma.resize(512, 0);
        calibration.gammaPending = false;
        return;
    }
    uint32_t drops = 0;
    if (state.printer.TakeBulkOut(data, length, drops)) {
        constexpr size_t kInkjetDropsWord = 11 * 4;  // historical counter 12
        WriteWord(state.flash.historical, kInkjetDropsWord, ReadWord(state.flash.historical, kInkjetDropsWord) + drops);
        return;
    }
    if (state.pendingFlashWrite < 0) return;
    const size_t kind = static_cast<size_t>(state.pendingFlashWrite);
    state.flashWriteBuffer.insert(state.flashWriteBuffer.end(), data, data + length);
    if (state.flashWriteBuffer.size() < quirn::kFlashBlocks[kind].size) return;
    state.flashWriteBuffer.resize(quirn::kFlashBlocks[kind].size);
    state.flash.blocks[kind] = std::move(state.flashWriteBuffer);
    state.flashWriteBuffer.clear();
    state.pendingFlashWrite = -1;
    if (quirn::kFlashBlocks[kind].statusWaitAfterWrite) state.flashStoringUntil = platform::NowMs() + kFlashStoreMs;
}

uint32_t QuirnCommandSet::Handle(const ScannerDescription& description, ScannerState& state,
                                 const UsbSetupPacket& setup, uint8_t* data, uint32_t* transferred) {
    *transferred = 0;
    // The track moves on the clock: every request sees it as it is now.
    state.track.AdvanceTo(platform::NowMs(), &state.sorterError);
    const bool in = IsDeviceToHost(setup);
    const uint8_t expectedType = in ? kUsbVendorIn : kUsbVendorOut;
    if (setup.bmRequestType != expectedType) return WDU_ERR_STALL;
    if (!in && setup.bRequest == quirn::kCompensationTables && setup.wValue == kCompensationRequestValue) {
        Request request{description, state, setup, data, transferred};
        const uint32_t status = BeginCompensationTables(request);
        if (status == WDU_OK) *transferred = setup.wLength;
        return status;
    }
    if (description.printer != PrinterKind::None) {
        if (const std::optional<uint32_t> status = state.printer.Handle(setup, data, transferred, platform::NowMs())) {
            if (*status == WDU_OK && !in) *transferred = setup.wLength;
            return *status;
        }
    }
    Request request{description, state, setup, data, transferred};
    return AnswerByRow(kRows, request).value_or(WDU_ERR_STALL);
}

}  // namespace sim
