// The device's service data: manufacturing block, usage counters, board information, the
// scanner's description and features, SNMP device states and image-quality settings.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/EventLogger.h"
#include "quirn/device/SorterDevice.h"
#include "ocr/IqaEngine.h"
#include "platform/clock.h"
#include "ocr/OcrEngine.h"
#include "quirn/protocol/FlashBlocks.h"
#include "quirn/protocol/Requests.h"
#include "quirn/protocol/StatusBits.h"
#include "snmp/Snmp.h"
#include "transport/MutexHold.h"

namespace {

constexpr int32_t kTrapParameters = 19;
constexpr int32_t kSwTrapIqa = 5;
constexpr uint32_t kFirmwareLateManufacturing = 0x02000800;
constexpr uint32_t kFirmwareResetHistorical = 0x02010004;
constexpr DWORD kManufacturingSettleMs = 200;
constexpr uint32_t kFeatures = 62;
constexpr uint32_t kTextBytes = 11;
// Features whose values describe the scanner itself.
constexpr uint8_t kScannerFeatures[] = {2,  5,  6,  7,  8,  9,  10, 13, 14, 15, 16, 17, 18, 19, 20, 22, 23,
                                        24, 25, 26, 28, 29, 30, 31, 32, 33, 34, 35, 36, 43, 47, 53, 54, 57};

unsigned Hex(const void* pointer) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(pointer)); }

bool IsScannerFeature(uint32_t index) {
    return std::find(std::begin(kScannerFeatures), std::end(kScannerFeatures), index) != std::end(kScannerFeatures);
}

}  // namespace

int CSorterDevice::FlashReadManufacturingData(void* buffer, uint32_t size) {
    LOG_LINE(numericSerial_, LOG_CALL, "-FlashReadManufacturingData(0x%08x, %u)", Hex(buffer), size);
    if (!buffer || size < kManufacturingBlockBytes) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-Invalid parameters");
        SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    return ReadNewDataFromFlash(buffer, quirn::kFactoryData);
}

int CSorterDevice::FlashSendManufacturingData(const void* buffer, uint32_t size) {
    LOG_LINE(numericSerial_, LOG_CALL, "-FlashSendManufacturingData(0x%08x, %u)", Hex(buffer), size);
    if (!buffer || size < kManufacturingBlockBytes) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-Invalid parameters");
        SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    if (!WriteNewDataToFlash(buffer, quirn::kFactoryData)) return 0;
    const int result = EndManufacturingDataTransfer();
    if (firmwareVersion_ < kFirmwareLateManufacturing) Sleep(kManufacturingSettleMs);
    TraceFwLogInfo();
    if (ReadSorterStatus(__LINE__) && (status_.StatusWord() & quirn::kStatusSorterError) && ReadSorterError(__LINE__))
        LOG_LINE(numericSerial_, LOG_MESS, "-Sorter error: %u", status_.SorterError());
    return result;
}

int CSorterDevice::GetManufacturingData(uint32_t index, void* buffer, uint32_t size) {
    LOG_LINE(numericSerial_, LOG_CALL, "-GetManufacturingData(%u,0x%08x,%u)", index, Hex(buffer), size);
    const int offset = ManufacturingFieldOffset(index);
    if (!buffer || offset < 0) {
        SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    std::memset(buffer, 0, size);
    std::vector<uint8_t> block;
    if (!ReadFlashBlock(quirn::kFactoryData, block)) return 0;
    if (index == 0) {
        if (size < kManufacturingSetBytes) return 0;
        std::memcpy(buffer, block.data(), std::min<uint32_t>(size, kManufacturingBlockBytes));
        return 1;
    }
    if (size < 4) return 0;
    std::memcpy(buffer, block.data() + offset, 4);
    return 1;
}

int CSorterDevice::SetManufacturingData(uint32_t index, const void* buffer, uint32_t size) {
    LOG_LINE(numericSerial_, LOG_CALL, "-SetManufacturingData(%u,0x%08x,%u)", index, Hex(buffer), size);
    const int offset = ManufacturingFieldOffset(index);
    if (!buffer || offset < 0) {
        SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    std::vector<uint8_t> block;
    if (!ReadFlashBlock(quirn::kFactoryData, block)) return 0;
    if (index == 0) {
        if (size < kManufacturingSetBytes) return 0;
        std::memcpy(block.data(), buffer, kManufacturingSetBytes);
    } else {
        if (size < 4) return 0;
        std::memcpy(block.data() + offset, buffer, 4);
    }
    return FlashSendManufacturingData(block.data(), kManufacturingBlockBytes);
}

int CSorterDevice::FlashReadHistoricalData(void* buffer, uint32_t size) {
    LOG_LINE(numericSerial_, LOG_CALL, "-FlashReadHistoricalData(0x%08x, %u)", Hex(buffer), size);
    if (!buffer || size < kHistoricalBufferBytes) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-Invalid parameters");
        SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    std::memset(buffer, 0, kHistoricalBufferBytes);
    bool ok;
    {
        MutexHold command(commandMutex_);
        MutexHold bulk(bulkDataMutex_);
        ok = VendorRequest(true, quirn::kReadHistorical, 0, 0, nullptr, 0);
        DWORD got = 0;
        if (ok) ok = ReadBulk(kBulkInPipe, buffer, kHistoricalReadBytes, 2000, &got) && got == kHistoricalReadBytes;
    }
    if (!ok) SetDeviceError(kDeviceErrorUsbCommunication, __LINE__);
    return ok ? 1 : 0;
}

int CSorterDevice::GetHistoricalData(uint32_t row, void* buffer, uint32_t size) {
    LOG_LINE(numericSerial_, LOG_CALL, "-GetHistoricalData(%u,0x%08x,%u)", row, Hex(buffer), size);
    if (row >= kHistoricalRows || !buffer) {
        SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        SendDeviceErrorTrap(kTrapParameters, "Invalid Historical value ID");
        return 0;
    }
    std::vector<uint8_t> counters(kHistoricalBufferBytes, 0);
    if (!FlashReadHistoricalData(counters.data(), kHistoricalBufferBytes)) {
        char text[96];
        std::snprintf(text, sizeof text, "GetHistoricalData(%u,0x%08x,%u)", row, Hex(buffer), size);
        CommandFailed(text);
        return 0;
    }
    if (row == 0) {
        if (size < kHistoricalBufferBytes) return 0;
        std::memcpy(buffer, counters.data(), kHistoricalBufferBytes);
        return 1;
    }
    if (size < 4) return 0;
    const uint32_t value = BlockWord(counters, HistoricalRowWord(row) * 4);
    std::memcpy(buffer, &value, 4);
    return 1;
}

int CSorterDevice::ResetHistoricalData(uint32_t group) {
    LOG_LINE(numericSerial_, LOG_CALL, "-ResetHistoricalData(%u)", group);
    if (group > 2) {
        SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        char text[80];
        std::snprintf(text, sizeof text, "ResetHistoricalData(%u): Invalid Historical value ID", group);
        SendDeviceErrorTrap(kTrapParameters, text);
        return 0;
    }
    if (FlashResetHistoricalData(2 - group)) return 1;
    CommandFailed("Invalid Reset command");
    return 0;
}

int CSorterDevice::FlashResetHistoricalData(uint32_t code) {
    LOG_LINE(numericSerial_, LOG_CALL, "-FlashResetHistoricalData(%u)", code);
    if (code > 2) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-FlashResetHistoricalData: Invalid index");
        return 0;
    }
    if (firmwareVersion_ <= kFirmwareResetHistorical) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-FlashResetHistoricalData: FW does not support this command");
        return 0;
    }
    MutexHold command(commandMutex_);
    return VendorRequest(true, quirn::kResetHistorical, 0, code, nullptr, 0) ? 1 : 0;
}

int CSorterDevice::ReadBoardInformation() {
    BoardInformation board;
    std::vector<uint8_t> factory;
    const bool manufacturing = ReadFlashBlock(quirn::kFactoryData, factory);
    if (manufacturing) {
        TakeManufacturingData(board, factory);
        LOG_LINE(numericSerial_, LOG_MESS, "-VB %u.%u", board.versionMajor, board.versionMinor);
    }
    if (diagnostics_.ReadPhotocellDacTable(board.photocellLevels, sizeof board.photocellLevels)) {
        const uint8_t* l = board.photocellLevels;
        LOG_LINE(numericSerial_, LOG_MESS, "-Sensors calib %u, %u, %u, %u, %u, %u, %u, %u, %u", l[0], l[1], l[2], l[3],
                 l[4], l[5], l[6], l[7], l[8]);
    }
    LOG_LINE(numericSerial_, LOG_MESS, "-US DFD revision %u", board.ultrasonicRevision);
    std::vector<uint8_t> system;
    bool result = ReadFlashBlock(quirn::kSystemData, system);
    if (result) {
        TakeSystemData(board, system);
        if (!board.channelsValid) {
            LOG_LINE(numericSerial_, LOG_ERROR, "-AFE channels not valid (Front %u, Rear %u)", board.frontChannel + 1u,
                     board.rearChannel + 1u);
            ReportNotCalibrated(__LINE__);
            result = false;
        }
        magnetic_->SetSignalScale(board.micrScale);
        const uint8_t* c = board.bottomCropping;
        LOG_LINE(numericSerial_, LOG_TRACE, "-Bottom cropping: Front %u, %u; Rear %u, %u", c[3], c[2], c[1], c[0]);
    }
    std::lock_guard<std::mutex> lock(identityMutex_);
    board_ = board;
    boardRead_ = true;
    boardSerialText_ = manufacturing ? board.serialText : "";
    return result ? 1 : 0;
}

BoardInformation CSorterDevice::Board() const {
    std::lock_guard<std::mutex> lock(identityMutex_);
    return board_;
}

std::string CSorterDevice::BoardText() const {
    std::lock_guard<std::mutex> lock(identityMutex_);
    return boardRead_ ? boardSerialText_ : kNoBoardText;
}

int CSorterDevice::ReadDeviceConfiguration() {
    std::vector<uint8_t> block;
    const bool ok = ReadFlashBlock(quirn::kDeviceData, block);
    const DeviceConfiguration configuration =
        ok ? DeviceConfiguration::FromDeviceData(block.data(), block.size()) : DeviceConfiguration();
    {
        std::lock_guard<std::mutex> lock(identityMutex_);
        configuration_ = configuration;
    }
    if (maxPocket_ == 0 || maxPocket_ > configuration.pockets) maxPocket_ = configuration.pockets;
    {
        std::lock_guard<std::mutex> lock(acquisitionMutex_);
        features_.configurationWord = static_cast<uint8_t>(configuration.configurationWord);
        features_.alignmentValue = static_cast<uint8_t>(configuration.alignmentValue);
        features_.ultrasonicPresent = configuration.ultrasonicDetector;
    }
    diagnostics_.Ultrasound().present = configuration.ultrasonicDetector;
    LOG_LINE(numericSerial_, LOG_MESS,
             "-Device configuration: %u pockets, %u DPM, printer %u (%u lines), features 0x%x", configuration.pockets,
             configuration.maxDocumentsPerMinute, static_cast<unsigned>(configuration.printer),
             configuration.printerLines,
             (configuration.maintenanceStation ? 1u : 0u) | (configuration.dropCounter ? 2u : 0u) |
                 (configuration.mechanicalReversibility ? 4u : 0u) | (configuration.franking ? 8u : 0u) |
                 (configuration.ultrasonicDetector ? 16u : 0u));
    return ok ? 1 : 0;
}

DeviceConfiguration CSorterDevice::Configuration() const {
    std::lock_guard<std::mutex> lock(identityMutex_);
    return configuration_;
}

int CSorterDevice::GetFeature(uint32_t index, void* buffer, uint32_t size) {
    LOG_LINE(numericSerial_, LOG_CALL, "-GetFeature(%u,0x%08x,%u)", index, Hex(buffer), size);
    const bool text = index == 1 || index == 2;
    if (!buffer || index >= kFeatures || size < (text ? kTextBytes : 4)) {
        if (buffer) std::memset(buffer, 0, size);
        SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        char trap[64];
        std::snprintf(trap, sizeof trap, "GetFeature invalid parameter (%u)", index);
        SendDeviceErrorTrap(kTrapParameters, trap);
        return 0;
    }
    std::memset(buffer, 0, size);
    const BoardInformation board = Board();
    const DeviceConfiguration configuration = Configuration();
    if (index == 1) {
        std::memcpy(buffer, board.serialText, kTextBytes);
        return 1;
    }
    if (index == 2) {
        std::memcpy(buffer, configuration.modelText, kTextBytes);
        return 1;
    }
    const AcquisitionState acquisition = Acquisition();
    const bool ocr = IsOcrReady() || OCRMagneticFontCount() == 2;
    uint32_t value = 0;
    switch (index) {
        case 0: value = 7; break;
        case 11:
        case 12:
        case 41: value = ocr ? 1 : 0; break;
        case 21:
        case 27: value = acquisition.calibrationResolution[0]; break;
        case 37: value = board.manufacturing40; break;
        case 42: value = board.capabilityFlags[0]; break;
        case 48: value = board.capabilityFlags[1]; break;
        case 52: value = 1; break;
        case 58: value = board.variantFlags[1]; break;
        case 59: value = board.variantValue; break;
        case 60: value = acquisition.sensorType[0]; break;
        case 61: value = acquisition.sensorType[1]; break;
        default: value = IsScannerFeature(index) ? configuration.features[index] : 0; break;
    }
    std::memcpy(buffer, &value, 4);
    return 1;
}

int CSorterDevice::InitializeHistoricalDataSet(uint32_t* set) {
    LOG_LINE(numericSerial_, LOG_CALL, "-InitializeHistoricalDataSet(0x%p)", static_cast<void*>(set));
    if (!set) return 0;
    std::fill(set, set + kSnmpHistoricalCounters, 0u);
    std::vector<uint8_t> counters(kHistoricalBufferBytes, 0);
    if (!GetHistoricalData(0, counters.data(), kHistoricalBufferBytes)) return 0;
    const auto values = SnmpHistoricalSet(counters);
    std::copy(values.begin(), values.end(), set);
    return 1;
}

int CSorterDevice::IsSnmpStatusChanged() {
    const uint32_t state = status_.State();
    std::lock_guard<std::mutex> lock(snmpStateMutex_);
    LOG_LINE(numericSerial_, LOG_CALL, "-IsSnmpStatusChanged(state:%d, Snmp:%d,%d)", static_cast<int>(state),
             snmpState_, snmpPreviousState_);
    const int32_t mapped = SnmpDeviceState(state);
    if (mapped < 0 || mapped == snmpState_) return 0;
    snmpPreviousState_ = snmpState_;
    snmpState_ = mapped;
    LOG_LINE(numericSerial_, LOG_MESS, "--Snmp state changed: %d->%d", snmpPreviousState_, snmpState_);
    return 1;
}

int CSorterDevice::SnmpSendDeviceStateChangeTrap(int check) {
    LOG_LINE(numericSerial_, LOG_CALL, "-SnmpSendDeviceStateChangeTrap(%d)", check);
    if (check && !IsSnmpStatusChanged()) return 0;
    int32_t error = 0;
    if (snmp_) snmp_->SnmpSendDeviceStateChangeTrap(this, CSnmp::kQuirnEngineType, &error, 1);
    return 1;
}

void CSorterDevice::SnmpReportStartingUp() {
    {
        std::lock_guard<std::mutex> lock(snmpStateMutex_);
        snmpPreviousState_ = snmpState_;
        snmpState_ = SnmpDeviceState(kDeviceStateStartingUp);
    }
    SnmpSendDeviceStateChangeTrap(0);
}

void CSorterDevice::TraceHistoricalData() {
    static const char* const kNames[] = {
        "Processed Docs", "Processed Cards",  "Processing Time LO", "Processing Time HI", "Paper Jams",
        "Card Jams",      "CIS Acquisitions", "Franked Docs",       "Franking Counter",   "Printed Documents",
        "Ink-jet Drops",  "Pocketed Docs",    "Returned Docs",      "First Passes",       "Second Passes",
        "Third Passes",   "JAM P1 FN0",       "JAM P1 RN0",         "JAM P1 FN1",         "JAM P1 RN1",
        "JAM P2 RN0",     "JAM P2 FN0",       "JAM P2 RN1",         "JAM P2 FN1",         "JAM P3 RN0",
        "JAM P3 RN1",     "JAM P1 CC",        "JAM P2 CC0",         "JAM P2 CC1"};
    LOG_LINE(numericSerial_, LOG_MESS, "-ROM DATA");
    std::vector<uint8_t> counters(kHistoricalBufferBytes, 0);
    if (!GetHistoricalData(0, counters.data(), kHistoricalBufferBytes)) return;
    std::string text = "-HISTORICAL DATA\n";
    char line[128];
    for (uint32_t word = 1; word <= 29; ++word) {
        std::snprintf(line, sizeof line, "%-20s %9u\n", kNames[word - 1], BlockWord(counters, word * 4));
        text += line;
    }
    std::snprintf(line, sizeof line, "%-20s %9u\n", "Skewed Docs", BlockWord(counters, 33 * 4));
    text += line;
    std::snprintf(line, sizeof line, "%-20s %9u\n%-20s %9u\n%-20s H%08x", "ROM index", BlockWord(counters, 509 * 4),
                  "Data index", BlockWord(counters, 510 * 4), "Checksum", BlockWord(counters, 511 * 4));
    text += line;
    LOG_LINE(numericSerial_, LOG_MESS, "%s", text.c_str());
}

bool CSorterDevice::IqaEngineLoaded() {
    if (recognition_.IsIqaReady()) return true;
    SetDeviceError(kDeviceErrorOcrEngine, __LINE__);
    LOG_LINE(numericSerial_, LOG_ERROR, "-IQA Engine Not Loaded");
    int32_t error = 0;
    if (snmp_) snmp_->SnmpSendSwErrorTrap(this, CSnmp::kQuirnEngineType, kSwTrapIqa, "IQA Engine Not Loaded", &error);
    return false;
}

int CSorterDevice::SetIQAParameter(uint32_t slot, uint32_t test, uint32_t kind, int32_t value) {
    return IqaEngineLoaded() ? recognition_.Iqa()->IQASetParameter(slot, test, kind, value) : 0;
}

int CSorterDevice::GetIQALastError(int32_t* code) {
    if (!code || !IqaEngineLoaded()) return 0;
    *code = static_cast<int32_t>(recognition_.Iqa()->LastError());
    return 1;
}

int CSorterDevice::GetIQALastErrorString(char* buffer, uint32_t size) {
    if (!buffer || !IqaEngineLoaded()) return 0;
    return recognition_.Iqa()->IQAGetErrorString(buffer, size);
}

int CSorterDevice::ReadIqaBlock(const char* operation, uint32_t documentId, uint32_t slot, uint32_t test, int32_t* out,
                                bool (IqaBlock::*read)(uint32_t, uint32_t, int32_t*) const) {
    if (!IqaEngineLoaded()) return 0;
    CDocumentTable::Hold hold(documents_);
    const DocumentRecord* record = hold.Find(documentId);
    if (!record) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-Feeding OVERLOAD %s ID %u", operation, documentId);
        SignalSoftwareOverload(kDeviceErrorSoftwareOverload, 0, 0);
        return 0;
    }
    if (!(record->iqa.*read)(slot, test, out)) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-Invalid parameters");
        SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    return 1;
}

int CSorterDevice::GetIQAResults(uint32_t documentId, uint32_t slot, uint32_t test, int32_t* results) {
    return ReadIqaBlock("GetIQAResults", documentId, slot, test, results, &IqaBlock::Result);
}

int CSorterDevice::GetIQAValues(uint32_t documentId, uint32_t slot, uint32_t test, int32_t* values) {
    return ReadIqaBlock("GetIQAValues", documentId, slot, test, values, &IqaBlock::Value);
}

int CSorterDevice::IQAProcessing(uint32_t documentId, int32_t* result) {
    LOG_LINE(numericSerial_, LOG_CALL, "-IQAProcessing(%u,0x%p)", documentId, static_cast<void*>(result));
    const uint64_t start = platform::GetClock().NowMs();
    *result = 0;
    {
        CDocumentTable::Hold hold(documents_);
        if (!hold.Find(documentId)) {
            LOG_LINE(numericSerial_, LOG_ERROR, "-OVERLOAD : IQAProcessing ID %u", documentId);
            SignalSoftwareOverload(kDeviceErrorSoftwareOverload, 0, 0);
            return 0;
        }
    }
    bool success = true;
    if (recognition_.IsIqaReady()) {
        for (uint32_t slot = 0; slot < IqaBlock::kSlots; ++slot) {
            if (!IQAIsImageEnabled(*recognition_.Iqa(), slot)) continue;
            *result = 1;
            // The images stay the record's until the event that this step precedes delivers them.
            ImageEntry image{}, second{};
            uint32_t secondSlot = slot;
            {
                CDocumentTable::Hold hold(documents_);
                const DocumentRecord* r = hold.Find(documentId);
                if (!r || r->iqa.slots[slot].analysed || !r->images[slot].buffer) continue;
                image = r->images[slot];
                if (slot < 2 && IQAIsTest16Active(*recognition_.Iqa(), slot, 1, 0, 0) && r->images[slot + 2].buffer) {
                    secondSlot = slot + 2;
                    second = r->images[secondSlot];
                } else if (slot >= 2 && IQAIsTest17Enabled(*recognition_.Iqa(), slot)) {
                    second = image;
                }
            }
            uint8_t block[kIqaResultBlockBytes];
            const bool checked =
                CheckImage(*recognition_.Iqa(), image.buffer, image.size, int(GetImageSpec(slot).Resolution),
                           second.buffer, second.size, int(GetImageSpec(secondSlot).Resolution), slot, block) == 1;
            success = success && checked;
            if (!checked) continue;
            CDocumentTable::Hold hold(documents_);
            if (DocumentRecord* r = hold.Find(documentId)) r->iqa.Store(slot, block);
        }
    }
    LOG_LINE(numericSerial_, LOG_MESS, "-IQAProcessing IQA (%.2f ms)",
             static_cast<double>(platform::GetClock().NowMs() - start));
    return success ? 1 : 0;
}
