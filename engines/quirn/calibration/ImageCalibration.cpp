// The automatic offset calibration, the compensation tables, the gamma table and the
// flash-parameter override.
#include "quirn/calibration/ImageCalibration.h"

#include <cstring>
#include <vector>

#include "calibration/CompensationDumps.h"
#include "calibration/LightSearch.h"
#include "compression/DebugDumps.h"
#include "imaging/Dib.h"

#include "common/EventLogger.h"
#include "device/ErrorCodes.h"
#include "device/LogPointer.h"
#include "platform/clock.h"
#include "quirn/protocol/CommandRecords.h"
#include "quirn/protocol/FlashBlocks.h"
#include "quirn/protocol/Requests.h"
#include "settings/RegistryParams.h"
#include "transport/MutexHold.h"
#include "transport/UsbDeviceLinux.h"

namespace {

constexpr uint32_t kAfeBlockBytes = 6;
constexpr DWORD kCaptureMs = 10;
// A dark capture larger than this is not the short capture the calibration asked for.
constexpr uint32_t kMaxDarkImageBytes = 8u << 20;
constexpr DWORD kTransferTimeoutMs = 2000;
constexpr uint32_t kGammaTableBytes = 512;
constexpr uint32_t kGammaReadKind = 3;
constexpr uint32_t kCompensationValue = 5;
constexpr uint8_t kReadBack = 0x80;
constexpr DWORD kLitCaptureMs = 20;
// The Quirn scanner's compensation dumps are named "Qn<serial>-...".
constexpr const char* kDumpPrefix = "Qn";
// The EEPROM's compensation tables of older boards: front black, front white, rear black, rear
// white, read a few bytes at a time.
constexpr uint32_t kEepromTables[2][2] = {{4132, 4996}, {5860, 6724}};
constexpr uint32_t kEepromReadBytes = 8;
constexpr int32_t kTrapImageError = 10;
constexpr uint32_t kCisErrorValue = 8;

}  // namespace

CImageCalibration::CImageCalibration(ScannerCommands& commands, ICalibrationDevice& device,
                                     const RegistryParams* params)
    : commands_(commands), device_(device), params_(params) {}

int CImageCalibration::CheckAutoCalibration() {
    if (!params_ || !params_->AutoCalibEnable.load()) return 0;
    const uint64_t now = platform::NowMs();
    const uint64_t last = lastRun_.load();
    // lastRun_ keeps the millisecond plus one, so that a run at time 0 counts.
    if (last != 0 && now + 1 - last <= params_->AutoCalibFrequencyMs.load()) return 0;
    lastRun_ = now + 1;
    return RunOffsetCalibration();
}

int CImageCalibration::RunOffsetCalibration() {
    const uint32_t serial = commands_.LogSerial();
    uint32_t front = 0, rear = 0;
    device_.CurrentResolutions(&front, &rear);
    running_ = true;
    int all = 1;
    for (uint32_t i = 0; i < 2; ++i) {
        const uint32_t dpi = kCalibrationResolutions[i];
        if (i == 1 && dpi == kCalibrationResolutions[0]) break;
        int32_t offsets[3] = {};
        const uint64_t start = platform::NowMs();
        const int result = OffsetCalibration(offsets, true, true, dpi);
        LOG_LINE(serial, result ? LOG_MESS : LOG_ERROR,
                 "-Offset calibration @%u DPI result : Ret %d ADC %d,%d (%.1f ms)", dpi, result, offsets[0], offsets[1],
                 static_cast<double>(platform::NowMs() - start));
        device_.StoreCalibratedOffsets(i, offsets, result != 0);
        all = all && result;
    }
    device_.RestoreResolutions(front, rear);
    running_ = false;
    return all;
}

int CImageCalibration::CaptureSide(bool front, DWORD ms, std::vector<uint8_t>& pixels, uint32_t& width) {
    const uint32_t side = front ? 1 : 0;
    if (!device_.CaptureImage(side, 1)) return 0;
    commands_.PauseUnlessShutDown(ms);
    if (!device_.CaptureImage(side, 0)) return 0;
    ImageLinesRecord lines;
    ImageSizeGeometry geometry;
    if (!device_.ReadImageSize(front ? 1 : 2, &lines, &geometry, 0, 0)) return 0;
    const uint64_t bytes = static_cast<uint64_t>(geometry.pixelsPerLine) * lines.lines;
    if (bytes == 0 || bytes > kMaxDarkImageBytes) return -1;
    pixels.assign(bytes, 0);
    uint32_t received = 0;
    if (!commands_.ReadAcquiredData(front ? 1 : 2, 0, pixels.data(), static_cast<uint32_t>(bytes), &received)) return 0;
    width = geometry.pixelsPerLine;
    pixels.resize(static_cast<size_t>(received / width) * width);
    return 1;
}

int CImageCalibration::MeasureDarkSide(bool front, calibration::DarkImageMeasure& measure) {
    std::vector<uint8_t> pixels;
    uint32_t width = 0;
    const int taken = CaptureSide(front, kCaptureMs, pixels, width);
    if (taken != 1) return taken;
    return calibration::MeasureDarkImage(pixels.data(), width, static_cast<uint32_t>(pixels.size() / width), width,
                                         measure)
               ? 1
               : -1;
}

int CImageCalibration::OffsetCalibration(int32_t (&offsets)[3], bool front, bool rear, uint32_t dpi) {
    const uint32_t serial = commands_.LogSerial();
    bool enabled[2] = {};
    enabled[device_.SideChannel(true) & 1] = front;
    enabled[device_.SideChannel(false) & 1] = rear;
    device_.RestoreResolutions(dpi, dpi);
    const uint8_t dark[quirn::led_block::kBytes] = {};
    if (!device_.SetImageLeds(dark, sizeof dark, quirn::led_block::kPasses) ||
        !device_.SendDpiToDevice(dpi, dpi, dpi, dpi)) {
        LOG_LINE(serial, LOG_ERROR, "--OffsetCalibration: USB commands failed");
        return 0;
    }
    AfeValues factory;
    if (!device_.FactoryAfeValues(dpi, factory)) {
        LOG_LINE(serial, LOG_ERROR, "--OffsetCalibration: manufacturing data collection failed");
        return 0;
    }
    LOG_LINE(serial, LOG_MESS, "--OffsetCalibration: ADC Offset manufacturing values %d, %d, %d", factory.offset[0],
             factory.offset[1], factory.offset[2]);
    LOG_LINE(serial, LOG_MESS, "--OffsetCalibration: ADC Gain manufacturing values %d, %d, %d", factory.gain[0],
             factory.gain[1], factory.gain[2]);
    const int32_t gains[3] = {factory.gain[0], factory.gain[1], 0};
    LOG_LINE(serial, LOG_MESS, "--OffsetCalibration: ADC Gain used to calibrate %d, %d, %d", gains[0], gains[1],
             gains[2]);
    uint8_t gainBlock[kAfeBlockBytes] = {};
    for (int i = 0; i < 3; ++i) {
        gainBlock[2 * i] = static_cast<uint8_t>(gains[i]);
        gainBlock[2 * i + 1] = static_cast<uint8_t>(gains[i] >> 8);
    }
    if (!device_.SetADGains(gainBlock, kAfeBlockBytes)) {
        LOG_LINE(serial, LOG_ERROR, "--OffsetCalibration: USB commands failed");
        return 0;
    }
    offsets[0] = offsets[1] = 0;
    offsets[2] = factory.offset[2];
    // Flat compensation while the dark images are taken.
    std::vector<uint8_t> data(calibration::kCompensationDataBytes);
    calibration::CompensationSet flat;
    if (!device_.ReadNewDataFromFlash(data.data(), quirn::kImgCompData) ||
        !SendCompensationTables((flat = calibration::FlatCompensationSet(data)).bytes.data(), 0, 0)) {
        LOG_LINE(serial, LOG_ERROR, "--OffsetCalibration: USB commands failed");
        return 0;
    }
    for (int channel = 0; channel < 2; ++channel) {
        if (!running_) break;
        const bool channelFront = (device_.SideChannel(true) & 1) == static_cast<uint32_t>(channel);
        if (!enabled[channel]) {
            LOG_LINE(serial, LOG_MESS, "--OffsetCalibration Side %d(%d) skipped", channelFront ? 1 : 0, channel);
            continue;
        }
        const calibration::DarkImageTrial trial = [&](int offset, calibration::DarkImageMeasure& measure) {
            offsets[channel] = offset;
            if (!device_.SetADOffsets(offsets, 3)) return 0;
            return MeasureDarkSide(channelFront, measure);
        };
        const calibration::OffsetSearchResult found =
            calibration::SearchChannelOffset(trial, running_, serial, channel);
        if (found.end != calibration::OffsetSearchEnd::kFound) return 0;
        offsets[channel] = found.offset;
    }
    // Stopped before both channels were done: nothing half-calibrated is kept.
    return running_ ? 1 : 0;
}

int CImageCalibration::SendCompensationTables(uint8_t* set, uint8_t frontPattern, uint8_t rearPattern) {
    const uint32_t serial = commands_.LogSerial();
    LOG_LINE(serial, LOG_CALL, "-SendCompensationTables(0x%08lx,%u,%u)", Hex(set), frontPattern, rearPattern);
    if (!set) {
        commands_.SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    constexpr uint32_t bytes = calibration::kCompensationSetBytes;
    if (frontPattern & kReadBack)
        return commands_.RequestBulkRead(quirn::kReadCompensationTables, 0, 0, set, bytes, kTransferTimeoutMs) ? 1 : 0;
    bool ok = true;
    {
        // The scanner takes the set twice in a row, each as print data once its print-data
        // channel is free: no other command comes between the two.
        MutexHold command(commands_.CommandMutex());
        MutexHold bulk(commands_.BulkDataMutex());
        constexpr uint32_t blocks = bytes / 512;
        uint8_t header[5] = {static_cast<uint8_t>(blocks), 0, 0, frontPattern, rearPattern};
        for (int copy = 0; copy < 2; ++copy)
            ok = ok && device_.WaitUsbChannelsFree() &&
                 commands_.VendorRequest(true, quirn::kCompensationTables, kCompensationValue, blocks, header,
                                         sizeof header) &&
                 commands_.WriteBulk(kBulkOutPipe, set, bytes, kTransferTimeoutMs);
    }
    if (!ok) commands_.SetDeviceError(kDeviceErrorUsbCommunication, __LINE__);
    return ok ? 1 : 0;
}

int CImageCalibration::BuildCompensationTables(const calibration::CompensationSide& front,
                                               const calibration::CompensationSide& rear) {
    std::vector<uint8_t> data(calibration::kCompensationDataBytes);
    if (!device_.ReadNewDataFromFlash(data.data(), quirn::kImgCompData)) return 0;
    calibration::CompensationSet set = calibration::BuildCompensationSet(data, front, rear);
    const uint32_t serial = commands_.LogSerial();
    Dump(calibration::SetDumpName(kDumpPrefix, serial, set.frontCode, set.rearCode), set.bytes,
         calibration::CompensationSetText);
    const int sent = SendCompensationTables(set.bytes.data(), set.frontCode, set.rearCode);
    Dump(calibration::DataDumpName(kDumpPrefix, serial), data, calibration::CompensationDataText);
    return sent;
}

void CImageCalibration::Dump(const std::string& name, const std::vector<uint8_t>& bytes, DumpText textOf) {
    const std::string base = device_.NativeDumpPath(name);
    if (!base.empty() && !calibration::WriteCompensationDump(base, bytes, textOf(bytes)))
        LOG_LINE(commands_.LogSerial(), LOG_WARN, "-Compensation dump %s not written", name.c_str());
}

int CImageCalibration::SendGammaCorrectionLUT(uint8_t* buffer) {
    LOG_LINE(commands_.LogSerial(), LOG_CALL, "-SendGammaCorrectionLUT(0x%08lx,%u,%u)", Hex(buffer), kGammaTableBytes,
             0u);
    if (!buffer) {
        commands_.SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    const uint32_t kind = buffer[2];
    uint8_t* table = buffer + 3;
    const bool ok =
        kind == kGammaReadKind
            ? commands_.RequestBulkRead(quirn::kGammaTable, kind, 0, table, kGammaTableBytes, kTransferTimeoutMs)
            : commands_.RequestBulkWrite(quirn::kGammaTable, kind, 0, nullptr, 0, kBulkOutPipe, table, kGammaTableBytes,
                                         kTransferTimeoutMs);
    return ok ? 1 : 0;
}

int CImageCalibration::OverrideFlashParam(uint32_t block, uint32_t parameter, uint32_t value) {
    LOG_LINE(commands_.LogSerial(), LOG_CALL, "-OverrideFlashParam(%u,Param: %u,Value: %u)", block, parameter, value);
    uint8_t data[8];
    for (int i = 0; i < 4; ++i) {
        data[i] = static_cast<uint8_t>(parameter >> (8 * i));
        data[4 + i] = static_cast<uint8_t>(value >> (8 * i));
    }
    return commands_.VendorCommand(true, quirn::kOverrideFlashParam, 0, block & 0xFF, data, sizeof data) ? 1 : 0;
}

void CImageCalibration::DumpImage(const std::string& name, const std::vector<uint8_t>& pixels, uint32_t width) {
    const std::string path = device_.NativeDumpPath(name + ".bmp");
    if (path.empty() || width == 0) return;
    // A grey DIB of the lines as taken, the first line at the top.
    const uint32_t height = static_cast<uint32_t>(pixels.size() / width);
    const uint32_t stride = (width + 3) & ~3u;
    std::vector<BYTE> dib(imaging::kGreyDibPixelOffset + static_cast<size_t>(stride) * height, 0);
    imaging::BitmapInfoHeader header;
    header.width = static_cast<int32_t>(width);
    header.height = -static_cast<int32_t>(height);
    header.bitCount = 8;
    header.imageSize = stride * height;
    imaging::WriteDibHeader(dib.data(), header);
    imaging::WriteGreyPalette(dib.data() + imaging::kDibHeaderSize);
    for (uint32_t line = 0; line < height; ++line)
        std::memcpy(dib.data() + imaging::kGreyDibPixelOffset + static_cast<size_t>(line) * stride,
                    pixels.data() + static_cast<size_t>(line) * width, width);
    if (!compression::SaveDibToBmpFile(dib.data(), path.c_str()))
        LOG_LINE(commands_.LogSerial(), LOG_WARN, "-Calibration image %s not written", name.c_str());
}

int CImageCalibration::SideLights(bool front, uint8_t (&currents)[4]) {
    const uint32_t serial = commands_.LogSerial();
    const uint32_t channel = device_.SideChannel(front) & 1;
    const char* sideName = front ? "Front" : "Rear";
    const calibration::LitImageTrial trial = [&](uint32_t colour, uint32_t current, const char* name,
                                                 calibration::LitImageMeasure& measure) {
        namespace led = quirn::led_block;
        uint8_t block[led::kBytes] = {};
        for (size_t pass = 0; pass < led::kPasses; ++pass) {
            const size_t at = 2 * led::Current(pass, channel, colour);
            block[at] = static_cast<uint8_t>(current);
            block[at + 1] = static_cast<uint8_t>(current >> 8);
        }
        std::vector<uint8_t> pixels;
        uint32_t width = 0;
        if (!device_.SetImageLeds(block, sizeof block, led::kPasses) ||
            CaptureSide(front, kLitCaptureMs, pixels, width) != 1)
            return false;
        if (*name) DumpImage(std::string(sideName) + name, pixels, width);
        return calibration::MeasureLitImage(pixels.data(), width, static_cast<uint32_t>(pixels.size() / width), width,
                                            measure);
    };
    const calibration::LightSearchResult found =
        calibration::SearchSensorLights(trial, serial, static_cast<int>(channel));
    if (found.end == calibration::LightSearchEnd::kAcquisitionFailed)
        LOG_LINE(serial, LOG_ERROR, "--LightsCalibration: USB commands failed");
    if (found.end != calibration::LightSearchEnd::kFound) return 0;
    for (uint32_t colour = 0; colour < 4; ++colour) currents[colour] = static_cast<uint8_t>(found.currents[colour]);
    return 1;
}

int CImageCalibration::LightsCalibration(uint8_t (&currents)[8], const int32_t (&offsets)[3], bool front, bool rear) {
    const uint32_t serial = commands_.LogSerial();
    LOG_LINE(serial, LOG_CALL, "--LightsCalibration");
    const uint8_t gains[kAfeBlockBytes] = {};
    if (!device_.SetADGains(gains, kAfeBlockBytes) || !device_.SetADOffsets(offsets, 3)) {
        LOG_LINE(serial, LOG_ERROR, "--LightsCalibration: USB commands failed");
        return 0;
    }
    uint8_t found[8] = {};
    const bool enabled[2] = {front, rear};
    for (int side = 0; side < 2; ++side) {
        const bool isFront = side == 0;
        if (!enabled[side]) {
            LOG_LINE(serial, LOG_MESS, "--LightsCalibration Side %d(%d) skipped", isFront ? 1 : 0,
                     int(device_.SideChannel(isFront) & 1));
            continue;
        }
        uint8_t sideCurrents[4] = {};
        if (!SideLights(isFront, sideCurrents)) return 0;
        std::memcpy(found + 4 * side, sideCurrents, 4);
    }
    std::memcpy(currents, found, sizeof found);
    return 1;
}

int CImageCalibration::MiniCISCalibration(bool on) {
    const uint32_t serial = commands_.LogSerial();
    LOG_LINE(serial, LOG_CALL, "-MiniCISCalibration(%u)", on ? 1u : 0u);
    const uint32_t target = params_ ? params_->VpTarget.load() : 0;
    LOG_LINE(serial, LOG_MESS, "-MiniCISCalibration - Vp Target %u", target);
    if (!commands_.VendorCommand(true, quirn::kMiniCisCalibration, on ? 1 : 0, target, nullptr, 0)) return 0;
    CisCalibrationValues record{};
    const int read = device_.UploadCisValues(&record);
    {
        std::lock_guard<std::mutex> lock(resultsMutex_);
        std::copy_n(record.values, CisCalibrationValues::kValues, cisValues_.begin());
    }
    device_.TraceFirmwareLog();
    if (!read) return 0;
    if (record.values[kCisErrorValue] != 0) {
        LOG_LINE(serial, LOG_ERROR, "-MiniCISCalibration failed: CIS error %u", record.values[kCisErrorValue]);
        commands_.SetDeviceError(kDeviceErrorUsbCommunication, __LINE__);
        return 0;
    }
    return 1;
}

std::array<uint16_t, 9> CImageCalibration::CisValues() const {
    std::lock_guard<std::mutex> lock(resultsMutex_);
    return cisValues_;
}

int CImageCalibration::SendCompensationTable(uint32_t index, const void* data, uint32_t length, uint32_t value) {
    const uint32_t serial = commands_.LogSerial();
    LOG_LINE(serial, LOG_CALL, "-SendCompensationTable(0x%08lx,%u)", Hex(data), length);
    // The table is the data stage of one control transfer: its length, value and index are 16 bits.
    if (!data || length == 0 || length > 0xFFFF || value > 0xFFFF || index > 0xFFFF) {
        commands_.SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    char text[64];
    std::snprintf(text, sizeof text, "SendCompensationTable(0x%08lX,%u)", Hex(data), length);
    return commands_.VendorCommand(true, quirn::kCompensationTable, value, index, const_cast<void*>(data), length, text)
               ? 1
               : 0;
}

int CImageCalibration::LoadCompensationTables() {
    const uint32_t serial = commands_.LogSerial();
    LOG_LINE(serial, LOG_CALL, "-LoadCompensationTables()");
    static const char* const kFailures[2][2] = {{"-ReadE2Prom failed : Front Black", "-ReadE2Prom failed :Front White"},
                                                {"-ReadE2Prom failed : Rear Black", "-ReadE2Prom failed : Rear White"}};
    std::vector<uint8_t> tables[2][2];
    for (int side = 0; side < 2; ++side)
        for (int white = 0; white < 2; ++white) {
            std::vector<uint8_t>& table = tables[side][white];
            table.resize(kEepromTablePixels);
            for (uint32_t at = 0; at < kEepromTablePixels; at += kEepromReadBytes)
                if (!device_.ReadEeprom(kEepromTables[side][white] + at, table.data() + at, kEepromReadBytes)) {
                    LOG_LINE(serial, LOG_ERROR, "%s", kFailures[side][white]);
                    return 0;
                }
        }
    std::vector<double> factors[2];
    for (int side = 0; side < 2; ++side) {
        factors[side].resize(kEepromTablePixels);
        for (uint32_t pixel = 0; pixel < kEepromTablePixels; ++pixel) {
            const int black = tables[side][0][pixel], white = tables[side][1][pixel];
            if (white <= black) {
                commands_.SetDeviceError(kDeviceErrorCompensationTables, __LINE__);
                LOG_LINE(serial, LOG_ERROR, "-DEVICE : %d", int(kDeviceErrorCompensationTables));
                commands_.SendDeviceErrorTrap(kTrapImageError, "Creating Compensation Tables Error");
                return 0;
            }
            factors[side][pixel] = 256.0 / (white - black);
        }
    }
    std::lock_guard<std::mutex> lock(resultsMutex_);
    gainFactors_[0] = std::move(factors[0]);
    gainFactors_[1] = std::move(factors[1]);
    return 1;
}

std::vector<double> CImageCalibration::GainFactors(bool front) const {
    std::lock_guard<std::mutex> lock(resultsMutex_);
    return gainFactors_[front ? 0 : 1];
}
