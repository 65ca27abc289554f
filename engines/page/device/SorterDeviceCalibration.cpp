// The page-scanner device's image calibration: the dark offsets found at connection for 600
// and 300 dpi, sent to the sensor again at every start of feeding, the transfer of one
// compensation set, the working sets of the ten acquisition settings and the CIS values for
// the host.
#include <algorithm>
#include <chrono>
#include <iterator>
#include <cstdio>
#include <mutex>

#include "common/EventLogger.h"
#include "device/ErrorCodes.h"
#include "device/LogPointer.h"
#include "page/device/SorterDevice.h"
#include "page/images/NativeImage.h"
#include "settings/RegistryParams.h"

namespace page {

namespace {

constexpr int32_t kTrapOffsetCalibration = 24;
constexpr uint16_t kUpdateFlags = 25;
constexpr uint16_t kUpdateLines = 0xFFFF;
// Only the low four bits of an offset go into the afe word: 9 is sent as 9, and 26 (0x1A) as 10.
constexpr uint16_t kInternalOffsetBits = 0x0F;

// The two resolutions of the calibration: the sensor's mode of each and its log texts.
struct CalibratedResolution {
    uint32_t dpi;
    uint16_t mode;
    // Used as a printf format whose arguments are passed as int, int, double: result, offset,
    // milliseconds. trapText takes the same three, so a changed text must keep these conversions
    // in this order.
    const char* resultLine;
    const char* trapText;
    // Takes three unsigned values: the eafeDac and the low four bits of afe as read from the
    // sensor, then the offset about to replace one of them.
    const char* updateLine;
};
// The mode, 6 here and 3 for 300 dpi, selects the CIS values that UpdateDarkCalibration reads and
// goes back out in the dpi field of the record it sends.
constexpr CalibratedResolution k600 = {600, 6, "-Offset calibration 600 Dpi results : Ret %d, ADC %d (%.1f ms)",
                                       "Offset calibration result 600Dpi : Ret %d, ADC %d (%.1f ms)",
                                       "-Update Dark 600 Dpi: Man %u,%u, Update %u"};
constexpr CalibratedResolution k300 = {300, 3, "-Offset calibration 300 Dpi results : Ret %d, ADC %d (%.1f ms)",
                                       "Offset calibration result 300Dpi : Ret %d, ADC %d (%.1f ms)",
                                       "-Update Dark 300 Dpi: Man %u,%u, Update %u"};

}  // namespace

// Returns a copy made under the lock, so the valid flags and offsets a caller sees belong to one
// calibration even if RunOffsetCalibration or UsbDisconnect changes them meanwhile.
CSorterDevice::DarkOffsets CSorterDevice::Dark() const {
    std::lock_guard<std::mutex> lock(darkMutex_);
    return dark_;
}

// The external front end's path when the record's sensor flags have bit 3 or bit 4 set.
static bool InternalAfe(const DeviceDescription& d) { return !d.pixelInterleaved[0] && !d.pixelInterleaved[1]; }

// Measures 600 dpi, then 300 dpi, collecting into a local that replaces dark_ in one step at the
// end. Readers therefore see the previous set or the complete new one, and darkMutex_ is not held
// during the slow measurements. Returns 1 only if the parameter reload and both measurements
// succeeded.
int CSorterDevice::RunOffsetCalibration() {
    const uint32_t tag = LogSerial();
    // Kept because the fields are working state that SetAcquisitionResolutions overwrites. They
    // are put back after the loop, which has no early exit, so a failed measurement restores them
    // too. Only the fields are restored; no resolution command is sent to the device here.
    const uint32_t front = front_.resolution, rear = rear_.resolution;
    int result = PageDiagnostics().SendReloadFlashParams(0, 1);
    const bool internalAfe = InternalAfe(Description());
    DarkOffsets found;
    for (const CalibratedResolution* r : {&k600, &k300}) {
        const auto started = std::chrono::steady_clock::now();
        int32_t offset = 0;
        // The result accumulates over the reload and both passes. If the 600 dpi pass gives 0, the
        // 300 dpi pass still runs and is logged, but its offset is marked not valid as well.
        result &= imageCalib_.DarkOffsetCalibration(&offset, r->dpi == 600, internalAfe);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        LOG_LINE(tag, LOG_MESS, r->resultLine, result, offset, ms);
        const bool valid = result == 1;
        if (r->dpi == 600) {
            found.valid600 = valid;
            // An offset that is not valid is stored as 0, but 0 can also be a measured value, so
            // readers must test the flag and not the offset.
            found.offset600 = valid ? static_cast<uint32_t>(offset) : 0;
        } else {
            found.valid300 = valid;
            found.offset300 = valid ? static_cast<uint32_t>(offset) : 0;
        }
        if (!valid) {
            char text[96];
            std::snprintf(text, sizeof text, r->trapText, 0, offset, ms);
            SendDeviceErrorTrap(kTrapOffsetCalibration, text);
        }
    }
    front_.resolution = front;
    rear_.resolution = rear;
    {
        std::lock_guard<std::mutex> lock(darkMutex_);
        dark_ = found;
    }
    return result;
}

// For each resolution with a valid offset, reads the sensor's current values for that mode, puts
// the stored offset in place of the one read and sends the whole record back, lights and pga
// unchanged. Nothing is returned: a resolution that can't be read is skipped and StartFeeding
// carries on.
void CSorterDevice::UpdateDarkCalibration() {
    const uint32_t tag = LogSerial();
    LOG_LINE(tag, LOG_CALL, "-UpdateDarkCalibration()");
    const DarkOffsets dark = Dark();
    const bool internalAfe = InternalAfe(Description());
    for (const CalibratedResolution* r : {&k600, &k300}) {
        const bool valid = r->dpi == 600 ? dark.valid600 : dark.valid300;
        const uint32_t offset = r->dpi == 600 ? dark.offset600 : dark.offset300;
        halvo::CisValues values;
        // The flag is tested first, so a resolution without a valid offset costs no exchange with
        // the device.
        if (!valid || !Calibration().MiniUploadCISValues(&values, 0, r->mode)) continue;
        LOG_LINE(tag, LOG_MESS, r->updateLine, values.eafeDac, values.afe & 15, offset);
        CisParameters record;
        record.flags = kUpdateFlags;
        for (int i = 0; i < 4; ++i) record.lights[i] = values.leds[i];
        record.lines = kUpdateLines;
        record.dpi = r->mode;
        record.pga = values.pga;
        // Just one of the two offset fields is set, by the front end in use; the other keeps the
        // default of CisParameters. The internal one takes four bits, the external one the low 16
        // bits of the offset.
        if (internalAfe) record.afe = static_cast<uint16_t>(offset & kInternalOffsetBits);
        else record.eafeOffset = static_cast<uint16_t>(offset);
        uint16_t words[ImageCalib::kWords];
        ImageCalib::Words(record, words);
        PageDiagnostics().CisTest(words, sizeof words);
    }
}

// Reads or writes one compensation set, as the flags say. The buffer must hold the full size for
// its resolution, since no length is passed in. The setting matters only when writing, and
// secondFlags is only logged. Returns 0 on a null buffer or a failed transfer, with the device
// error set in both cases.
int CSorterDevice::SendCompensationTables(uint8_t* tables, uint8_t flags, uint8_t secondFlags, uint16_t setting) {
    const uint32_t tag = LogSerial();
    LOG_LINE(tag, LOG_CALL, "-SendCompensationTables(0x%08lx,0x%02x,0x%02x)", Hex(tables), flags, secondFlags);
    if (!tables) {
        SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    // The & binds tighter than the ?:, so this tests the 300 dpi flag; without it the set has the
    // 600 dpi size.
    const uint32_t size = flags & kCompensation300 ? kCompensationSet300Bytes : kCompensationSet600Bytes;
    const uint16_t value = flags & kCompensationValueBits;
    int result;
    if (flags & kCompensationRead) {
        LOG_LINE(tag, LOG_MESS, "-SendCompensationTables - Read mode - Sz %u", size);
        // Held over both commands, so that no other holder of the command mutex can get between
        // the reload and the read that depends on it.
        std::lock_guard<platform::RecursiveMutex> command(CommandMutex());
        result = PageDiagnostics().SendReloadFlashParams(value, 1) &&
                 Commands().ReadStoredCompensationSet(value, tables, size);
    } else {
        LOG_LINE(tag, LOG_MESS, "-SendCompensationTables - Write mode - Sz %u", size);
        result = Commands().WriteCompensationSet(value, setting, tables, size, (flags & kCompensationFlash) != 0);
    }
    if (!result) SetDeviceError(kDeviceErrorUsbCommunication, __LINE__);
    TraceFwLogInfo();
    return result;
}

int CSorterDevice::CreateCompensantionTablesForEachPass(const PassTables& passes) {
    const RegistryParams* params = Services().params;
    // Passes SendCompensationTables as the transfer, so each set the shared routine sends goes
    // through the checks and error reporting above. Without registry parameters the tables are not
    // saved.
    return page::CreateCompensantionTablesForEachPass(
        [this](uint8_t* set, uint8_t flags, uint8_t secondFlags, uint16_t setting) {
            return SendCompensationTables(set, flags, secondFlags, setting);
        },
        LogSerial(), passes, params && params->SaveCompensationTables != 0);
}

// Copies the values of mode 0 to the host. A null pointer, a count below kCisCalibValues or a
// failed read returns 0 and leaves the host's buffer untouched.
int CSorterDevice::GetCisCalibration(uint32_t* values, uint32_t count) {
    halvo::CisValues v;
    if (!values || count < kCisCalibValues || !Calibration().MiniUploadCISValues(&v, 0, 0)) return 0;
    // The position is the meaning for the host: index 0 is running, 1 to 4 the lights, 5 afe, 6
    // shading, 7 gainRange, 8 error, 9 eafeDac and 10 pga. Reordering would silently change what
    // it reads.
    const uint32_t record[kCisCalibValues] = {v.running, v.leds[0],   v.leds[1], v.leds[2], v.leds[3], v.afe,
                                              v.shading, v.gainRange, v.error,   v.eafeDac, v.pga};
    std::copy(std::begin(record), std::end(record), values);
    return 1;
}

// The fields are set before the command and stay set if it fails. ReadDibImageBuffer later takes
// each side's dpi from them, so they must match the scan whose image is read.
int CSorterDevice::SetAcquisitionResolutions(uint32_t front, uint32_t rear) {
    front_.resolution = front;
    rear_.resolution = rear;
    return Commands().SendSettingDpi(front, front, rear, rear, 0);
}

int CSorterDevice::ReadDibImageBuffer(uint32_t side, BYTE* image, uint32_t capacity) {
    CHalvoAcquisition::SideSettings settings;
    // Side 1 is the front; any other number is handled as the rear, here and in the choice of the
    // pixelInterleaved entry below.
    settings.dpi = side == 1 ? front_.resolution : rear_.resolution;
    settings.saveNativeImage = Services().params && Services().params->SaveNativeImage != 0;
    // A sensor of three bytes a pixel gives its side as three colour planes.
    if (Description().pixelInterleaved[side == 1 ? 0 : 1]) settings.turn = RotateInvertColourPlanes;
    return AcquisitionUnit().ReadDibImageBuffer(side, image, capacity, settings);
}

int CSorterDevice::UsbDisconnect(int noEvent, int clearEntry, int hostDisconnection) {
    {
        std::lock_guard<std::mutex> lock(darkMutex_);
        // Clearing the flags is enough: UpdateDarkCalibration skips an offset that is not valid,
        // so nothing measured before the disconnection is sent until RunOffsetCalibration has run
        // again.
        dark_.valid600 = dark_.valid300 = false;
    }
    ForgetAutoCalibration();
    return halvo::CSorterDevice::UsbDisconnect(noEvent, clearEntry, hostDisconnection);
}

}  // namespace page
