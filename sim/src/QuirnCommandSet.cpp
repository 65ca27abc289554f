// The Quirn scanner's vendor requests, one handler per request and direction.
#include "QuirnCommandSet.h"

#include <algorithm>
#include <cstring>

#include "platform/clock.h"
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
    DiagnosticState& diagnostics = r.state.diagnostics;
    switch (type) {
        case 0:
            if (diagnostics.captureUnread) {
                // A test capture is read once, in place of a document's signal.
                std::vector<uint8_t> bytes(diagnostics.captured.size() * 2);
                std::memcpy(bytes.data(), diagnostics.captured.data(), bytes.size());
                Stage(r.state, bytes, size);
                diagnostics.captureUnread = false;
            } else {
                Stage(r.state, document ? document->micr : kNone, size);
            }
            break;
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

// Diagnostics and tests.

constexpr size_t kMaxCapturedSamples = 1 << 20;
constexpr uint32_t kSampleBlock = 64;
constexpr uint32_t kMotorHistorySamples = 64;

void StartCapture(SampleSource& source) {
    source.running = true;
    source.startedMs = platform::GetClock().NowMs();
}

// What the source gave from its start request on, in whole blocks of 64 samples.
void StopCapture(DiagnosticState& diagnostics, SampleSource& source, uint32_t channel) {
    if (!source.running) return;
    source.running = false;
    const uint64_t elapsed = platform::GetClock().NowMs() - source.startedMs;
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

uint32_t ReadMicrSize(Request& r) {
    return Reply32(r, static_cast<uint32_t>(r.state.diagnostics.captured.size()));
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
        case 5:
            d.detectorTestData[r.setup.wValue].assign(r.data, r.data + r.setup.wLength);
            return WDU_OK;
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

// Requests 37 and 39: a motor run, which leaves an encoder history of {time in ms, timer
// period, position} triples for the motor statistics.
uint32_t RunMotor(Request& r) {
    if (r.setup.wLength != 16) return WDU_ERR_STALL;
    r.state.diagnostics.motorRun.assign(r.data, r.data + 16);
    r.state.motorStats.resize(kMotorHistorySamples * 12);
    for (uint32_t i = 0; i < kMotorHistorySamples; ++i) {
        const uint32_t triple[3] = {i * 2, 2400 - std::min(i, 32u) * 50, i * 24};
        std::memcpy(r.state.motorStats.data() + i * 12, triple, 12);
    }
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
uint32_t ReadDoubleFeedResult(Request& r) {
    const DiagnosticState& d = r.state.diagnostics;
    if (r.setup.wLength == 40 && r.setup.wIndex < 2) {
        std::copy(d.ultrasoundRecords[r.setup.wIndex].begin(), d.ultrasoundRecords[r.setup.wIndex].end(), r.data);
        *r.transferred = 40;
        return WDU_OK;
    }
    if (r.setup.wIndex != 0) return WDU_ERR_STALL;
    return Reply32(r, d.doubleFeedResult);
}

uint32_t ReadBoardRevision(Request& r) { return Reply32(r, r.state.diagnostics.boardRevision); }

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
    bool& led = r.state.diagnostics.ledsOn[r.setup.bRequest - 246];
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
    // Diagnostics and tests.
    {35, false, CaptureMicr},
    {36, true, ReadPhotocellDacs},
    {37, false, RunMotor},
    {39, false, RunMotor},
    {41, true, ReadMotorStatsCount},
    {51, false, WritePhotocellDacs},
    {58, false, WriteInterface},
    {58, true, ReadInterface},
    {59, false, TestDetector},
    {75, true, ReadMagCard},
    {75, false, WriteMagCardPolling},
    {123, false, WriteDoubleFeedSetting},
    {124, true, ReadDoubleFeedResult},
    {160, true, ReadBoardRevision},
    {191, true, ReadMicrSize},
    {232, false, WriteCisTest},
    {245, false, PulseSolenoid},
    {246, false, ToggleLed},
    {247, false, ToggleLed},
    {248, false, ToggleLed},
    {249, false, WriteTestMode},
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
