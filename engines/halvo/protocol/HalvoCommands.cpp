// The Halvo vendor-request commands: one row per request in one table, the common exchange
// under the command mutex and each command's checks and data.
#include "halvo/protocol/HalvoCommands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/EventLogger.h"
#include "device/ErrorCodes.h"
#include "device/LogPointer.h"
#include "halvo/protocol/Requests.h"
#include "platform/clock.h"
#include "transport/UsbDeviceLinux.h"
#include "transport/VendorTransfer.h"

using namespace halvo;

namespace {

using Failure = CHalvoCommands::Failure;

constexpr uint32_t kMaxEepromRead = 128;
constexpr uint32_t kMaxEepromWrite = 32;
constexpr uint32_t kFirstWritableEeprom = 8;
constexpr uint32_t kAdOffsetBytes = 6;
constexpr uint32_t kPrinterStatusBytes = 4;
constexpr uint32_t kMaxLevel = 100;
constexpr uint32_t kFrankingSensorScale = 220;
constexpr uint32_t kFrankingParamScale = 660;
constexpr uint32_t kInkjetBlock = 512;
constexpr uint32_t kMaxInkjetBlocks = 254;
constexpr uint32_t kMaxInkjetBytes = 153600;
constexpr uint32_t kImageBlock = 8192;
constexpr uint32_t kMaxTestMode = 4;
constexpr uint32_t kCompressionSettingLimit = 3;
constexpr uint32_t kScanColourCodes = 4;
constexpr uint32_t kFirmwareTextBytes = 64;
constexpr DWORD kReloadPauseMs = 200;
// More than the firmware log or the motor history can hold: a larger count is not believed.
constexpr uint32_t kMaxServiceLogBytes = 4u << 20;
constexpr uint32_t kPromUnreadablePolls = 11;
constexpr int32_t kTrapInvalidParameters = 19;

struct RequestRow {
    uint8_t request;
    bool in;
    Failure failure;
};

}  // namespace

enum class CHalvoCommands::Row : uint8_t {
    FpgaCheck,
    FpgaProgramming,
    WriteEeprom,
    ReadEeprom,
    ReadStatus,
    ImageLeds,
    Photocells,
    AdGains,
    AdOffsets,
    AcquiredData,
    InkjetData,
    PrintHeadPulse,
    DeviceFeatures,
    AcquisitionDpi,
    DoubleFeedSetting,
    DoubleFeedResult,
    FpgaSerialWrite,
    FpgaSerialLength,
    FpgaSerialRead,
    RebootBoard,
    PrinterStatus,
    QvtWarming,
    QvtTemperature,
    QvtWarmingTarget,
    MagCardData,
    MagCardPolling,
    WritePhotocellDacs,
    DocumentLength,
    SorterError,
    ImageSize,
    FrankingSensorPwm,
    LogSize,
    BinarizationTest,
    BinarizationSettings,
    BinarizationParams,
    OperationsFlags,
    JamDetails,
    ReloadFlashParams,
    FlashResource,
    FlashLayoutBlock,
    DiagnosticOut,
    DiagnosticIn,
    CompressionSettings,
    ScanColour,
    Pause,
    PostAcquisition,
    EnableFeeder,
    FirmwareVersion,
    GrabMicr,
    FirmwareText,
    ReadPhotocellDacs,
    MotorTest,
    MotorStats,
    CisTest,
    MotorTestMode0,
    PrintHeadTest,
    JpegEncoderTest,
    MotorControlTable,
    FrankingParam1,
    MicrFifoSizes,
    Solenoid,
    LedToggle0,
    LedToggle1,
    LedToggle2,
    TestMode,
    MicrSize,
    ReadMotorControlTable,
    ReadHistorical,
    ResetHistorical,
    WriteManufacturing,
    ReadManufacturing,
    PromStatus,
    FlashRead,
    FlashWrite,
    FlashProgramWithBoot,
    FlashProgram,
    CisValues,
    MiniCisCalibration,
    ReadCompensationTables,
    WriteCompensationTables,
    JpegSizes,
    AdfCommand,
    AdfReply,
    Count
};

namespace {

constexpr bool kIn = true;
constexpr bool kOut = false;

// In the order of CHalvoCommands::Row.
constexpr RequestRow kRows[] = {
    {kFpgaCheck, kIn, Failure::Trap},
    {kFpgaProgramming, kOut, Failure::Trap},
    {kWriteEeprom, kOut, Failure::Trap},
    {kReadEeprom, kIn, Failure::Trap},
    {kReadStatus, kIn, Failure::Error},
    {kImageLeds, kOut, Failure::Trap},
    {kReadPhotocells, kIn, Failure::Error},
    {kAdGains, kOut, Failure::Trap},
    {kAdOffsets, kOut, Failure::Trap},
    {kAcquiredData, kOut, Failure::Trap},
    {kInkjetData, kOut, Failure::Trap},
    {kPrintHeadPulse, kOut, Failure::Error},
    {kDeviceFeatures, kOut, Failure::Trap},
    {kAcquisitionDpi, kOut, Failure::Trap},
    {kDoubleFeedSetting, kOut, Failure::Trap},
    {kDoubleFeedResult, kIn, Failure::Trap},
    {kFpgaSerialWrite, kOut, Failure::Trap},
    {kFpgaSerialLength, kIn, Failure::Trap},
    {kFpgaSerialRead, kIn, Failure::Trap},
    {kRebootBoard, kOut, Failure::Trap},
    {kPrinterStatus, kIn, Failure::Trap},
    {kQvtWarming, kOut, Failure::Trap},
    {kQvtTemperature, kIn, Failure::Trap},
    {kQvtWarmingTarget, kOut, Failure::Trap},
    {kMagCardData, kIn, Failure::Trap},
    {kMagCardPolling, kOut, Failure::Trap},
    {kWritePhotocellDacs, kOut, Failure::Error},
    {kDocumentLength, kIn, Failure::Error},
    {kSorterError, kIn, Failure::Error},
    {kImageSize, kIn, Failure::Trap},
    {kFrankingSensorPwm, kOut, Failure::Error},
    {kLogSize, kIn, Failure::Error},
    {kBinarizationTest, kOut, Failure::Error},
    {kBinarizationSettings, kOut, Failure::Error},
    {kBinarizationParams, kIn, Failure::Error},
    {kOperationsFlags, kOut, Failure::Error},
    {kJamDetails, kIn, Failure::Error},
    {kReloadFlashParams, kOut, Failure::Error},
    {kFlashResource, kIn, Failure::Error},
    // A scanner of the fixed flash table may not know the request: nothing to report.
    {kFlashLayoutBlock, kIn, Failure::None},
    {kDiagnostic, kOut, Failure::Log},
    {kDiagnostic, kIn, Failure::Log},
    {kCompressionSettings, kOut, Failure::Error},
    {kScanColour, kOut, Failure::Error},
    {kPause, kOut, Failure::Error},
    {kPostAcquisition, kOut, Failure::Error},
    {kEnableFeeder, kOut, Failure::Error},
    {kFirmwareVersion, kIn, Failure::Error},
    {kGrabMicr, kOut, Failure::Error},
    {kFirmwareText, kIn, Failure::None},
    {kReadPhotocellDacs, kIn, Failure::Error},
    {kMotorTestProfile, kOut, Failure::Error},
    {kMotorStats, kIn, Failure::Error},
    {kCisTest, kOut, Failure::Error},
    {kMotorTestProfileMode0, kOut, Failure::Error},
    {kPrintHeadTest, kOut, Failure::Error},
    {kJpegEncoderTest, kOut, Failure::Error},
    {kMotorControlTable, kOut, Failure::Error},
    {kFrankingParam1, kOut, Failure::Error},
    {kMicrFifoSizes, kIn, Failure::Error},
    {kSolenoid, kOut, Failure::Error},
    {kLedToggleFirst, kOut, Failure::Error},
    {kLedToggleFirst + 1, kOut, Failure::Error},
    {kLedToggleLast, kOut, Failure::Error},
    {kTestMode, kOut, Failure::Error},
    {kMicrSize, kIn, Failure::Trap},
    {kReadMotorControlTable, kIn, Failure::Error},
    {kReadHistorical, kOut, Failure::Error},
    {kWriteHistorical, kOut, Failure::Error},
    {kWriteManufacturing, kOut, Failure::Error},
    {kReadManufacturing, kOut, Failure::Error},
    {kPromStatus, kIn, Failure::Error},
    {kFlashRead, kOut, Failure::Trap},
    {kFlashWrite, kOut, Failure::Trap},
    {kFlashProgramWithBoot, kOut, Failure::Trap},
    {kFlashProgram, kOut, Failure::Trap},
    {kCisValues, kIn, Failure::Error},
    {kMiniCisCalibration, kOut, Failure::Error},
    {kReadCompensationTables, kOut, Failure::Error},
    {kWriteCompensationTables, kOut, Failure::Error},
    {kJpegSizes, kIn, Failure::Error},
    {kAdfCommand, kOut, Failure::Error},
    {kAdfReply, kIn, Failure::Error},
};
static_assert(std::size(kRows) == static_cast<size_t>(CHalvoCommands::Row::Count));

}  // namespace

using Row = CHalvoCommands::Row;

void CHalvoCommands::Report(Failure failure, const char* callText) {
    if (failure == Failure::None) return;
    owner_.SetDeviceError(kDeviceErrorUsbCommunication, __LINE__);
    if (failure == Failure::Trap) owner_.SendUsbDriverErrorTrap(2, callText, callText);
    if (failure == Failure::Log) LOG_LINE(owner_.LogSerial(), LOG_ERROR, "%s", callText);
}

bool CHalvoCommands::Send(Row row, uint16_t value, uint16_t index, void* data, uint32_t length, uint32_t* received) {
    const RequestRow& r = kRows[static_cast<size_t>(row)];
    return VendorTransfer(owner_.Transport(), owner_.LogSerial(), r.request, r.in, value, index, data, length,
                          received);
}

bool CHalvoCommands::Exchange(Row row, uint16_t value, uint16_t index, void* data, uint32_t length,
                              const char* callText, uint32_t* received) {
    bool ok;
    {
        std::lock_guard<platform::RecursiveMutex> command(owner_.CommandMutex());
        ok = Send(row, value, index, data, length, received);
    }
    if (!ok) Report(kRows[static_cast<size_t>(row)].failure, callText);
    return ok;
}

int CHalvoCommands::SendAdfCommand(uint8_t command, uint8_t parameter) {
    char text[48];
    std::snprintf(text, sizeof text, "SendAdfCommand(0x%02x,%u)", command, parameter);
    return Exchange(Row::AdfCommand, command, parameter, nullptr, 0, text) ? 1 : 0;
}

int CHalvoCommands::ReadAdfReply(uint8_t reply[3]) {
    if (!reply) return 0;
    return Exchange(Row::AdfReply, 0, 0, reply, 3, "ReadAdfReply") ? 1 : 0;
}

int CHalvoCommands::Refuse(int line) {
    owner_.SetDeviceError(kDeviceErrorWrongParameters, line);
    return 0;
}

int CHalvoCommands::Signal(Row row, uint16_t value, uint16_t index, const char* callText) {
    return Exchange(row, value, index, nullptr, 0, callText) ? 1 : 0;
}

int CHalvoCommands::FPGACheck(uint8_t* status) {
    if (!status) return 0;
    char text[48];
    std::snprintf(text, sizeof text, "FPGACheck(0x%08lx)", Hex(status));
    return Exchange(Row::FpgaCheck, owner_.CommandSettings().fpgaCheckWord, 0, status, 1, text) ? 1 : 0;
}

int CHalvoCommands::FPGASendProgramming(const void* data, uint32_t length) {
    if (!data || length == 0) return 0;
    char text[64];
    std::snprintf(text, sizeof text, "FPGASendProgramming(0x%08lx,%u)", Hex(data), length);
    return Exchange(Row::FpgaProgramming, 0, 0, const_cast<void*>(data), length, text) ? 1 : 0;
}

int CHalvoCommands::WriteE2Prom(uint32_t address, const void* data, uint32_t length) {
    if (address < kFirstWritableEeprom || address > 0xFFFF || !data || length == 0 || length > kMaxEepromWrite)
        return 0;
    char text[80];
    std::snprintf(text, sizeof text, "WriteE2Prom(0x%08x,0x%08lx,%u)", address, Hex(data), length);
    return Exchange(Row::WriteEeprom, static_cast<uint16_t>(address), 0, const_cast<void*>(data), length, text) ? 1 : 0;
}

int CHalvoCommands::ReadE2Prom(uint32_t address, void* buffer, uint32_t length) {
    if (!buffer || length == 0 || length > kMaxEepromRead || address > 0xFFFF) return 0;
    char text[80];
    std::snprintf(text, sizeof text, "ReadE2Prom(0x%08x,0x%08lx,%u)", address, Hex(buffer), length);
    return Exchange(Row::ReadEeprom, static_cast<uint16_t>(address), 0, buffer, length, text) ? 1 : 0;
}

int CHalvoCommands::ReadSorterStatus(uint32_t* word) {
    if (!word) return 0;
    // A word of the 3 bytes of the Halvo scanner or the 4 of a scanner built on its branch.
    const uint32_t length = std::clamp<uint32_t>(owner_.CommandSettings().statusBytes, kStatusBytes, sizeof *word);
    uint8_t bytes[sizeof *word] = {};
    if (!Exchange(Row::ReadStatus, 0, 0, bytes, length, "")) return 0;
    *word = static_cast<uint32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24);
    return 1;
}

int CHalvoCommands::SetImageLeds(const void* data, uint32_t length) {
    // A length without data would send from nowhere.
    if (!data && length > 0) return 0;
    char text[64];
    std::snprintf(text, sizeof text, "SetImageLeds(0x%08lx,%u)", Hex(data), length);
    return Exchange(Row::ImageLeds, 0, 0, const_cast<void*>(data), length, text) ? 1 : 0;
}

int CHalvoCommands::SetImageLeds2(const void* data, uint32_t length) {
    if (!data) return 0;
    char text[64];
    std::snprintf(text, sizeof text, "SetImageLeds2(0x%08lx,%u)", Hex(data), length);
    return Exchange(Row::ImageLeds, 0, 0, const_cast<void*>(data), length, text) ? 1 : 0;
}

int CHalvoCommands::GetPhotosStatus(uint16_t* status) {
    if (!status) return Refuse(__LINE__);
    // The Halvo scanner's byte or the word of a scanner built on its branch.
    const uint32_t length = std::clamp<uint32_t>(owner_.CommandSettings().photocellBytes, 1, sizeof *status);
    uint8_t bytes[sizeof *status] = {};
    if (!Exchange(Row::Photocells, 0, 0, bytes, length, "")) return 0;
    *status = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
    return 1;
}

int CHalvoCommands::SetADGains(const void* data, uint32_t length) {
    if (!data) return 0;
    char text[64];
    std::snprintf(text, sizeof text, "SetADGains(0x%08lx,%u)", Hex(data), length);
    return Exchange(Row::AdGains, 0, 0, const_cast<void*>(data), length, text) ? 1 : 0;
}

int CHalvoCommands::SetADOffsets(const void* data, uint32_t length) {
    if (!data || length != kAdOffsetBytes) return 0;
    char text[64];
    std::snprintf(text, sizeof text, "SetADOffsets(0x%08lx,%u)", Hex(data), length);
    return Exchange(Row::AdOffsets, 0, 0, const_cast<void*>(data), length, text) ? 1 : 0;
}

// The scanner sends whole blocks: 128 bytes of magnetic samples, 8192 of the motor history,
// and of an image the scanner's own block size (8192 on the Halvo scanner, one block more than
// the length asks for). What goes beyond the caller's buffer is read off the pipe and dropped.
int CHalvoCommands::ReadAcquiredData(uint32_t kind, uint32_t logArgument, void* buffer, uint32_t length,
                                     uint32_t* received, int selectorBit) {
    LOG_LINE(owner_.LogSerial(), LOG_CALL, "-ReadAcquiredData(%u,%u,0x%08lx,%u,0x%08lx)", kind, logArgument,
             Hex(buffer), length, Hex(received));
    if (length == 0 || length % kMicrBlockBytes != 0 || !buffer || (kind & 0x0F) > 3) return 0;
    if (received) *received = 0;
    const uint32_t type = kind & 0x0F;
    const HalvoCommandSettings image = owner_.CommandSettings();
    uint32_t blocks;
    uint32_t blockBytes = kImageBlock;
    uint16_t selector;
    uint32_t readSelector;
    switch (type) {
        case 0:
            blocks = length / kMicrBlockBytes;
            blockBytes = kMicrBlockBytes;
            selector = kMicrDataSelector;
            readSelector = 0;
            break;
        case 3:
            blocks = length / kImageBlock;
            selector = kMotorHistorySelector;
            readSelector = kMotorHistoryReadSelector;
            break;
        default:
            blockBytes = image.imageBlockBytes;
            if (blockBytes == 0) return 0;
            blocks = length / blockBytes + (image.imageSpareBlock ? 1 : 0);
            selector = static_cast<uint16_t>(type);
            readSelector = type;
            break;
    }
    if (blocks == 0 || blocks > 0xFFFF) return 0;
    if (selectorBit) selector |= image.moreDataBit;
    const uint32_t transfer = blocks * blockBytes;
    char text[112];
    std::snprintf(text, sizeof text, "ReadAcquiredData(%d,%u,0x%08lx,%u,0x%08lx)", static_cast<int>(kind & 0xFF),
                  logArgument, Hex(buffer), length, Hex(received));
    std::vector<uint8_t> spill(transfer > length ? transfer : 0);
    uint8_t* into = spill.empty() ? static_cast<uint8_t*>(buffer) : spill.data();
    DWORD got = 0;
    bool ok = Send(Row::AcquiredData, selector, static_cast<uint16_t>(blocks), nullptr, 0) &&
              owner_.Transport().ReadBulk(ReadEndpoint(readSelector), into, transfer, image.transferTimeoutMs, &got);
    if (!ok) {
        Report(Failure::Trap, text);
        return 0;
    }
    const uint32_t kept = std::min<uint32_t>(got, length);
    if (!spill.empty()) std::memcpy(buffer, spill.data(), kept);
    if (received) *received = kept;
    return 1;
}

int CHalvoCommands::SendInkjetData(int first, int second, const void* data, uint32_t length) {
    LOG_LINE(owner_.LogSerial(), LOG_CALL, "-SendInkjetData(%d,%d,0x%08lx,%d)", first, second, Hex(data),
             static_cast<int>(length));
    if (!data || length == 0 || length > kMaxInkjetBytes) return 0;
    const uint32_t blocks = std::min(length / kInkjetBlock, kMaxInkjetBlocks);
    uint8_t header[3] = {static_cast<uint8_t>(blocks), static_cast<uint8_t>(first), static_cast<uint8_t>(second)};
    char text[80];
    std::snprintf(text, sizeof text, "SendInkjetData(%d,%d,0x%08lx,%d)", first, second, Hex(data),
                  static_cast<int>(blocks * kInkjetBlock));
    return SendInkjetJob(header, sizeof header, data, blocks * kInkjetBlock, text);
}

int CHalvoCommands::SendInkjetJob(const uint8_t* header, uint32_t headerLength, const void* data, uint32_t length,
                                  const char* callText) {
    if (!header || headerLength == 0 || (length != 0 && !data)) return 0;
    bool ok;
    {
        std::lock_guard<platform::RecursiveMutex> command(owner_.CommandMutex());
        ok = Send(Row::InkjetData, 0, 0, const_cast<uint8_t*>(header), headerLength) &&
             (length == 0 || owner_.Transport().WriteBulk(WriteEndpoint(kBulkWriteSelector), data, length,
                                                          owner_.CommandSettings().transferTimeoutMs));
    }
    if (!ok) Report(Failure::Trap, callText);
    return ok ? 1 : 0;
}

void CHalvoCommands::SetPrintHeadPulse(int on) {
    uint8_t pulse = static_cast<uint8_t>(on);
    Exchange(Row::PrintHeadPulse, 0, 0, &pulse, 1, "");
}

int CHalvoCommands::SendDeviceFeatures() {
    const HalvoCommandSettings s = owner_.CommandSettings();
    uint8_t record[10] = {
        static_cast<uint8_t>(s.optionWords[0]),
        static_cast<uint8_t>(s.optionWords[1]),
        static_cast<uint8_t>(s.optionWords[2]),
        static_cast<uint8_t>(s.fpgaCheckWord),
        s.errPrinter,
        s.drivingModeFlags,
        s.micrSamplingTime,
        s.enableVld,
        static_cast<uint8_t>(s.dfdType == 1 ? s.ultrasonicOption : 0),
        static_cast<uint8_t>(s.tenthOptionWord / 10),
    };
    return Exchange(Row::DeviceFeatures, 0, 0, record, sizeof record, "SendDeviceFeatures()") ? 1 : 0;
}

int CHalvoCommands::SendHWAcquisitionDPI(uint32_t front1, uint32_t front2, uint32_t rear1, uint32_t rear2) {
    uint8_t values[4] = {static_cast<uint8_t>(front1), static_cast<uint8_t>(front2), static_cast<uint8_t>(rear1),
                         static_cast<uint8_t>(rear2)};
    for (uint8_t v : values)
        if (v != 100 && v != 200) return 0;
    char text[64];
    std::snprintf(text, sizeof text, "SendHWAcquisitionDPI(%d,%d,%d,%d)", static_cast<int>(front1),
                  static_cast<int>(front2), static_cast<int>(rear1), static_cast<int>(rear2));
    Exchange(Row::AcquisitionDpi, 0, 0, values, sizeof values, text);
    return 1;
}

uint8_t CHalvoCommands::AcquisitionResolutionCode(uint32_t dpi) {
    switch (dpi) {
        case 100: return 1;
        case 200: return 2;
        case 300: return 3;
        case 120: return 4;
        case 240: return 5;
        case 600: return 6;
        default: return 2;
    }
}

std::optional<bool> CHalvoCommands::ExchangeDpi(const uint32_t (&dpi)[4], uint16_t setting, bool highResolution) {
    for (uint32_t d : dpi)
        if (d != 100 && d != 120 && d != 200 && d != 240 && d != 300 && !(highResolution && d == 600)) {
            Refuse(__LINE__);
            return std::nullopt;
        }
    uint8_t values[4] = {AcquisitionResolutionCode(dpi[0]), 0, AcquisitionResolutionCode(dpi[2]), 0};
    char text[64];
    std::snprintf(text, sizeof text, "SendHWAcquisitionDPI2(%d,%d,%d,%d)", static_cast<int>(dpi[0]),
                  static_cast<int>(dpi[1]), static_cast<int>(dpi[2]), static_cast<int>(dpi[3]));
    return Exchange(Row::AcquisitionDpi, 0, setting, values, sizeof values, text);
}

int CHalvoCommands::SendHWAcquisitionDPI2(uint32_t front1, uint32_t front2, uint32_t rear1, uint32_t rear2) {
    return ExchangeDpi({front1, front2, rear1, rear2}, 0, false) ? 1 : 0;
}

int CHalvoCommands::SendSettingDpi(uint32_t front1, uint32_t front2, uint32_t rear1, uint32_t rear2, uint16_t setting) {
    return ExchangeDpi({front1, front2, rear1, rear2}, setting, true).value_or(false) ? 1 : 0;
}

int CHalvoCommands::DoubleFeedingDetection(int setting) {
    uint8_t byte = static_cast<uint8_t>(setting);
    char text[48];
    std::snprintf(text, sizeof text, "DoubleFeedingDetection(%d)", setting);
    return Exchange(Row::DoubleFeedSetting, 0, 0, &byte, 1, text) ? 1 : 0;
}

int CHalvoCommands::DoubleFeedingDetectionResult(uint8_t* result) {
    if (!result) return 0;
    uint8_t reply[4] = {};
    char text[64];
    std::snprintf(text, sizeof text, "DoubleFeedingDetectionResult(0x%08lx)", Hex(result));
    if (!Exchange(Row::DoubleFeedResult, 0, 0, reply, sizeof reply, text)) return 0;
    *result = reply[0];
    return 1;
}

int CHalvoCommands::GetUltrasoundDfdResult(void* buffer, uint32_t length) {
    const uint32_t n = length & 0xFF;
    if (!buffer || n == 0) return 0;
    char text[64];
    std::snprintf(text, sizeof text, "US DFD GetResult(0x%lx,%u)", Hex(buffer), length);
    return Exchange(Row::DoubleFeedResult, 0, 1, buffer, n, text) ? 1 : 0;
}

int CHalvoCommands::FPGARs232Write(const void* data, uint32_t length) {
    const uint32_t n = length & 0xFF;
    if (!data || n == 0) return 0;
    char text[64];
    std::snprintf(text, sizeof text, "FPGARs232Write(0x%08lx,%d)", Hex(data), static_cast<int>(length));
    return Exchange(Row::FpgaSerialWrite, 1, 0, const_cast<void*>(data), n, text) ? 1 : 0;
}

int CHalvoCommands::FPGARs232GetLen(uint8_t* waiting) {
    if (!waiting) return 0;
    char text[48];
    std::snprintf(text, sizeof text, "FPGARs232GetLen(0x%08lx)", Hex(waiting));
    return Exchange(Row::FpgaSerialLength, 1, 0, waiting, 1, text) ? 1 : 0;
}

int CHalvoCommands::FPGARs232Read(void* buffer, uint32_t length) {
    const uint32_t n = length & 0xFF;
    if (!buffer || n == 0) return 0;
    char text[64];
    std::snprintf(text, sizeof text, "FPGARs232Read(0x%08lx, %u)", Hex(buffer), length);
    return Exchange(Row::FpgaSerialRead, 1, 0, buffer, n, text) ? 1 : 0;
}

int CHalvoCommands::RebootBoard() { return Signal(Row::RebootBoard, 0, 0, "ResetBoard"); }

int CHalvoCommands::ReadPrinterStatus(void* buffer, uint32_t length) {
    if (!buffer || length != kPrinterStatusBytes) return 0;
    char text[64];
    std::snprintf(text, sizeof text, "ReadPrinterStatus(0x%08lx,%u)", Hex(buffer), length);
    return Exchange(Row::PrinterStatus, 0, 0, buffer, length, text) ? 1 : 0;
}

int CHalvoCommands::EnableQvtWarming(uint32_t enable) {
    uint8_t zero = 0;
    return Exchange(Row::QvtWarming, static_cast<uint16_t>(enable), 0, &zero, 1, "EnableQvtWarming") ? 1 : 0;
}

int CHalvoCommands::ReadQvtTemperature(void* out, uint32_t length) {
    if (!out || length != 4) return 0;
    std::memset(out, 0, length);
    char text[64];
    std::snprintf(text, sizeof text, "ReadQvtTemperature(0x%08lx,%u)", Hex(out), length);
    return Exchange(Row::QvtTemperature, 0, 0, out, length, text) ? 1 : 0;
}

int CHalvoCommands::SetQvtWarmingTargetTemperature(uint32_t target) {
    uint8_t byte = static_cast<uint8_t>(target);
    char text[64];
    std::snprintf(text, sizeof text, "SetQvtWarmingTargetTemperature(%u)", target);
    return Exchange(Row::QvtWarmingTarget, 0, 0, &byte, 1, text) ? 1 : 0;
}

int CHalvoCommands::GetMagCardData(void* buffer, uint32_t length) {
    const uint32_t n = length & 0xFFFF;
    if (!buffer || n == 0) return 0;
    char text[64];
    std::snprintf(text, sizeof text, "GetMagCardData(0x%08lx, %u)", Hex(buffer), length);
    return Exchange(Row::MagCardData, 0, 0, buffer, n, text) ? 1 : 0;
}

int CHalvoCommands::EnableMagcardPolling(int on) {
    uint8_t byte = on ? 1 : 0;
    char text[48];
    std::snprintf(text, sizeof text, "EnableMagcardPolling(%d)", on);
    return Exchange(Row::MagCardPolling, 0, 0, &byte, 1, text) ? 1 : 0;
}

uint32_t CHalvoCommands::PhotocellDacs() const {
    return std::min(owner_.CommandSettings().photocellDacs, kMaxPhotocellDacs);
}

int CHalvoCommands::ReadPhotocellDacs(uint8_t* levels, uint32_t length) {
    const uint32_t dacs = PhotocellDacs();
    if (!levels || length < dacs) return Refuse(__LINE__);
    return Exchange(Row::ReadPhotocellDacs, 0, 0, levels, dacs, "") ? 1 : 0;
}

int CHalvoCommands::GetPhotocellByte(uint32_t photocell, uint8_t* level) {
    if (photocell >= PhotocellDacs() || !level) return Refuse(__LINE__);
    uint8_t levels[kMaxPhotocellDacs];
    if (!ReadPhotocellDacs(levels, sizeof levels)) return 0;
    *level = levels[photocell];
    return 1;
}

int CHalvoCommands::SetPhotocellDac(uint32_t photocell, uint32_t level) {
    const uint32_t dacs = PhotocellDacs();
    if (photocell >= dacs) return Refuse(__LINE__);
    uint8_t levels[kMaxPhotocellDacs];
    bool ok;
    {
        // The levels are read and written back in one hold.
        std::lock_guard<platform::RecursiveMutex> command(owner_.CommandMutex());
        ok = Send(Row::ReadPhotocellDacs, 0, 0, levels, dacs);
        levels[photocell] = static_cast<uint8_t>(level);
        ok = ok && Send(Row::WritePhotocellDacs, 0, 0, levels, dacs);
    }
    if (!ok) Report(Failure::Error, "");
    return ok ? 1 : 0;
}

int CHalvoCommands::ReadDocumentLength(uint32_t* length) {
    if (!length) return 0;
    return Exchange(Row::DocumentLength, 0, 0, length, 4, "") ? 1 : 0;
}

int CHalvoCommands::ReadSorterError(uint32_t words[4]) {
    if (!words) return 0;
    return Exchange(Row::SorterError, 0, 0, words, 16, "") ? 1 : 0;
}

int CHalvoCommands::ReadImageSize(uint16_t selector, uint8_t reply[8]) {
    if (!reply) return 0;
    char text[64];
    std::snprintf(text, sizeof text, "ReadImageSize(%u,0x%08lx,%u)", selector, Hex(reply), 8u);
    return Exchange(Row::ImageSize, selector, 0, reply, 8, text) ? 1 : 0;
}

int CHalvoCommands::ReadJpegSizes(uint16_t value, uint8_t reply[8]) {
    if (!reply) return 0;
    return Exchange(Row::JpegSizes, value, 0, reply, 8, "") ? 1 : 0;
}

int CHalvoCommands::SendFrankingSensorPWM(uint32_t level) {
    LOG_LINE(owner_.LogSerial(), LOG_CALL, "-SendFrankingSensorPWM(%u)", level);
    const uint32_t taken = level & 0xFFFF;
    if (taken > kMaxLevel) return Refuse(__LINE__);
    return Signal(Row::FrankingSensorPwm, static_cast<uint16_t>(taken * kFrankingSensorScale / 100));
}

int CHalvoCommands::SendFrankingParam1(uint32_t level) {
    const uint32_t taken = level & 0xFFFF;
    if (taken > kMaxLevel) return Refuse(__LINE__);
    return Signal(Row::FrankingParam1, static_cast<uint16_t>(taken * kFrankingParamScale / 100));
}

int CHalvoCommands::ReadServiceLog(std::vector<uint8_t>* log) {
    if (!log) return 0;
    log->clear();
    uint32_t size = 0;
    bool ok;
    {
        std::lock_guard<platform::RecursiveMutex> command(owner_.CommandMutex());
        ok = Send(Row::LogSize, 0, 0, &size, 4);
        if (ok && size > kMaxServiceLogBytes) {
            LOG_LINE(owner_.LogSerial(), LOG_ERROR, "-Request %u: %u bytes announced, at most %u", kLogSize, size,
                     kMaxServiceLogBytes);
            ok = false;
        }
        if (ok && size > 0) {
            log->resize(size);
            DWORD got = 0;
            ok = owner_.Transport().ReadBulk(ReadEndpoint(kServiceReadSelector), log->data(), size,
                                             owner_.CommandSettings().transferTimeoutMs, &got);
            log->resize(ok ? std::min<uint32_t>(got, size) : 0);
        }
    }
    if (!ok) Report(Failure::Error, "");
    return ok ? 1 : 0;
}

int CHalvoCommands::BinarizationTest() { return Signal(Row::BinarizationTest); }

int CHalvoCommands::BinarizationTest(const uint16_t* settings) {
    if (!settings) return Refuse(__LINE__);
    return Signal(Row::BinarizationSettings, *settings);
}

int CHalvoCommands::BinarizationReadParams(void* buffer, uint32_t length) {
    if (!buffer || length < 2) return Refuse(__LINE__);
    return Exchange(Row::BinarizationParams, 0, 0, buffer, 2, "") ? 1 : 0;
}

int CHalvoCommands::SendOperationsFlags(const uint32_t* switches, uint32_t first, uint32_t second, uint32_t third) {
    const bool noPowerSaving = owner_.CommandSettings().disablePowerSaving;
    if (noPowerSaving) third = 0;
    LOG_LINE(owner_.LogSerial(), LOG_CALL, "-SendOperationsFlags(%p,%u,%u,%u)", static_cast<const void*>(switches),
             first, second, third);
    uint16_t flags = kFlagsNoDocumentSwitches;
    if (switches) {
        flags = 0;
        constexpr uint16_t kSwitchBits[4] = {0x01, 0x02, 0x04, 0x10};
        for (int i = 0; i < 4; ++i)
            if (switches[i] == 0) flags |= kSwitchBits[i];
    }
    flags |= OperationsCallerFlags(first, second, third);
    return Signal(Row::OperationsFlags, flags);
}

int CHalvoCommands::SendOperationsFlagsWord(uint16_t flags, uint16_t docTypeCode) {
    LOG_LINE(owner_.LogSerial(), LOG_CALL, "-SendOperationsFlags(0x%04X,%u)", flags, docTypeCode);
    return Signal(Row::OperationsFlags, flags, docTypeCode);
}

int CHalvoCommands::ReadJamDetails(uint8_t details[4]) {
    if (!details) return 0;
    return Exchange(Row::JamDetails, 0, 0, details, 4, "") ? 1 : 0;
}

int CHalvoCommands::SendReloadFlashParams() { return SendReloadFlashParams(0, 0); }

int CHalvoCommands::SendReloadFlashParams(uint16_t value, uint16_t index) {
    std::lock_guard<platform::RecursiveMutex> command(owner_.CommandMutex());
    Sleep(kReloadPauseMs);
    return ReloadFlashParamsRequest(value, index);
}

int CHalvoCommands::ReloadFlashParamsRequest(uint16_t value, uint16_t index) {
    return Signal(Row::ReloadFlashParams, value, index);
}

int CHalvoCommands::ReadFlashResource(uint16_t resource, uint8_t reply[12]) {
    if (!reply) return Refuse(__LINE__);
    return Exchange(Row::FlashResource, resource, 0, reply, kFlashResourceBytes, "") ? 1 : 0;
}

int CHalvoCommands::ReadFlashLayoutBlock(uint8_t block[128]) {
    if (!block) return Refuse(__LINE__);
    return Exchange(Row::FlashLayoutBlock, 0, 0, block, kFlashLayoutBlockBytes, "") ? 1 : 0;
}

int CHalvoCommands::GenericDiagCmd(uint16_t value, uint16_t index, uint8_t* block) {
    if (!block) return Refuse(__LINE__);
    char text[64];
    std::snprintf(text, sizeof text, "-GenericDiagCmd(0x%04x,%u) failed", value, index);
    const Row row = value == kDiagnosticRead ? Row::DiagnosticIn : Row::DiagnosticOut;
    return Exchange(row, value, index, block, kDiagnosticBlockBytes, text) ? 1 : 0;
}

int CHalvoCommands::SendCompressionSettings(uint32_t front, uint32_t rear) {
    LOG_LINE(owner_.LogSerial(), LOG_CALL, "-SendCompressionSettings(%u,%u)", front, rear);
    if (front >= kCompressionSettingLimit || rear >= kCompressionSettingLimit) {
        LOG_LINE(owner_.LogSerial(), LOG_ERROR, "-SendCompressionSettings failed");
        return Refuse(__LINE__);
    }
    uint8_t record[4] = {static_cast<uint8_t>(front), 0, static_cast<uint8_t>(rear), 0};
    Exchange(Row::CompressionSettings, 0, 0, record, sizeof record, "");
    return 1;
}

uint8_t CHalvoCommands::GetScanColourCode(uint32_t colourMode) { return colourMode == 6 ? 0 : colourMode == 7 ? 1 : 2; }

std::optional<bool> CHalvoCommands::ExchangeScanColour(uint32_t frontMode, uint32_t rearMode, uint16_t setting) {
    const uint8_t front = GetScanColourCode(frontMode);
    const uint8_t rear = GetScanColourCode(rearMode);
    if (front >= kScanColourCodes || rear >= kScanColourCodes) {
        LOG_LINE(owner_.LogSerial(), LOG_ERROR, "-SendScanColour failed");
        Refuse(__LINE__);
        return std::nullopt;
    }
    LOG_LINE(owner_.LogSerial(), LOG_CALL, "-SendScanColour(%u,%u)", frontMode, rearMode);
    uint8_t record[4] = {front, 0, rear, 0};
    return Exchange(Row::ScanColour, 0, setting, record, sizeof record, "");
}

int CHalvoCommands::SendScanColour(uint32_t frontMode, uint32_t rearMode) {
    return ExchangeScanColour(frontMode, rearMode, 0) ? 1 : 0;
}

int CHalvoCommands::SendSettingScanColour(uint32_t frontMode, uint32_t rearMode, uint16_t setting) {
    return ExchangeScanColour(frontMode, rearMode, setting).value_or(false) ? 1 : 0;
}

int CHalvoCommands::SendPause(uint32_t pause, const PauseSettings* settings) {
    LOG_LINE(owner_.LogSerial(), LOG_CALL, "-SendPause(%u;%p)", pause, static_cast<const void*>(settings));
    uint8_t record[6] = {static_cast<uint8_t>(pause)};
    uint32_t length = 1;
    if (settings) {
        for (int i = 0; i < 3; ++i)
            if (settings->switches[i]) record[1] |= static_cast<uint8_t>(1u << i);
        for (int at : {2, 4}) {
            record[at] = static_cast<uint8_t>(settings->value);
            record[at + 1] = static_cast<uint8_t>(settings->value >> 8);
        }
        length = sizeof record;
    }
    return Exchange(Row::Pause, 0, 0, record, length, "") ? 1 : 0;
}

int CHalvoCommands::SendPostAcquisitionCommand(uint32_t code, uint8_t value1, uint8_t value2) {
    if (code > owner_.CommandSettings().maxPostAcquisitionCode) return Refuse(__LINE__);
    uint8_t record[3] = {static_cast<uint8_t>(code), value1, value2};
    return Exchange(Row::PostAcquisition, 0, 0, record, sizeof record, "") ? 1 : 0;
}

int CHalvoCommands::EnableFeeder(int enable) { return EnableFeeder(enable, 0); }

int CHalvoCommands::EnableFeeder(int enable, uint16_t feeder) {
    return Signal(Row::EnableFeeder, enable ? 0 : 1, feeder);
}

int CHalvoCommands::ReadFwVersion(uint32_t* version, char* text) {
    if (!version || !text) return 0;
    text[0] = '\0';
    char description[kFirmwareTextBytes + 1] = {};
    bool ok;
    {
        std::lock_guard<platform::RecursiveMutex> command(owner_.CommandMutex());
        ok = Send(Row::FirmwareVersion, 0, 0, version, 4);
        // The description is empty when it cannot be read.
        if (ok && Send(Row::FirmwareText, 0, 0, description, kFirmwareTextBytes))
            std::memcpy(text, description, sizeof description);
    }
    if (!ok) Report(Failure::Error, "");
    return ok ? 1 : 0;
}

int CHalvoCommands::GrabMicr(uint16_t value, uint16_t index) { return Signal(Row::GrabMicr, value, index); }

int CHalvoCommands::TestMotor(uint32_t mode, uint16_t pwm, uint16_t motor, const uint8_t profile[16]) {
    if (!profile) return Refuse(__LINE__);
    return Exchange(mode ? Row::MotorTest : Row::MotorTestMode0, pwm, motor, const_cast<uint8_t*>(profile), 16, "") ? 1
                                                                                                                    : 0;
}

int CHalvoCommands::GetMotorStats(uint8_t stats[22]) {
    if (!stats) return Refuse(__LINE__);
    return Exchange(Row::MotorStats, 0, 0, stats, 22, "") ? 1 : 0;
}

int CHalvoCommands::CisTest(const uint8_t parameters[16]) { return CisTest(parameters, 16); }

int CHalvoCommands::CisTest(const uint8_t* parameters, uint32_t length) {
    if (!parameters || length == 0 || length > 0xFF) return Refuse(__LINE__);
    return Exchange(Row::CisTest, 0, 0, const_cast<uint8_t*>(parameters), length, "") ? 1 : 0;
}

int CHalvoCommands::TestPrintHead() { return Signal(Row::PrintHeadTest); }

int CHalvoCommands::TestJpegEncode() { return Signal(Row::JpegEncoderTest); }

int CHalvoCommands::SendMotorControlParams(uint32_t table, int storeInFlash, const uint8_t data[64]) {
    if (table > kAdfMotorTable || !data) return Refuse(__LINE__);
    return Exchange(Row::MotorControlTable, storeInFlash == 1 ? 1 : 0, static_cast<uint16_t>(table),
                    const_cast<uint8_t*>(data), kMotorTableBytes, "")
               ? 1
               : 0;
}

int CHalvoCommands::ReadMotorControlParams(uint32_t table, uint8_t data[64]) {
    if (table > kAdfMotorTable || !data) return 0;
    return Exchange(Row::ReadMotorControlTable, static_cast<uint16_t>(table), 0, data, kMotorTableBytes, "") ? 1 : 0;
}

int CHalvoCommands::GetMICRFifoSizes(uint32_t sizes[8]) {
    if (!sizes) return Refuse(__LINE__);
    uint16_t reply[8] = {};
    if (!Exchange(Row::MicrFifoSizes, 0, 0, reply, sizeof reply, "")) return 0;
    std::copy(std::begin(reply), std::end(reply), sizes);
    return 1;
}

int CHalvoCommands::SolenoidCommand() { return Signal(Row::Solenoid); }

int CHalvoCommands::LedToggle(uint32_t request) {
    const uint8_t taken = static_cast<uint8_t>(request);
    LOG_LINE(owner_.LogSerial(), LOG_CALL, "-LedToggle(%u)", taken);
    if (static_cast<uint8_t>(taken + 10) > 2) {
        LOG_LINE(owner_.LogSerial(), LOG_ERROR, "-LedToggle: invalid parameter (%u)", taken);
        return Refuse(__LINE__);
    }
    return Signal(static_cast<Row>(static_cast<uint32_t>(Row::LedToggle0) + (taken - kLedToggleFirst)));
}

int CHalvoCommands::SendTestMode(uint32_t mode, const void* data, uint32_t length) {
    if (mode > kMaxTestMode) {
        LOG_LINE(owner_.LogSerial(), LOG_ERROR, "-SendTestMode: invalid parameter");
        return Refuse(__LINE__);
    }
    if (!data && length > 0) return Refuse(__LINE__);
    return Exchange(Row::TestMode, static_cast<uint16_t>(mode), 0, const_cast<void*>(data), length, "") ? 1 : 0;
}

int CHalvoCommands::ReadMicrSize(uint32_t* bytes) {
    LOG_LINE(owner_.LogSerial(), LOG_CALL, "-ReadMicrSize(0x%08lx)", Hex(bytes));
    if (!bytes) {
        char text[64];
        std::snprintf(text, sizeof text, "ReadMicrSize(0x%08lx) invalid parameters", Hex(bytes));
        owner_.SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        owner_.SendDeviceErrorTrap(kTrapInvalidParameters, text);
        return 0;
    }
    *bytes = 0;
    uint32_t count = 0;
    char text[48];
    std::snprintf(text, sizeof text, "ReadMicrSize(0x%08lx)", Hex(bytes));
    if (!Exchange(Row::MicrSize, 0, 0, &count, 4, text)) return 0;
    *bytes = count * 2;
    LOG_LINE(owner_.LogSerial(), LOG_MESS, "-MICR Size %u", *bytes);
    return 1;
}

int CHalvoCommands::ReadMicrWaveform(uint32_t value, void* buffer, uint32_t capacity, uint32_t* received) {
    LOG_LINE(owner_.LogSerial(), LOG_CALL, "-ReadMicrWaveform(%u,0x%08lx,%u,0x%08lx)", value, Hex(buffer), capacity,
             Hex(received));
    if (!received) return 0;
    *received = 0;
    std::lock_guard<platform::RecursiveMutex> command(owner_.CommandMutex());
    if (ReadAcquiredData(0, value, buffer, capacity, received, 0)) return 1;
    LOG_LINE(owner_.LogSerial(), LOG_ERROR, "-ReadMicrWaveform failed");
    return 0;
}

bool CHalvoCommands::ReadBlock(Row row, uint8_t* block, uint32_t length, uint16_t value) {
    DWORD got = 0;
    return Send(row, value, 0, nullptr, 0) &&
           owner_.Transport().ReadBulk(ReadEndpoint(kBlockReadSelector), block, length,
                                       owner_.CommandSettings().transferTimeoutMs, &got) &&
           got == length;
}

int CHalvoCommands::ReadHistoricalBlock(uint8_t block[2112]) {
    if (!block) return Refuse(__LINE__);
    bool ok;
    {
        std::lock_guard<platform::RecursiveMutex> command(owner_.CommandMutex());
        ok = ReadBlock(Row::ReadHistorical, block, kHistoricalBlockBytes);
    }
    if (!ok) Report(Failure::Error, "");
    return ok ? 1 : 0;
}

int CHalvoCommands::ResetHistoricalGroup(uint32_t group) {
    if (group >= kHistoricalGroups) return Refuse(__LINE__);
    return Signal(Row::ResetHistorical, static_cast<uint16_t>(group));
}

int CHalvoCommands::ReadManufacturingBlock(uint8_t block[528]) {
    if (!block) return Refuse(__LINE__);
    bool ok;
    {
        std::lock_guard<platform::RecursiveMutex> command(owner_.CommandMutex());
        ok = ReadBlock(Row::ReadManufacturing, block, kManufacturingBlockBytes);
    }
    if (!ok) Report(Failure::Error, "");
    return ok ? 1 : 0;
}

int CHalvoCommands::FlashWaitForStatus(uint8_t status, DWORD pollMs) {
    bool ok;
    {
        std::lock_guard<platform::RecursiveMutex> command(owner_.CommandMutex());
        ok = WaitForPromStatus(status, pollMs);
    }
    if (!ok) Report(Failure::Error, "");
    return ok ? 1 : 0;
}

bool CHalvoCommands::WaitForPromStatus(uint8_t status, DWORD pollMs) {
    const uint32_t tag = owner_.LogSerial();
    LOG_LINE(tag, LOG_CALL, "-FlashWaitForStatus(%u)", status);
    uint32_t unreadable = 0;
    // A scanner that never reaches the status is given up after the time of kPromPolls polls
    // of the branch's interval.
    const uint32_t polls = std::max<uint32_t>(1, kPromPolls * kBranchPromPollMs / std::max<DWORD>(pollMs, 1));
    for (uint32_t poll = 0; poll < polls; ++poll) {
        Sleep(pollMs);
        uint8_t prom = 0;
        if (!Send(Row::PromStatus, 0, 0, &prom, 1)) {
            if (++unreadable < kPromUnreadablePolls) continue;
            LOG_LINE(tag, LOG_ERROR, "-FlashReadUpdateStatus failed to get prom status");
            return false;
        }
        unreadable = 0;
        if (prom == status) {
            LOG_LINE(tag, LOG_MESS, "-FlashWaitForStatus successful (%u)", status);
            return true;
        }
        LOG_LINE(tag, LOG_ERROR, "-FlashWaitForStatus wrong status (%u)", prom);
    }
    LOG_LINE(tag, LOG_ERROR, "-FlashWaitForStatus(%u) given up after %u polls", status, polls);
    return false;
}

int CHalvoCommands::WriteManufacturingBlock(const uint8_t block[528]) {
    if (!block) return Refuse(__LINE__);
    bool ok;
    {
        std::lock_guard<platform::RecursiveMutex> command(owner_.CommandMutex());
        ok = Send(Row::WriteManufacturing, 0, 0, nullptr, 0) &&
             owner_.Transport().WriteBulk(WriteEndpoint(kBulkWriteSelector), block, kManufacturingBlockBytes,
                                          owner_.CommandSettings().transferTimeoutMs) &&
             WaitForPromStatus(0);
    }
    if (!ok) Report(Failure::Error, "");
    return ok ? 1 : 0;
}

int CHalvoCommands::SendFlashCommand(uint32_t command, uint32_t value, uint32_t extra) {
    Row row;
    switch (command) {
        case kFlashRead: row = Row::FlashRead; break;
        case kFlashWrite: row = Row::FlashWrite; break;
        case kFlashProgramWithBoot: row = Row::FlashProgramWithBoot; break;
        case kFlashProgram: row = Row::FlashProgram; break;
        default: return 0;
    }
    char text[64];
    std::snprintf(text, sizeof text, "FPGASendFlashCommand(%u,%u,%u)", command & 0xFFFF, value & 0xFFFF,
                  extra & 0xFFFF);
    return Signal(row, static_cast<uint16_t>(value), 0, text);
}

int CHalvoCommands::ReadFlashImage(uint8_t* buffer, uint32_t size, uint16_t pages, uint16_t firstPage) {
    if (!buffer) return 0;
    std::lock_guard<platform::RecursiveMutex> command(owner_.CommandMutex());
    char text[64];
    std::snprintf(text, sizeof text, "FPGASendFlashCommand(%u,%u,%u)", unsigned{kFlashRead}, unsigned{firstPage},
                  unsigned{pages});
    if (!Signal(Row::FlashRead, pages, firstPage, text)) {
        LOG_LINE(owner_.LogSerial(), LOG_ERROR, "FPGAReadFlash failed: FPGASendFlashCommand failed");
        return 0;
    }
    std::memset(buffer, 0, size);
    DWORD got = 0;
    if (owner_.Transport().ReadBulk(ReadEndpoint(kBlockReadSelector), buffer, size,
                                    owner_.CommandSettings().transferTimeoutMs, &got) &&
        got == size)
        return 1;
    owner_.SetDeviceError(kDeviceErrorUsbCommunication, __LINE__);
    LOG_LINE(owner_.LogSerial(), LOG_ERROR, "FPGAReadFlash failed: readBulk returned %ld", 0L);
    return 0;
}

int CHalvoCommands::SendFlashData(const uint8_t* data, uint32_t size, uint16_t pages, uint32_t sent) {
    if (!data || size == 0 || sent == 0) return 0;
    // The scanner takes whole pages (or its whole flash): what lies past the caller's bytes is
    // sent as zeros from a copy.
    std::vector<uint8_t> padded(sent, 0);
    std::memcpy(padded.data(), data, std::min(size, sent));
    bool ok;
    {
        std::lock_guard<platform::RecursiveMutex> command(owner_.CommandMutex());
        ok = Send(Row::FlashWrite, 0, pages, nullptr, 0) &&
             owner_.Transport().WriteBulk(WriteEndpoint(kBulkWriteSelector), padded.data(), sent,
                                          owner_.CommandSettings().transferTimeoutMs);
    }
    if (!ok) Report(Failure::Error, "");
    return ok ? 1 : 0;
}

int CHalvoCommands::ReadPromStatus(uint8_t* status) {
    if (!status) {
        owner_.SetDeviceError(kDeviceErrorUsbCommunication, __LINE__);
        return 0;
    }
    return Exchange(Row::PromStatus, 0, 0, status, 1, "") ? 1 : 0;
}

int CHalvoCommands::ReadCisValues(uint8_t* record, uint32_t length, uint16_t mode) {
    if (!record || (length != 18 && length != 22)) return Refuse(__LINE__);
    return Exchange(Row::CisValues, 0, mode, record, length, "") ? 1 : 0;
}

int CHalvoCommands::StartMiniCisCalibration(uint16_t mode, uint16_t target) {
    return Signal(Row::MiniCisCalibration, mode, target);
}

int CHalvoCommands::ReadCompensationTables(uint8_t* tables, uint32_t length) {
    if (!tables || length == 0) return Refuse(__LINE__);
    bool ok;
    {
        std::lock_guard<platform::RecursiveMutex> command(owner_.CommandMutex());
        ok = ReadBlock(Row::ReadCompensationTables, tables, length);
    }
    if (!ok) Report(Failure::Error, "");
    return ok ? 1 : 0;
}

int CHalvoCommands::WriteCompensationTables(uint16_t value, const uint8_t* tables, uint32_t length) {
    return WriteCompensationSet(value, 0, tables, length);
}

int CHalvoCommands::WriteCompensationSet(uint16_t value, uint16_t setting, const uint8_t* set, uint32_t length,
                                         bool programmed) {
    if (length != 0 && !set) return Refuse(__LINE__);
    bool ok;
    {
        std::lock_guard<platform::RecursiveMutex> command(owner_.CommandMutex());
        ok = Send(Row::WriteCompensationTables, value, setting, nullptr, 0) &&
             (length == 0 || owner_.Transport().WriteBulk(WriteEndpoint(kBulkWriteSelector), set, length,
                                                          owner_.CommandSettings().transferTimeoutMs)) &&
             (!programmed || WaitForPromStatus(0));
    }
    if (!ok) Report(Failure::Error, "");
    return ok ? 1 : 0;
}

int CHalvoCommands::ReadStoredCompensationSet(uint16_t value, uint8_t* set, uint32_t length) {
    if (!set || length == 0) return Refuse(__LINE__);
    bool ok;
    {
        std::lock_guard<platform::RecursiveMutex> command(owner_.CommandMutex());
        ok = ReadBlock(Row::ReadCompensationTables, set, length, value);
    }
    if (!ok) Report(Failure::Error, "");
    return ok ? 1 : 0;
}
