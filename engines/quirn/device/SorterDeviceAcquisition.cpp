// The device's image-acquisition commands: resolutions, LED currents, AFE gains and offsets,
// capture start and stop, the post-acquisition command and the sensor types, and the
// resolutions of the two acquisition settings.
#include <algorithm>
#include <cstring>
#include <cstdio>
#include <vector>

#include "common/EventLogger.h"
#include "compression/DebugDumps.h"
#include "device/ImageFormatRules.h"
#include "quirn/device/SorterDevice.h"
#include "pipeline/CompressionThread.h"
#include "platform/clock.h"
#include "quirn/protocol/CommandRecords.h"
#include "quirn/protocol/FlashBlocks.h"
#include "quirn/protocol/Requests.h"
#include "settings/RegistryParams.h"

namespace {

constexpr uint32_t kFirmwareSensorTypes = 0x02010203;
// Bounds the wait taken from the settings: a PostAcqDelay of 90000 pauses for 60000 ms.
constexpr uint32_t kMaxPostAcquisitionDelayMs = 60000;
// In dpi, and applied to the front side only. It is a lower bound on the needed resolution, so the
// calibration cap in SetImgAcqResolutions can still bring the result below it.
constexpr uint32_t kMicrOcrMinimumResolution = 200;

// Keeps the low 32 bits of a pointer so that it fits the 0x%08x of the log and command texts. In a
// 64-bit process the value cannot be turned back into the pointer.
unsigned Hex(const void* pointer) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(pointer)); }

}  // namespace

// Returns a copy taken under the lock, so the caller gets a consistent snapshot that later changes
// do not reach. The mutex is not recursive: calling this while holding acquisitionMutex_ would
// deadlock.
AcquisitionState CSorterDevice::Acquisition() const {
    std::lock_guard<std::mutex> lock(acquisitionMutex_);
    return acquisition_;
}

// The two arrays are indexed differently: resolution by side (0 front, 1 rear),
// calibrationResolution by acquisition setting. With these start-up values setting 0 is capped at
// 300 dpi and setting 1 at 600.
void CSorterDevice::ResetStartUpResolutions() {
    std::lock_guard<std::mutex> lock(acquisitionMutex_);
    acquisition_.resolution[0] = acquisition_.resolution[1] = 300;
    acquisition_.calibrationResolution[0] = 300;
    acquisition_.calibrationResolution[1] = 600;
}

// Has to run before SetImgAcqResolutions for the same setting, because the snippet check there
// reads these colours. A setting out of range is ignored without an error.
void CSorterDevice::SetAcquisitionColours(uint32_t setting, uint32_t front, uint32_t rear) {
    if (setting >= kAcquisitionSettings) return;
    std::lock_guard<std::mutex> lock(acquisitionMutex_);
    acquisition_.settings[setting].colour[0] = front;
    acquisition_.settings[setting].colour[1] = rear;
}

// Unlike SendDpiToDevice, this fills one entry of a list, chosen by listIndex, and leaves the
// stored resolutions alone. The second resolution of each side is checked and logged, but its byte
// in the data goes out as 0.
int CSorterDevice::SendHWAcquisitionDPI2(uint32_t front, uint32_t frontSecond, uint32_t rear, uint32_t rearSecond,
                                         uint32_t listIndex) {
    LOG_LINE(numericSerial_, LOG_CALL, "-SendHWAcquisitionDPI2(%u,%u,%u,%u,%u)", front, frontSecond, rear, rearSecond,
             listIndex);
    // All four values are checked before anything is sent, so one invalid resolution leaves the
    // device's list entry as it was.
    for (uint32_t dpi : {front, frontSecond, rear, rearSecond}) {
        if (IsValidResolution(dpi)) continue;
        SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    uint8_t data[4] = {static_cast<uint8_t>(GetResolutionCode(front, 0)), 0,
                       static_cast<uint8_t>(GetResolutionCode(rear, 0)), 0};
    char text[80];
    std::snprintf(text, sizeof text, "SendHWAcquisitionDPI2(%d,%d,%d,%d)", static_cast<int>(front),
                  static_cast<int>(frontSecond), static_cast<int>(rear), static_cast<int>(rearSecond));
    return VendorCommand(true, quirn::kResolutionListEntry, 0, listIndex, data, sizeof data, text) ? 1 : 0;
}

// The front and rear values are stored only after the device has accepted the command, so a failed
// transfer keeps the previous pair. The stored pair is the default base for SetImgAcqResolutions;
// the second values are sent but not kept.
int CSorterDevice::SendDpiToDevice(uint32_t front, uint32_t frontSecond, uint32_t rear, uint32_t rearSecond) {
    LOG_LINE(numericSerial_, LOG_CALL, "-SendDpiToDevice(%u,%u,%u,%u)", front, frontSecond, rear, rearSecond);
    const uint32_t firmware = firmwareVersion_;
    uint8_t data[4] = {ResolutionByte(front, firmware), ResolutionByte(frontSecond, firmware),
                       ResolutionByte(rear, firmware), ResolutionByte(rearSecond, firmware)};
    if (!VendorCommand(true, quirn::kResolutionCodes, 0, 0, data, sizeof data)) return 0;
    std::lock_guard<std::mutex> lock(acquisitionMutex_);
    acquisition_.resolution[0] = front;
    acquisition_.resolution[1] = rear;
    return 1;
}

// The block may be longer than kLedBlockBytes but not shorter, and its length must fit 16 bits.
// The number of passes travels as the command's index.
int CSorterDevice::SetImageLeds(const void* block, uint32_t length, uint32_t passes) {
    LOG_LINE(numericSerial_, LOG_CALL, "-SetImageLeds(0x%p,%u,%u)", block, length, passes);
    if (!block || length < kLedBlockBytes || length > 0xFFFF) {
        SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    // The cast is needed because the shared send path takes a non-const buffer: VendorCommand also
    // serves reads, as in ReadCISTypes. Here the first argument of that call is true, so the block
    // is only a source.
    return SendBlockCommand(quirn::kImageLeds, passes, const_cast<void*>(block), length, "SetImageLeds", block, length);
}

// The block holds two bytes for each AFE channel, with the gain in the first, so channel 1 starts
// at byte 2. The length has to match exactly.
int CSorterDevice::SetADGains(const void* block, uint32_t length) {
    LOG_LINE(numericSerial_, LOG_CALL, "-SetADGains(0x%08x,%u)", Hex(block), length);
    if (!block || length != kAfeBlockBytes) {
        SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    return SendBlockCommand(quirn::kAdGains, 0, const_cast<void*>(block), length, "SetADGains", block, length);
}

// Here count is the number of offsets, not bytes. The values are encoded into a local block for
// the device, while the command text shows the caller's own pointer and count.
int CSorterDevice::SetADOffsets(const int32_t* offsets, uint32_t count) {
    LOG_LINE(numericSerial_, LOG_CALL, "-SetADOffsets(0x%08x,%u)", Hex(offsets), count);
    std::array<uint8_t, kAfeBlockBytes> data{};
    // The order of the tests matters: the pointer is dereferenced only once it is known to be
    // non-null and to cover three values. Offsets that cannot be encoded are refused like any
    // other wrong parameter.
    if (!offsets || count != 3 || !EncodeAdOffsets(*reinterpret_cast<const int32_t(*)[3]>(offsets), data)) {
        SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    return SendBlockCommand(quirn::kAdOffsets, 0, data.data(), kAfeBlockBytes, "SetADOffsets", offsets, count);
}

// Only block and length reach the device. The name, argument and count serve the command text,
// which is why SetADOffsets can pass a different pointer for each purpose.
int CSorterDevice::SendBlockCommand(BYTE request, DWORD index, void* block, uint32_t length, const char* name,
                                    const void* argument, uint32_t count) {
    char text[64];
    std::snprintf(text, sizeof text, "%s(0x%08x,%u)", name, Hex(argument), count);
    return VendorCommand(true, request, 0, index, block, length, text) ? 1 : 0;
}

int CSorterDevice::CaptureImage(uint32_t side, uint32_t start) {
    LOG_LINE(numericSerial_, LOG_CALL, "-CaptureImage(%u,%u)", side, start);
    // The side is inverted on the wire: side 0 goes out as index 1 and any other side as index 0.
    // Any non-zero start counts as 1, so CaptureImage(0, 5) sends value 1 with index 1.
    if (VendorCommand(true, quirn::kCaptureImage, start ? 1 : 0, side == 0 ? 1 : 0, nullptr, 0)) return 1;
    LOG_LINE(numericSerial_, LOG_ERROR, "-CaptureImage failed");
    return 0;
}

int CSorterDevice::SendPostAcquisitionCommand(uint32_t code, uint8_t value1, uint8_t value2, uint32_t value) {
    LOG_LINE(numericSerial_, LOG_CALL, "-SendPostAcquisitionCommand(%u,%u,%u,%u)", code, value1, value2, value);
    // Without settings there is no delay and the command goes out at once.
    const DWORD delay =
        services_.params ? std::min<DWORD>(services_.params->PostAcqDelay, kMaxPostAcquisitionDelayMs) : 0;
    if (delay) {
        // A pause the device's shut-down ends: the command is then not sent.
        if (!PauseUnlessShutDown(delay)) return 0;
        LOG_LINE(numericSerial_, LOG_MESS, "-SendPostAcquisitionCommand: Dly %u ms", delay);
    }
    // The code is unsigned, so the upper bound is the only test it needs before it is narrowed to
    // one byte.
    if (code > quirn::post_acquisition::kMaxCode) {
        SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        LOG_LINE(numericSerial_, LOG_ERROR, "-SendPostAcquisitionCommand: invalid Continue parameter");
        return 0;
    }
    namespace post = quirn::post_acquisition;
    // Starting from zeros gives a defined value to each byte that is not filled in below.
    uint8_t data[post::kBytes] = {};
    data[post::kCode] = static_cast<uint8_t>(code);
    data[post::kValue1] = value1;
    data[post::kValue2] = value2;
    // Stored low byte first, whatever the byte order of the host: 0x01020304 becomes 04 03 02 01.
    for (size_t i = 0; i < 4; ++i) data[post::kDocumentId + i] = static_cast<uint8_t>(value >> (8 * i));
    return VendorCommand(true, quirn::kPostAcquisition, 0, 0, data, sizeof data) ? 1 : 0;
}

int CSorterDevice::ReadCISTypes() {
    LOG_LINE(numericSerial_, LOG_CALL, "-ReadCISTypes()");
    // Older firmware is turned away before any transfer, so the stored sensor types stay as they
    // were.
    if (firmwareVersion_ < kFirmwareSensorTypes) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-ReadCISTypes: FW does not support this command");
        return 0;
    }
    uint8_t record[kSensorRecordBytes] = {};
    if (!VendorCommand(false, quirn::kSensorTypes, 0, 0, record, sizeof record, "ReadCISTypes()")) return 0;
    uint16_t types[2];
    uint32_t details[2];
    // The record starts with two 16-bit types, front then rear, followed at byte 4 by two 32-bit
    // details. Copying avoids unaligned access; the values are taken in the host's byte order.
    std::memcpy(types, record, 4);
    std::memcpy(details, record + 4, 8);
    {
        std::lock_guard<std::mutex> lock(acquisitionMutex_);
        std::copy_n(types, 2, acquisition_.sensorType);
        std::copy_n(details, 2, acquisition_.sensorDetails);
        // The feature fields keep only the low byte, so a type of 0x0102 is stored here as 0x02.
        // The full value stays in acquisition_.sensorType.
        features_.frontCisType = static_cast<uint8_t>(types[0]);
        features_.rearCisType = static_cast<uint8_t>(types[1]);
    }
    LOG_LINE(numericSerial_, LOG_MESS, "-CISTypes Front:0x%04x (0x%08x)  Rear:0x%04x (0x%08x)", types[0], details[0],
             types[1], details[1]);
    return 1;
}

// The six entries used here are split by setting: setting 1 resets entries 4 and 5, any other
// value resets entries 0 to 3. The other group is left untouched, and nothing is sent to the
// device.
void CSorterDevice::SetImgPassAcqResolution(uint32_t setting) {
    LOG_LINE(numericSerial_, LOG_CALL, "-SetImgPassAcqResolution(%u,%p,%p)", setting, static_cast<void*>(this),
             static_cast<void*>(&acquisition_.resolutionList));
    std::lock_guard<std::mutex> lock(acquisitionMutex_);
    auto& list = acquisition_.resolutionList;
    if (setting == 1) list[4] = list[5] = 300;
    else std::fill(list.begin(), list.begin() + 4, 300u);
}

// Works in a fixed order: needed resolution, raised by the minimums, both sides joined at 600,
// then capped by the calibration. The result is stored even when the snippet check fails; the
// return value of 0 then tells the caller.
int CSorterDevice::SetImgAcqResolutions(uint32_t setting, const _DeviceParameters& record, const uint32_t* overrides) {
    LOG_LINE(numericSerial_, LOG_CALL, "-SetImgAcqResolutions(%u,%p,%p,%p)", setting, static_cast<const void*>(&record),
             static_cast<void*>(this), static_cast<const void*>(overrides));
    if (setting >= kAcquisitionSettings) return 0;
    const CParameterValidator validator(parameterChecks_->Facts(), numericSerial_);
    std::lock_guard<std::mutex> lock(acquisitionMutex_);
    AcquisitionSetting& s = acquisition_.settings[setting];
    // The overrides, when given, must hold two values, front then rear. Otherwise the base points
    // into the shared state, so it may be used only while the lock is held.
    const uint32_t* base = overrides ? overrides : acquisition_.resolution;
    uint32_t front = NeededResolution(record.ImgF1, record.ImgF2, base[0]);
    uint32_t rear = NeededResolution(record.ImgR1, record.ImgR2, base[1]);
    if (micrOcr_ && front < kMicrOcrMinimumResolution) front = kMicrOcrMinimumResolution;
    bool frontSnippets = false, rearSnippets = false;
    const bool snippetsFit = validator.CheckSnippetColors(record, s.colour, &frontSnippets, &rearSnippets);
    if (const RegistryParams* p = services_.params) {
        // Setting 1 has its own pair of snippet minimums. A minimum counts only for a side on
        // which the check above found snippets, and it can raise a resolution but not lower it.
        const uint32_t frontMinimum = setting == 1 ? p->SnippetFrontResolutionRigids : p->SnippetFrontResolution;
        const uint32_t rearMinimum = setting == 1 ? p->SnippetRearResolutionRigids : p->SnippetRearResolution;
        if (frontSnippets) front = std::max(front, frontMinimum);
        if (rearSnippets) rear = std::max(rear, rearMinimum);
    }
    // One side at 600 pulls the other up, so 600 and 300 become 600 and 600. This must precede the
    // cap: with a cap of 300 both sides then end at 300.
    if (front == 600 || rear == 600) front = rear = 600;
    const uint32_t cap = acquisition_.calibrationResolution[setting == 1 ? 1 : 0];
    s.resolution[0] = std::min(front, cap);
    s.resolution[1] = std::min(rear, cap);
    return snippetsFit ? 1 : 0;
}

// Only setting and front select the answer; the two log values are just logged. On failure the
// output variables are not written.
int CSorterDevice::GetPassImageInfo(uint32_t logValue1, uint32_t front, uint32_t setting, uint32_t logValue2,
                                    uint32_t* mode, uint32_t* resolution) {
    LOG_LINE(numericSerial_, LOG_CALL, "-GetPassImageInfo(%u,%u,%u,%u,%p,%p)", logValue1, front, setting, logValue2,
             static_cast<void*>(mode), static_cast<void*>(resolution));
    if (setting >= kAcquisitionSettings || !mode || !resolution) return 0;
    std::lock_guard<std::mutex> lock(acquisitionMutex_);
    // The flag and the index run in opposite directions: a non-zero front selects index 0.
    const int side = front ? 0 : 1;
    *mode = acquisition_.settings[setting].colour[side];
    *resolution = acquisition_.settings[setting].resolution[side];
    return 1;
}

// Reads the flash calibration, then sends LED currents, gains and offsets, and finally builds the
// compensation tables. It stops at the first failure, and whatever was sent before that stays in
// the device.
int CSorterDevice::SendHWAcquisitionParameters(uint32_t frontMode, uint32_t rearMode, uint32_t frontDpi,
                                               uint32_t rearDpi) {
    LOG_LINE(numericSerial_, LOG_CALL, "-SendHWAcquisitionParameters(%d,%d,%u,%u)", static_cast<int>(frontMode),
             static_cast<int>(rearMode), frontDpi, rearDpi);
    const BoardInformation board = serviceData_->Board();
    // The channels serve as array indexes further down, so they have to be valid before anything
    // is computed. The log counts them from 1, so channel 0 appears as 1.
    if (!board.channelsValid) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-SendHWAcquisitionParameters: AFE channels not valid (Front %u, Rear %u)",
                 board.frontChannel + 1u, board.rearChannel + 1u);
        status_.ReportNotCalibrated(__LINE__);
        return 0;
    }
    std::vector<uint8_t> calib;
    if (!firmware_.ReadFlashBlock(quirn::kCalibData, calib)) return 0;
    const SideCalibration sides[2] = {ReadSideCalibration(calib, 0, frontDpi), ReadSideCalibration(calib, 1, rearDpi)};
    const uint32_t channels[2] = {board.frontChannel, board.rearChannel};
    std::array<uint8_t, kLedBlockBytes> leds;
    int32_t offsets[3];
    {
        // The lock covers only the computation. Local copies of the LED block and offsets are
        // taken so that the transfers below run without holding it.
        std::lock_guard<std::mutex> lock(acquisitionMutex_);
        BuildSideLeds(acquisition_.leds, frontMode, channels[0], sides[0]);
        BuildSideLeds(acquisition_.leds, rearMode, channels[1], sides[1]);
        leds = LedBlock(acquisition_.leds);
        // Indexed by AFE channel, not by side: with the front on channel 1 and the rear on channel
        // 0, the front offset lands in offsets[1]. Entry 2 belongs to neither side.
        offsets[channels[0]] = sides[0].offset;
        offsets[channels[1]] = sides[1].offset;
        offsets[2] = ReadThirdOffset(calib);
        // The offsets of the automatic calibration replace the factory ones when they are valid.
        const int at = frontDpi == 600 || rearDpi == 600 ? 1 : 0;
        // There is one set for 300 dpi and one for 600, and a single side at 600 selects the
        // latter for both: 300 front with 600 rear uses set 1. The third offset keeps its factory
        // value.
        if (acquisition_.calibratedOffsetsValid[at]) {
            const int32_t* calibrated = acquisition_.calibratedOffsets[at];
            LOG_LINE(numericSerial_, LOG_MESS, "-Update EEPROM offsets %d -> %d, %d -> %d (@%u DPI)",
                     offsets[channels[1]], calibrated[channels[1]], offsets[channels[0]], calibrated[channels[0]],
                     at ? 600u : 300u);
            offsets[channels[0]] = calibrated[channels[0]];
            offsets[channels[1]] = calibrated[channels[1]];
        }
    }
    if (!SetImageLeds(leds.data(), kLedBlockBytes, LedPasses(frontMode, rearMode))) return 0;
    uint8_t gains[kAfeBlockBytes] = {};
    gains[2 * channels[0]] = sides[0].gain;
    gains[2 * channels[1]] = sides[1].gain;
    gains[4] = ReadThirdGain(calib);
    // The offsets are sent only if the device took the gains.
    if (!SetADGains(gains, kAfeBlockBytes) || !SetADOffsets(offsets, 3)) return 0;
    return calibration_.BuildCompensationTables({frontMode, channels[0], frontDpi}, {rearMode, channels[1], rearDpi});
}

// Fills the values by channel, as the device expects them, from factory data stored by side. If
// the flash block cannot be read, the caller's values are left unchanged.
bool CSorterDevice::FactoryAfeValues(uint32_t dpi, AfeValues& values) {
    std::vector<uint8_t> calib;
    if (!firmware_.ReadFlashBlock(quirn::kCalibData, calib)) return false;
    const BoardInformation board = serviceData_->Board();
    for (int side = 0; side < 2; ++side) {
        const SideCalibration factory = ReadSideCalibration(calib, side, dpi);
        // The mask keeps the index at 0 or 1, so a side cannot write into slot 2, which is
        // reserved for the third channel.
        const uint32_t channel = (side == 0 ? board.frontChannel : board.rearChannel) & 1;
        values.gain[channel] = factory.gain;
        values.offset[channel] = factory.offset;
    }
    values.gain[2] = ReadThirdGain(calib);
    values.offset[2] = ReadThirdOffset(calib);
    return true;
}

uint32_t CSorterDevice::SideChannel(bool front) const {
    const BoardInformation board = serviceData_->Board();
    return front ? board.frontChannel : board.rearChannel;
}

// Reads both sides under one lock, so the pair belongs together. RestoreResolutions takes the same
// pair back.
void CSorterDevice::CurrentResolutions(uint32_t* front, uint32_t* rear) const {
    std::lock_guard<std::mutex> lock(acquisitionMutex_);
    *front = acquisition_.resolution[0];
    *rear = acquisition_.resolution[1];
}

// Changes only the stored pair and sends nothing; SendDpiToDevice is what passes resolutions to
// the device.
void CSorterDevice::RestoreResolutions(uint32_t front, uint32_t rear) {
    std::lock_guard<std::mutex> lock(acquisitionMutex_);
    acquisition_.resolution[0] = front;
    acquisition_.resolution[1] = rear;
}

// Index 0 is the 300 dpi set and index 1 the 600 dpi set, matching the choice in
// SendHWAcquisitionParameters. With valid false the old numbers remain but are no longer used, and
// the factory offsets apply again.
void CSorterDevice::StoreCalibratedOffsets(uint32_t index, const int32_t (&offsets)[3], bool valid) {
    if (index >= 2) return;
    std::lock_guard<std::mutex> lock(acquisitionMutex_);
    acquisition_.calibratedOffsetsValid[index] = valid;
    if (valid) std::copy_n(offsets, 3, acquisition_.calibratedOffsets[index]);
}

// An empty result means that no dump is to be written, either because there is no compression
// worker or because native dumps are off.
std::string CSorterDevice::NativeDumpPath(const std::string& name) const {
    if (!workers_.Compression()) return {};
    const compression::CDebugDumps& dumps = workers_.Compression()->Dumps();
    return dumps.NativeDumpsOn() ? dumps.PathOf(name) : std::string();
}

int CSorterDevice::CheckCalibrationsParameters(const _DeviceParameters& record, uint32_t frontDpi, uint32_t rearDpi) {
    LOG_LINE(numericSerial_, LOG_CALL, "-CheckCalibrationsParameters(%p,%u,%u)", static_cast<const void*>(&record),
             frontDpi, rearDpi);
    std::vector<uint8_t> calib;
    if (!firmware_.ReadFlashBlock(quirn::kCalibData, calib)) return 0;
    int result = 1;
    static const char* const kSideNames[2] = {"Front", "Rear "};
    static const char* const kNotCalibrated[2] = {"-CheckCalibrationsParameters: Front image is not calibrated",
                                                  "-CheckCalibrationsParameters: Rear image is not calibrated"};
    // Goes on after an uncalibrated side, so the log names both sides if both are affected. A side
    // whose image is not enabled cannot fail the check.
    for (int side = 0; side < 2; ++side) {
        if (!IsSideImageEnabled(record, side == 0)) continue;
        // Calibration is looked up at two resolutions only: 200 is checked against the 300 dpi
        // data, 600 and above against the 600 dpi data.
        const uint32_t dpi = (side == 0 ? frontDpi : rearDpi) >= 600 ? 600 : 300;
        const SideCalibration l = ReadSideCalibration(calib, side, dpi);
        LOG_LINE(numericSerial_, LOG_TRACE,
                 "-CheckCalibrationsParameters: %s Lights @%u DPI are: R %4u, G %4u, B%4u, IR%4u, UV%4u",
                 kSideNames[side], dpi, l.red, l.green, l.blue, l.infrared, l.ultraviolet);
        // Only red, green and blue decide. A side with just infrared or ultraviolet currents still
        // counts as not calibrated, while one non-zero visible colour is enough to pass.
        if (l.red == 0 && l.green == 0 && l.blue == 0) {
            LOG_LINE(numericSerial_, LOG_ERROR, "%s", kNotCalibrated[side]);
            result = 0;
        }
    }
    return result;
}

// Colours come first because the resolutions depend on them, then the resolutions, the calibration
// check and the device limit. A failure returns early and leaves the colours, and possibly the
// resolutions, already stored.
bool CSorterDevice::TakeDocTypeAcquisition(uint32_t t, const _DeviceParameters& r, uint32_t front, uint32_t rear) {
    const uint32_t setting = t == kDocTypeCard ? 1 : 0;
    SetAcquisitionColours(setting, front, rear);
    if (!SetImgAcqResolutions(setting, r, nullptr)) return false;
    // A snapshot taken before the device limit is applied, so the log and the calibration check
    // below see the resolutions as SetImgAcqResolutions left them.
    const AcquisitionSetting acquired = Acquisition().settings[setting];
    for (int side = 0; side < 2; ++side)
        LOG_LINE(numericSerial_, LOG_CALL, "-CheckResolutionVsColor(%u,%u,%u)", t, acquired.resolution[side],
                 acquired.colour[side]);
    if (!CheckCalibrationsParameters(r, acquired.resolution[0], acquired.resolution[1])) {
        status_.ReportNotCalibrated(__LINE__);
        return false;
    }
    const DeviceConfiguration configuration = Configuration();
    const uint32_t maximum = t == kDocTypeCard ? configuration.cardMaxResolution : configuration.maxResolution;
    {
        std::lock_guard<std::mutex> lock(acquisitionMutex_);
        // The limit only lowers: with a maximum of 200 a stored 300 becomes 200, while a stored
        // 100 stays.
        for (uint32_t& dpi : acquisition_.settings[setting].resolution) dpi = std::min(dpi, maximum);
    }
    hwColourDepth_[0] = hwColourDepth_[1] = 8;
    return true;
}
