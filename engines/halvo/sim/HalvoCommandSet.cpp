// The Halvo scanner's vendor requests, one handler per request and direction.
#include "halvo/sim/HalvoCommandSet.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "halvo/flash/HalvoFlashImage.h"
#include "halvo/protocol/Requests.h"
#include "halvo/protocol/StatusBits.h"
#include "halvo/sim/HalvoFeeding.h"
#include "halvo/sim/HalvoHistoricalRecord.h"
#include "halvo/sim/HalvoLinkPort.h"
#include "platform/clock.h"
#include "sim/RequestRows.h"
#include "platform/clock.h"
#include "usbkit/wd_utils.h"

using namespace halvo;

namespace sim {

namespace {

constexpr uint32_t kMaxEepromWrite = 32;
constexpr uint32_t kMaxEepromRead = 128;
constexpr uint32_t kFirmwareTextBytes = 64;
constexpr uint32_t kPauseLongRecord = 6;

using Request = FamilyRequest<HalvoScannerState>;
using Row = RequestRow<HalvoScannerState>;

bool Fields(const Request& r, uint16_t value, uint16_t index, uint16_t length) {
    return r.setup.wValue == value && r.setup.wIndex == index && r.setup.wLength == length;
}

uint32_t Give(Request& r, const void* bytes, uint32_t length) {
    if (r.setup.wLength != length) return WDU_ERR_STALL;
    std::memcpy(r.data, bytes, length);
    *r.transferred = length;
    return WDU_OK;
}

uint32_t Give32(Request& r, uint32_t value) { return Give(r, &value, 4); }

// A setting: its data (and value) kept by request.
uint32_t Keep(Request& r) {
    r.state.settings[r.setup.bRequest].assign(r.data, r.data + r.setup.wLength);
    r.state.settingValues[r.setup.bRequest] = r.setup.wValue;
    return WDU_OK;
}

// A request without data the scanner acts on (a test, a pulse, a capture ...).
uint32_t Act(Request& r) {
    if (r.setup.wLength != 0) return WDU_ERR_STALL;
    ++r.state.actions[r.setup.bRequest];
    r.state.settingValues[r.setup.bRequest] = r.setup.wValue;
    return WDU_OK;
}

// The status word, or the scanner memory at wValue (request 34 serves both).
uint32_t ReadStatusOrEeprom(Request& r) {
    if (r.setup.wIndex != 0) return WDU_ERR_STALL;
    if (r.setup.wValue == 0 && r.setup.wLength == r.state.statusBytes) {
        ++r.state.statusReads;
        const uint32_t status = HalvoFeeding::Status(r.state, r.state.statusWord, platform::NowMs(), true);
        return Give(r, &status, r.state.statusBytes);
    }
    const uint32_t address = r.setup.wValue;
    if (r.setup.wLength == 0 || r.setup.wLength > kMaxEepromRead || address + r.setup.wLength > r.state.eeprom.size())
        return WDU_ERR_STALL;
    return Give(r, r.state.eeprom.data() + address, r.setup.wLength);
}

uint32_t WriteEeprom(Request& r) {
    const uint32_t address = r.setup.wValue;
    if (r.setup.wIndex != 0 || r.setup.wLength == 0 || r.setup.wLength > kMaxEepromWrite ||
        address < r.state.protectedEepromBytes || address + r.setup.wLength > r.state.eeprom.size())
        return WDU_ERR_STALL;
    std::copy_n(r.data, r.setup.wLength, r.state.eeprom.begin() + address);
    return WDU_OK;
}

uint32_t ReadPhotocells(Request& r) {
    const uint16_t length = static_cast<uint16_t>(std::min<uint32_t>(r.state.photocellBytes, 2));
    if (!Fields(r, 0, 0, length)) return WDU_ERR_STALL;
    uint16_t word = r.state.photocells | HalvoFeeding::TrackPhotocells(r.state);
    if (r.state.deck.Size() > 0) word |= kPhotocellFeeder;
    const uint8_t bytes[] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)};
    return Give(r, bytes, length);
}

uint32_t LinkSend(Request& r) {
    if (r.setup.wValue != 0 || r.setup.wIndex != 0) return WDU_ERR_STALL;
    return HalvoLinkPort::TakeFrame(r.state, r.data, r.setup.wLength) ? WDU_OK : WDU_ERR_STALL;
}

uint32_t LinkReceive(Request& r) {
    if (r.setup.wValue != 0 || r.setup.wIndex != 0 || r.setup.wLength == 0) return WDU_ERR_STALL;
    return HalvoLinkPort::GiveReply(r.state, r.data, r.setup.wLength, r.transferred) ? WDU_OK : WDU_ERR_STALL;
}

uint32_t FpgaCheck(Request& r) {
    if (r.setup.wIndex != 0 || r.setup.wLength != 1) return WDU_ERR_STALL;
    r.state.fpgaCheckWord = r.setup.wValue;
    return Give(r, &r.state.fpgaStatus, 1);
}

uint32_t FpgaProgramming(Request& r) {
    if (r.setup.wValue != 0 || r.setup.wIndex != 0 || r.setup.wLength == 0) return WDU_ERR_STALL;
    r.state.fpgaProgramming.insert(r.state.fpgaProgramming.end(), r.data, r.data + r.setup.wLength);
    return WDU_OK;
}

// A setting of exactly `length` bytes with wValue and wIndex 0 (0: any length of at least one).
template <uint16_t length>
uint32_t Setting(Request& r) {
    if (r.setup.wValue != 0 || r.setup.wIndex != 0) return WDU_ERR_STALL;
    if (length ? r.setup.wLength != length : r.setup.wLength == 0) return WDU_ERR_STALL;
    return Keep(r);
}

// An action without data whose wValue and wIndex are 0.
uint32_t Plain(Request& r) { return Fields(r, 0, 0, 0) ? Act(r) : WDU_ERR_STALL; }

// The motor history: `blocks` whole blocks of its encoder samples on read selector 2, zeros
// after the last sample.
uint32_t StageMotorHistory(HalvoScannerState& state, uint16_t blocks) {
    const size_t bytes = blocks * size_t{kMotorHistoryBlockBytes};
    const size_t words = std::min(state.motorHistory.size(), bytes / 4);
    state.bulkIn.assign(bytes, 0);
    for (size_t i = 0; i < words; ++i)
        for (int b = 0; b < 4; ++b) state.bulkIn[4 * i + b] = static_cast<uint8_t>(state.motorHistory[i] >> (8 * b));
    state.bulkInPipe = ReadEndpoint(kMotorHistoryReadSelector);
    state.bulkInDocument = 0;
    return WDU_OK;
}

// Stages a fed document's side (selectors 1 and 2, blocks of the scanner's size) or, after a dark
// acquisition, its capture of the side; a fed document's magnetic samples, else the captured
// ones, on read selector 0: at most wIndex blocks of 128 bytes.
uint32_t AcquiredData(Request& r) {
    if (r.setup.wLength != 0 || r.setup.wIndex == 0) return WDU_ERR_STALL;
    const uint32_t selector = r.setup.wValue & ~uint32_t{r.state.variant.moreDataBit};
    if ((selector == 1 || selector == 2) && r.state.calibration.darkPending) {
        const std::vector<uint8_t> capture = TakeDarkCapture(r.state.calibration, selector - 1u);
        r.state.bulkIn.assign(capture.begin(), capture.end());
        r.state.bulkInPipe = ReadEndpoint(selector);
        r.state.bulkInDocument = 0;
        return WDU_OK;
    }
    if (selector == kMotorHistorySelector) return StageMotorHistory(r.state, r.setup.wIndex);
    if (selector == 1 || selector == 2)
        return HalvoFeeding::StageSide(r.state, selector, r.setup.wIndex, platform::NowMs()) == 0 ? WDU_OK
                                                                                                  : WDU_ERR_STALL;
    if (selector != kMicrDataSelector) return WDU_ERR_STALL;
    if (HalvoFeeding::StageMicr(r.state, static_cast<size_t>(r.setup.wIndex) * kMicrBlockBytes)) return WDU_OK;
    const size_t room = static_cast<size_t>(r.setup.wIndex) * kMicrBlockBytes;
    const auto& samples = r.state.micrSamples;
    const size_t count = std::min(samples.size(), room / 2);
    r.state.bulkIn.clear();
    for (size_t i = 0; i < count; ++i) {
        r.state.bulkIn.push_back(static_cast<uint8_t>(samples[i]));
        r.state.bulkIn.push_back(static_cast<uint8_t>(samples[i] >> 8));
    }
    r.state.bulkInPipe = ReadEndpoint(0);
    r.state.bulkInDocument = 0;
    return WDU_OK;
}

uint32_t InkjetData(Request& r) {
    if (!r.state.printer.present || r.setup.wValue != 0 || r.setup.wIndex != 0) return WDU_ERR_STALL;
    if (!TakeInkjetHeader(r.state.printer, r.state.historical, r.data, r.setup.wLength)) return WDU_ERR_STALL;
    return Keep(r);
}

uint32_t PrintHeadPulse(Request& r) {
    if (!r.state.printer.present || !Fields(r, 0, 0, 1) || r.data[0] > 1) return WDU_ERR_STALL;
    TakeHeadPulse(r.state.printer, r.data[0]);
    return Keep(r);
}

uint32_t DoubleFeedResult(Request& r) {
    if (r.setup.wValue != 0) return WDU_ERR_STALL;
    if (r.setup.wIndex == 0) {
        const uint8_t reply[4] = {r.state.doubleFeedResult, 0, 0, 0};
        return Give(r, reply, 4);
    }
    if (r.setup.wIndex != 1 || r.setup.wLength == 0 || r.setup.wLength > 255) return WDU_ERR_STALL;
    std::vector<uint8_t> reply = r.state.ultrasoundResult;
    reply.resize(r.setup.wLength, 0);
    return Give(r, reply.data(), r.setup.wLength);
}

uint32_t FpgaSerialWrite(Request& r) {
    if (r.setup.wValue != 1 || r.setup.wIndex != 0 || r.setup.wLength == 0 || r.setup.wLength > 255)
        return WDU_ERR_STALL;
    r.state.fpgaSerialWritten.insert(r.state.fpgaSerialWritten.end(), r.data, r.data + r.setup.wLength);
    return WDU_OK;
}

uint32_t FpgaSerialLength(Request& r) {
    if (!Fields(r, 1, 0, 1)) return WDU_ERR_STALL;
    const auto waiting = static_cast<uint8_t>(std::min<size_t>(r.state.fpgaSerialPending.size(), 255));
    return Give(r, &waiting, 1);
}

uint32_t FpgaSerialRead(Request& r) {
    if (r.setup.wValue != 1 || r.setup.wIndex != 0 || r.setup.wLength == 0 || r.setup.wLength > 255)
        return WDU_ERR_STALL;
    const size_t n = std::min<size_t>(r.setup.wLength, r.state.fpgaSerialPending.size());
    std::copy_n(r.state.fpgaSerialPending.begin(), n, r.data);
    r.state.fpgaSerialPending.erase(r.state.fpgaSerialPending.begin(), r.state.fpgaSerialPending.begin() + n);
    *r.transferred = static_cast<uint32_t>(n);
    return WDU_OK;
}

uint32_t RebootBoard(Request& r) {
    if (!Fields(r, 0, 0, 0)) return WDU_ERR_STALL;
    ++r.state.reboots;
    r.state.rebootRequested = true;
    return WDU_OK;
}

uint32_t PrinterStatus(Request& r) {
    if (!r.state.printer.present || r.setup.wValue != 0 || r.setup.wIndex != 0) return WDU_ERR_STALL;
    return Give(r, r.state.printerStatus.data(), 4);
}

uint32_t QvtWarming(Request& r) {
    if (r.setup.wIndex != 0 || r.setup.wLength != 1 || r.data[0] != 0) return WDU_ERR_STALL;
    return Keep(r);
}

uint32_t QvtTemperature(Request& r) {
    if (r.setup.wValue != 0 || r.setup.wIndex != 0) return WDU_ERR_STALL;
    return Give32(r, r.state.headTemperature);
}

uint32_t MagCardData(Request& r) {
    if (r.setup.wValue != 0 || r.setup.wIndex != 0 || r.setup.wLength == 0) return WDU_ERR_STALL;
    std::vector<uint8_t> reply = r.state.magCardData;
    reply.resize(r.setup.wLength, 0);
    return Give(r, reply.data(), r.setup.wLength);
}

uint32_t OnOffByte(Request& r) {
    if (!Fields(r, 0, 0, 1) || r.data[0] > 1) return WDU_ERR_STALL;
    return Keep(r);
}

// The current values (wIndex 0), or on a scanner of the long record those of a resolution's
// mode; the running word reads 1 while the sensor's own calibration still runs.
uint32_t CisValues(Request& r) {
    std::array<uint8_t, 22> values = r.state.cisValues;
    if (r.setup.wIndex != 0) {
        const auto mode = r.state.cisModeValues.find(r.setup.wIndex);
        if (mode == r.state.cisModeValues.end()) return WDU_ERR_STALL;
        values = mode->second;
    }
    if (r.state.cisRunningReads > 0) {
        --r.state.cisRunningReads;
        values[0] = 1, values[1] = 0;
    }
    return Give(r, values.data(), r.state.variant.cisValuesBytes);
}

uint32_t WritePhotocellDacs(Request& r) {
    const uint32_t dacs = r.state.variant.photocellDacs;
    if (!Fields(r, 0, 0, static_cast<uint16_t>(dacs))) return WDU_ERR_STALL;
    std::copy_n(r.data, dacs, r.state.photocellDacs.begin());
    return WDU_OK;
}

uint32_t ReadPhotocellDacs(Request& r) {
    if (r.setup.wValue != 0 || r.setup.wIndex != 0) return WDU_ERR_STALL;
    return Give(r, r.state.photocellDacs.data(), r.state.variant.photocellDacs);
}

uint32_t MiniCisCalibration(Request& r) { return r.setup.wLength == 0 ? Act(r) : WDU_ERR_STALL; }

uint32_t DocumentLength(Request& r) {
    if (r.setup.wValue != 0 || r.setup.wIndex != 0) return WDU_ERR_STALL;
    HalvoFeeding::LengthRead(r.state);
    return Give32(r, r.state.documentLength);
}

uint32_t SorterError(Request& r) {
    if (r.setup.wValue != 0 || r.setup.wIndex != 0) return WDU_ERR_STALL;
    return Give(r, r.state.sorterError.data(), 16);
}

// The automatic document feeder answers a command this long after it, on its serial line.
constexpr uint64_t kAdfAnswerMs = 120;

// A command byte to the feeder: '1' and '2' move the paper (done: '1'), '4' reports whether
// paper waits ('0' none), '5' its version letter, the others are done ('1').
uint32_t AdfCommand(Request& r) {
    HalvoScannerState::AutoFeeder& adf = r.state.adf;
    if (!adf.fitted || r.setup.wLength != 0 || r.setup.wValue > 0xFF || r.setup.wIndex > 0xFF) return WDU_ERR_STALL;
    adf.command = static_cast<uint8_t>(r.setup.wValue);
    adf.parameter = static_cast<uint8_t>(r.setup.wIndex);
    ++adf.commands;
    adf.answer = adf.command == '4' ? '0' : adf.command == '5' ? 'B' : '1';
    adf.answerAtMs = platform::NowMs() + kAdfAnswerMs;
    return WDU_OK;
}

// {answered, status 0, the answer character} once the answer is ready, else zeros.
uint32_t AdfReply(Request& r) {
    const HalvoScannerState::AutoFeeder& adf = r.state.adf;
    if (!adf.fitted || r.setup.wValue != 0 || r.setup.wIndex != 0) return WDU_ERR_STALL;
    const bool ready = adf.answerAtMs != 0 && platform::NowMs() >= adf.answerAtMs;
    const uint8_t reply[3] = {static_cast<uint8_t>(ready ? 1 : 0), 0, ready ? adf.answer : uint8_t{0}};
    return Give(r, reply, 3);
}

// The size record of a selector: {PxL, Lns, VPxl, Fmt} of a fed document's side waiting to be
// read, else every field 0.
uint32_t ImageSize(Request& r) {
    const uint32_t selector = r.setup.wValue & ~0x200u;
    if (r.setup.wIndex != 0 || selector > 15) return WDU_ERR_STALL;
    uint16_t reply[4] = {};
    if ((selector == 1 || selector == 2) && !DarkCaptureSize(r.state.calibration, reply))
        HalvoFeeding::SideSize(r.state, selector, reply, platform::NowMs());
    return Give(r, reply, 8);
}

uint32_t FrankingSensorPwm(Request& r) {
    if (r.setup.wValue > 220 || r.setup.wIndex != 0) return WDU_ERR_STALL;
    r.state.printer.frankingSensorLevel = r.setup.wValue;
    return Act(r);
}

uint32_t FrankingParam1(Request& r) {
    if (r.setup.wValue > 660 || r.setup.wIndex != 0) return WDU_ERR_STALL;
    r.state.printer.frankingLevel = r.setup.wValue;
    return Act(r);
}

// The firmware log's size; the log follows on read selector 6.
uint32_t LogSize(Request& r) {
    if (r.setup.wValue != 0 || r.setup.wIndex != 0) return WDU_ERR_STALL;
    const std::string& log = r.state.firmwareLog;
    r.state.bulkIn.assign(log.begin(), log.end());
    r.state.bulkInPipe = ReadEndpoint(kServiceReadSelector);
    r.state.bulkInDocument = 0;
    return Give32(r, static_cast<uint32_t>(log.size()));
}

uint32_t BinarizationSettings(Request& r) { return r.setup.wIndex == 0 ? Act(r) : WDU_ERR_STALL; }

uint32_t BinarizationParams(Request& r) {
    if (r.setup.wValue != 0 || r.setup.wIndex != 0) return WDU_ERR_STALL;
    return Give(r, r.state.binarizationParams.data(), 2);
}

// Operations flags: at most the variant's highest value (the Halvo scanner never takes bit 7); on
// a scanner that knows document types, for the type of code 0 to 3, else wIndex 0.
uint32_t OperationsFlags(Request& r) {
    const uint16_t lastCode = r.state.documentTypeOperations ? 3 : 0;
    if (r.setup.wIndex > lastCode || r.setup.wLength != 0 || r.setup.wValue > r.state.variant.maxOperationsFlags)
        return WDU_ERR_STALL;
    r.state.operationsFlags[r.setup.wIndex] = r.setup.wValue;
    return Act(r);
}

uint32_t JamDetails(Request& r) {
    if (r.setup.wValue != 0 || r.setup.wIndex != 0) return WDU_ERR_STALL;
    HalvoFeeding::JamDetailsRead(r.state);
    return Give(r, r.state.jamDetails.data(), 4);
}

uint32_t DiagnosticOut(Request& r) {
    if (r.setup.wLength != kDiagnosticBlockBytes || r.setup.wValue == kDiagnosticRead) return WDU_ERR_STALL;
    std::copy_n(r.data, kDiagnosticBlockBytes, r.state.diagnosticBlocks[r.setup.wIndex].begin());
    r.state.settingValues[kDiagnostic] = r.setup.wValue;
    return WDU_OK;
}

uint32_t DiagnosticIn(Request& r) {
    if (r.setup.wValue != kDiagnosticRead) return WDU_ERR_STALL;
    return Give(r, r.state.diagnosticBlocks[r.setup.wIndex].data(), kDiagnosticBlockBytes);
}

// {front, 0, rear, 0}, each below `limit`.
template <uint8_t limit>
uint32_t SideSettings(Request& r) {
    if (!Fields(r, 0, 0, 4) || r.data[0] >= limit || r.data[2] >= limit || r.data[1] || r.data[3]) return WDU_ERR_STALL;
    return Keep(r);
}

// Request 53 or 129 of a scanner with numbered acquisition settings: {front code, 0, rear code,
// 0} for the setting in wIndex, kept per setting; the current one (0) also as the plain setting.
// Resolution codes 1 to 6 (6 is 600 dpi), scan colour codes below 4.
uint32_t NumberedSetting(Request& r) {
    HalvoScannerState::NumberedSettings& n = r.state.numbered;
    const bool dpi = r.setup.bRequest == kAcquisitionDpi;
    const auto valid = [&](uint8_t code) { return dpi ? code >= 1 && code <= 6 : code < 4; };
    if (r.setup.wValue != 0 || r.setup.wIndex > n.count || r.setup.wLength != 4 || !valid(r.data[0]) ||
        !valid(r.data[2]) || r.data[1] || r.data[3])
        return WDU_ERR_STALL;
    n.records[{r.setup.bRequest, r.setup.wIndex}].assign(r.data, r.data + 4);
    return r.setup.wIndex == 0 ? Keep(r) : WDU_OK;
}

uint32_t AcquisitionDpi(Request& r) { return r.state.numbered.count ? NumberedSetting(r) : Setting<4>(r); }
uint32_t ScanColour(Request& r) { return r.state.numbered.count ? NumberedSetting(r) : SideSettings<4>(r); }

uint32_t Pause(Request& r) {
    if (r.setup.wValue != 0 || r.setup.wIndex != 0) return WDU_ERR_STALL;
    if (r.setup.wLength != 1 && r.setup.wLength != kPauseLongRecord) return WDU_ERR_STALL;
    HalvoFeeding::Pause(r.state, r.data[0]);
    return Keep(r);
}

// {continue code, franking flag, value}: a flagged document is franked as it goes on.
uint32_t PostAcquisition(Request& r) {
    if (!Fields(r, 0, 0, 3) || r.data[0] > r.state.variant.maxPostAcquisitionCode) return WDU_ERR_STALL;
    if (r.data[1] != 0) FrankDocument(r.state.printer, r.state.historical, r.state.feeding.franking);
    HalvoFeeding::PostAcquisition(r.state, r.data[0], platform::NowMs());
    return Keep(r);
}

uint32_t EnableFeeder(Request& r) {
    if (r.setup.wValue > 1 || r.setup.wIndex > (r.state.adf.fitted ? 1 : 0) || r.setup.wLength != 0)
        return WDU_ERR_STALL;
    if (r.setup.wIndex == 1) {
        r.state.adf.enabled = r.setup.wValue == 0;
        return Act(r);
    }
    HalvoFeeding::EnableFeeder(r.state, r.setup.wValue == 0, platform::NowMs());
    return Act(r);
}

void StageBlock(HalvoScannerState& state, const std::vector<uint8_t>& block) {
    state.bulkIn.assign(block.begin(), block.end());
    state.bulkInPipe = ReadEndpoint(kBlockReadSelector);
    state.bulkInDocument = 0;
}

// The manufacturing block, then the historical block, on read selector 5.
uint32_t ReadManufacturing(Request& r) {
    if (!Fields(r, 0, 0, 0)) return WDU_ERR_STALL;
    StageBlock(r.state, r.state.manufacturing);
    return WDU_OK;
}

uint32_t ReadHistorical(Request& r) {
    if (!Fields(r, 0, 0, 0)) return WDU_ERR_STALL;
    StageBlock(r.state, r.state.historical);
    return WDU_OK;
}

uint32_t ResetHistorical(Request& r) {
    if (r.setup.wValue >= kHistoricalGroups || r.setup.wIndex != 0 || r.setup.wLength != 0) return WDU_ERR_STALL;
    ++r.state.historicalResets[r.setup.wValue];
    ResetHistoricalCounters(r.state.historical, r.setup.wValue);
    return WDU_OK;
}

// The new manufacturing block follows on the bulk OUT pipe.
uint32_t WriteManufacturing(Request& r) {
    if (!Fields(r, 0, 0, 0)) return WDU_ERR_STALL;
    r.state.receivingManufacturing = true;
    r.state.manufacturingWrite.clear();
    return WDU_OK;
}

uint32_t FirmwareVersion(Request& r) {
    if (r.setup.wValue != 0 || r.setup.wIndex != 0) return WDU_ERR_STALL;
    return Give32(r, r.state.bootLoaderStarts ? r.state.bootLoaderVersion : r.state.firmwareVersion);
}

uint32_t FirmwareText(Request& r) {
    if (r.setup.wValue != 0 || r.setup.wIndex != 0) return WDU_ERR_STALL;
    uint8_t text[kFirmwareTextBytes] = {};
    std::memcpy(text, r.state.firmwareText.data(),
                std::min<size_t>(r.state.firmwareText.size(), kFirmwareTextBytes - 1));
    return Give(r, text, kFirmwareTextBytes);
}

// A capture of the magnetic head (its standard 100 ms).
uint32_t GrabMicr(Request& r) {
    if (r.setup.wLength != 0) return WDU_ERR_STALL;
    HalvoLinkPort::CaptureMicr(r.state, 10);
    return Act(r);
}

// A motor test runs the motor at the PWM value of request 229 until request 233; the motor
// statistics' drive word shows the value it runs at.
uint32_t MotorTest(Request& r) {
    if (r.setup.wLength != 16) return WDU_ERR_STALL;
    const uint16_t drive = r.setup.bRequest == kMotorTestProfile ? r.setup.wValue : 0;
    r.state.motorStats[20] = static_cast<uint8_t>(drive);
    r.state.motorStats[21] = static_cast<uint8_t>(drive >> 8);
    return Keep(r);
}

uint32_t MotorStats(Request& r) {
    if (r.setup.wValue != 0 || r.setup.wIndex != 0) return WDU_ERR_STALL;
    return Give(r, r.state.motorStats.data(), 22);
}

uint32_t CisTest(Request& r) {
    const auto& v = r.state.variant;
    if (r.setup.wValue != 0 || r.setup.wIndex != 0 || r.setup.wLength < v.cisTestMinBytes ||
        r.setup.wLength > v.cisTestMaxBytes)
        return WDU_ERR_STALL;
    if (r.setup.wLength >= 16) TakeCisTestBlock(r.state.calibration, r.data, r.setup.wLength);
    return Keep(r);
}

// The compensation tables: 10240 bytes on a board of the full image, 5120 on the second
// variant, read on selector 5 (request 98) or taken from the bulk OUT pipe (request 99, none
// when wValue is 255 on the second variant).
uint32_t TablesBytes(const HalvoScannerState& state) {
    return state.flash.contents.size() == halvo::kVariantFlashBytes ? kVariantCompensationTablesBytes
                                                                    : kCompensationTablesBytes;
}

// The stored set of a scanner with numbered settings: wValue 0 the 600-dpi set, 0x20 the 300-dpi
// one, once the parameters were reloaded for it.
constexpr uint16_t kStoredSet300 = 0x20;
// A set written with this wValue bit is programmed into the flash as its resolution's stored set.
constexpr uint16_t kProgrammedSet = 0x40;
std::vector<uint8_t>* StoredSet(HalvoScannerState& state, uint16_t value) {
    if (value != 0 && value != kStoredSet300) return nullptr;
    return &state.numbered.storedSets[value == kStoredSet300 ? 1 : 0];
}

uint32_t ReloadFlashParams(Request& r) {
    HalvoScannerState::NumberedSettings& n = r.state.numbered;
    if (n.count && r.setup.wIndex == 1 && StoredSet(r.state, r.setup.wValue) && r.setup.wLength == 0) {
        n.reloadedValue = r.setup.wValue;
        return Act(r);
    }
    return Plain(r);
}

// Resource wValue of a flash that tells its layout: its address, size and first page.
uint32_t FlashResource(Request& r) {
    const auto& resources = r.state.flash.resources;
    if (r.setup.wValue >= resources.size() || r.setup.wIndex != 0) return WDU_ERR_STALL;
    uint8_t reply[halvo::kFlashResourceBytes];
    for (uint32_t i = 0; i < 3; ++i) std::memcpy(reply + 4 * i, &resources[r.setup.wValue][i], 4);
    return Give(r, reply, sizeof reply);
}

// The layout block: bytes 64 to 127 all "M" on a flash described by its resources.
uint32_t FlashLayoutBlock(Request& r) {
    if (r.setup.wValue != 0 || r.setup.wIndex != 0) return WDU_ERR_STALL;
    uint8_t block[halvo::kFlashLayoutBlockBytes] = {};
    if (r.state.flash.describedLayout) std::memset(block + 64, 'M', sizeof block - 64);
    return Give(r, block, sizeof block);
}

uint32_t ReadCompensationTables(Request& r) {
    HalvoScannerState::NumberedSettings& n = r.state.numbered;
    if (n.count) {
        const std::vector<uint8_t>* set = StoredSet(r.state, r.setup.wValue);
        if (!set || r.setup.wIndex != 0 || r.setup.wLength != 0 || n.reloadedValue != r.setup.wValue)
            return WDU_ERR_STALL;
        n.reloadedValue = -1;
        StageBlock(r.state, *set);
        return WDU_OK;
    }
    if (!Fields(r, 0, 0, 0)) return WDU_ERR_STALL;
    std::vector<uint8_t> tables = r.state.calibration.tables;
    tables.resize(TablesBytes(r.state), 0);
    StageBlock(r.state, tables);
    return WDU_OK;
}

uint32_t WriteCompensationTables(Request& r) {
    HalvoCalibrationSensor& c = r.state.calibration;
    HalvoScannerState::NumberedSettings& n = r.state.numbered;
    if (n.count) {
        const std::vector<uint8_t>* set = StoredSet(r.state, static_cast<uint16_t>(r.setup.wValue & ~kProgrammedSet));
        if (!set || r.setup.wIndex > n.count || r.setup.wLength != 0) return WDU_ERR_STALL;
        c.tablesValue = r.setup.wValue;
        c.receivingTables = true;
        c.tablesExpected = static_cast<uint32_t>(set->size());
        c.tables.clear();
        n.receivingSetting = r.setup.wIndex;
        n.receivingProgrammed = (r.setup.wValue & kProgrammedSet) != 0;
        return Act(r);
    }
    if (r.setup.wIndex != 0 || r.setup.wLength != 0) return WDU_ERR_STALL;
    c.tablesValue = r.setup.wValue;
    const bool requestOnly =
        TablesBytes(r.state) == kVariantCompensationTablesBytes && r.setup.wValue == kTablesRequestOnlyBlock;
    c.receivingTables = !requestOnly;
    c.tablesExpected = requestOnly ? 0 : TablesBytes(r.state);
    c.tables.clear();
    return Act(r);
}

uint32_t PromStatus(Request& r) {
    if (r.setup.wValue != 0 || r.setup.wIndex != 0) return WDU_ERR_STALL;
    const uint8_t status = PromStatusAt(r.state.flash, platform::NowMs());
    return Give(r, &status, 1);
}

// wValue pages of the flash from page wIndex on, on read selector 5 (2048 from page 0: the
// whole flash, also the 1 MB of the second board variant).
uint32_t FlashRead(Request& r) {
    const uint32_t pages = r.setup.wValue, first = r.setup.wIndex;
    if (pages == 0 || first + pages > kFlashReadPages || r.setup.wLength != 0) return WDU_ERR_STALL;
    const std::vector<uint8_t>& contents = r.state.flash.contents;
    const size_t from = std::min<size_t>(size_t{first} * halvo::kFlashPageBytes, contents.size());
    const size_t to = pages == kFlashReadPages
                          ? contents.size()
                          : std::min<size_t>(from + size_t{pages} * halvo::kFlashPageBytes, contents.size());
    StageBlock(r.state, std::vector<uint8_t>(contents.begin() + from, contents.begin() + to));
    return WDU_OK;
}

// wIndex pages follow on the bulk OUT pipe.
uint32_t FlashWrite(Request& r) {
    if (r.setup.wValue != 0 || r.setup.wIndex == 0 || r.setup.wLength != 0) return WDU_ERR_STALL;
    StartFlashWrite(r.state.flash, r.setup.wIndex);
    return Act(r);
}

// Programming the received image, with the boot partition (227) or without (236); without a
// whole image received the request is stalled.
uint32_t FlashProgram(Request& r) {
    if (!Fields(r, 0, 0, 0)) return WDU_ERR_STALL;
    if (!StartProgramming(r.state.flash, r.setup.bRequest == kFlashProgramWithBoot, platform::NowMs()))
        return WDU_ERR_STALL;
    return Act(r);
}

uint32_t JpegSizes(Request& r) {
    const uint8_t none[8] = {};
    return Give(r, none, 8);
}

// The feeder's table after the three, with a feeder.
uint32_t MotorTables(const HalvoScannerState& state) { return state.adf.fitted ? kAdfMotorTable + 1 : kMotorTables; }

uint32_t MotorControlTable(Request& r) {
    if (r.setup.wValue > 1 || r.setup.wIndex >= MotorTables(r.state) || r.setup.wLength != kMotorTableBytes)
        return WDU_ERR_STALL;
    std::copy_n(r.data, kMotorTableBytes, r.state.motorTables[r.setup.wIndex].begin());
    if (r.setup.wValue == 1) r.state.storedMotorTables[r.setup.wIndex] = r.state.motorTables[r.setup.wIndex];
    return WDU_OK;
}

uint32_t ReadMotorControlTable(Request& r) {
    if (r.setup.wValue >= MotorTables(r.state) || r.setup.wIndex != 0) return WDU_ERR_STALL;
    return Give(r, r.state.motorTables[r.setup.wValue].data(), kMotorTableBytes);
}

uint32_t MicrFifoSizes(Request& r) {
    if (r.setup.wValue != 0 || r.setup.wIndex != 0) return WDU_ERR_STALL;
    return Give(r, r.state.micrFifoSizes.data(), 16);
}

uint32_t LedToggle(Request& r) {
    if (!Fields(r, 0, 0, 0)) return WDU_ERR_STALL;
    ++r.state.ledToggles[r.setup.bRequest - kLedToggleFirst];
    return Act(r);
}

uint32_t TestMode(Request& r) {
    if (r.setup.wValue > 4 || r.setup.wIndex != 0) return WDU_ERR_STALL;
    return Keep(r);
}

uint32_t MicrSize(Request& r) {
    if (r.setup.wValue != 0 || r.setup.wIndex != 0) return WDU_ERR_STALL;
    const uint32_t fed = HalvoFeeding::MicrSamplesWaiting(r.state);
    return Give32(r, fed ? fed : static_cast<uint32_t>(r.state.micrSamples.size()));
}

constexpr bool kIn = true;
constexpr bool kOut = false;

constexpr Row kRows[] = {
    {kLinkSend, kOut, LinkSend},
    {kLinkReceive, kIn, LinkReceive},
    {kFpgaCheck, kIn, FpgaCheck},
    {kFpgaProgramming, kOut, FpgaProgramming},
    {kWriteEeprom, kOut, WriteEeprom},
    {kReadEeprom, kIn, ReadStatusOrEeprom},
    {kImageLeds, kOut, Setting<0>},
    {kReadPhotocells, kIn, ReadPhotocells},
    {kAdGains, kOut, Setting<0>},
    {kAdOffsets, kOut, Setting<6>},
    {kAcquiredData, kOut, AcquiredData},
    {kInkjetData, kOut, InkjetData},
    {kPrintHeadPulse, kOut, PrintHeadPulse},
    {kDeviceFeatures, kOut, Setting<10>},
    {kAcquisitionDpi, kOut, AcquisitionDpi},
    {kDoubleFeedSetting, kOut, Setting<1>},
    {kDoubleFeedResult, kIn, DoubleFeedResult},
    {kFpgaSerialWrite, kOut, FpgaSerialWrite},
    {kFpgaSerialLength, kIn, FpgaSerialLength},
    {kFpgaSerialRead, kIn, FpgaSerialRead},
    {kRebootBoard, kOut, RebootBoard},
    {kPrinterStatus, kIn, PrinterStatus},
    {kQvtWarming, kOut, QvtWarming},
    {kQvtTemperature, kIn, QvtTemperature},
    {kQvtWarmingTarget, kOut, Setting<1>},
    {kMagCardData, kIn, MagCardData},
    {kMagCardPolling, kOut, OnOffByte},
    {kCisValues, kIn, CisValues},
    {kWritePhotocellDacs, kOut, WritePhotocellDacs},
    {kMiniCisCalibration, kOut, MiniCisCalibration},
    {kDocumentLength, kIn, DocumentLength},
    {kSorterError, kIn, SorterError},
    {kImageSize, kIn, ImageSize},
    {kFrankingSensorPwm, kOut, FrankingSensorPwm},
    {kLogSize, kIn, LogSize},
    {kBinarizationTest, kOut, Plain},
    {kBinarizationSettings, kOut, BinarizationSettings},
    {kBinarizationParams, kIn, BinarizationParams},
    {kOperationsFlags, kOut, OperationsFlags},
    {kJamDetails, kIn, JamDetails},
    {kReloadFlashParams, kOut, ReloadFlashParams},
    {kFlashResource, kIn, FlashResource},
    {kFlashLayoutBlock, kIn, FlashLayoutBlock},
    {kDiagnostic, kOut, DiagnosticOut},
    {kDiagnostic, kIn, DiagnosticIn},
    {kCompressionSettings, kOut, SideSettings<3>},
    {kScanColour, kOut, ScanColour},
    {kPause, kOut, Pause},
    {kPostAcquisition, kOut, PostAcquisition},
    {kEnableFeeder, kOut, EnableFeeder},
    {kAdfCommand, kOut, AdfCommand},
    {kAdfReply, kIn, AdfReply},
    {kReadHistorical, kOut, ReadHistorical},
    {kWriteHistorical, kOut, ResetHistorical},
    {kWriteManufacturing, kOut, WriteManufacturing},
    {kReadManufacturing, kOut, ReadManufacturing},
    {kFlashRead, kOut, FlashRead},
    {kFlashWrite, kOut, FlashWrite},
    {kFlashProgramWithBoot, kOut, FlashProgram},
    {kFlashProgram, kOut, FlashProgram},
    {kFirmwareVersion, kIn, FirmwareVersion},
    {kGrabMicr, kOut, GrabMicr},
    {kFirmwareText, kIn, FirmwareText},
    {kReadPhotocellDacs, kIn, ReadPhotocellDacs},
    {kMotorTestProfile, kOut, MotorTest},
    {kMotorStats, kIn, MotorStats},
    {kCisTest, kOut, CisTest},
    {kReadCompensationTables, kOut, ReadCompensationTables},
    {kWriteCompensationTables, kOut, WriteCompensationTables},
    {kMotorTestProfileMode0, kOut, MotorTest},
    {kPrintHeadTest, kOut, Plain},
    {kPromStatus, kIn, PromStatus},
    {kJpegEncoderTest, kOut, Plain},
    {kMotorControlTable, kOut, MotorControlTable},
    {kJpegSizes, kIn, JpegSizes},
    {kFrankingParam1, kOut, FrankingParam1},
    {kMicrFifoSizes, kIn, MicrFifoSizes},
    {kSolenoid, kOut, Plain},
    {kLedToggleFirst, kOut, LedToggle},
    {kLedToggleFirst + 1, kOut, LedToggle},
    {kLedToggleLast, kOut, LedToggle},
    {kTestMode, kOut, TestMode},
    {kMicrSize, kIn, MicrSize},
    {kReadMotorControlTable, kIn, ReadMotorControlTable},
};

}  // namespace

void HalvoCommandSet::TakeBulkOut(HalvoScannerState& state, const uint8_t* data, uint32_t length) {
    if (state.flash.receiving) {
        TakeFlashBytes(state.flash, data, length);
        return;
    }
    HalvoCalibrationSensor& c = state.calibration;
    if (c.receivingTables) {
        const size_t take = std::min<size_t>(length, c.tablesExpected - c.tables.size());
        c.tables.insert(c.tables.end(), data, data + take);
        c.receivingTables = c.tables.size() < c.tablesExpected;
        HalvoScannerState::NumberedSettings& n = state.numbered;
        if (!c.receivingTables && n.receivingSetting >= 0) {
            const auto setting = static_cast<uint16_t>(std::exchange(n.receivingSetting, -1));
            if (n.receivingProgrammed) n.storedSets[c.tablesValue & kStoredSet300 ? 1 : 0] = c.tables;
            else n.workingSets[setting] = c.tables;
        }
        return;
    }
    if (!state.receivingManufacturing) {
        TakeInkjetData(state.printer, state.historical, data, length);
        return;
    }
    std::vector<uint8_t>& block = state.manufacturingWrite;
    const size_t take = std::min<size_t>(length, kManufacturingBlockBytes - block.size());
    block.insert(block.end(), data, data + take);
    if (block.size() < kManufacturingBlockBytes) return;
    state.manufacturing = block;
    state.receivingManufacturing = false;
}

uint32_t HalvoCommandSet::Handle(const ScannerDescription& description, HalvoScannerState& state,
                                 const UsbSetupPacket& setup, uint8_t* data, uint32_t* transferred) {
    *transferred = 0;
    // The track moves on the clock: every request sees it as it is now.
    HalvoFeeding::Advance(state, platform::NowMs());
    const bool in = IsDeviceToHost(setup);
    if (setup.bmRequestType != (in ? kUsbVendorIn : kUsbVendorOut)) return WDU_ERR_STALL;
    Request request{description, state, setup, data, transferred};
    return AnswerByRow(kRows, request).value_or(WDU_ERR_STALL);
}

}  // namespace sim
