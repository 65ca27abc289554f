// The device object's vendor-request commands: each takes the command mutex, sends its request
// through the transport methods and reports a failed command (device error 2) when the transfer
// fails.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/EventLogger.h"
#include "quirn/protocol/Requests.h"
#include "settings/RegistryParams.h"
#include "device/LogPointer.h"
#include "quirn/device/SorterDevice.h"
#include "platform/clock.h"
#include "transport/MutexHold.h"

namespace {

constexpr uint32_t kMaxEepromRead = 128;
constexpr uint32_t kMaxEepromWrite = 32;
// WriteE2Prom refuses start addresses 0 to 7, while ReadE2Prom may still read them.
constexpr uint32_t kProtectedEepromBytes = 8;
constexpr uint32_t kMaxFpgaSerial = 255;
constexpr uint32_t kConfigurationFailed = 255;
constexpr DWORD kConfigurationSettleMs = 500;
constexpr DWORD kManufacturingSettleMs = 200;
// The request value that stands for 100 percent in SendFrankingStampParameter.
constexpr uint32_t kFrankingFullScale = 660;
// A bulk read that ends inside a USB packet would overrun on a real bus: the caller's buffer
// takes whole packets, the last piece of a transfer goes through a scratch buffer.
constexpr uint32_t kPacketGrain = 512;

}  // namespace

// Takes no lock itself, so a caller that needs several transfers kept together holds the mutex
// around them. It reports no device error either: ReadAcquiredData and ChangeUserConfiguration
// call CommandFailed on their own.
bool CSorterDevice::VendorRequest(bool out, BYTE request, DWORD value, DWORD index, void* data, DWORD length,
                                  DWORD* received) {
    BYTE setup[sizeof(UsbSetupPacket)];
    UsbDeviceLinux::BuildSetupPacket(setup, out, request, value, index, length);
    if (out) {
        // A request without data still hands WriteControl a valid pointer; the length of 0 says
        // that nothing follows.
        static const BYTE kNoData = 0;
        return WriteControl(setup, data ? data : &kNoData, length);
    }
    DWORD got = 0;
    if (!ReadControl(setup, data, length, &got)) return false;
    // Passing received makes a short reply acceptable and leaves the caller to judge the count.
    // Without it, anything but the full length is a failure.
    if (received) {
        *received = got;
        return true;
    }
    if (got == length) return true;
    LOG_LINE(numericSerial_, LOG_ERROR, "-Request %u: %u of %u reply bytes", request, got, length);
    return false;
}

// Reads transfer bytes from the pipe but never stores more than size. With size 5000 and transfer
// 8192, 4608 bytes go straight into the buffer, 3584 into the scratch buffer, and 392 of those are
// copied, so *got ends at 5000.
bool CSorterDevice::ReadBulkInto(void* buffer, uint32_t size, uint32_t transfer, DWORD timeoutMs, DWORD* got) {
    auto* out = static_cast<uint8_t*>(buffer);
    *got = 0;
    const uint32_t direct = transfer <= size ? transfer : size / kPacketGrain * kPacketGrain;
    // A buffer under 512 bytes that is smaller than the transfer gives direct 0; the whole
    // transfer then goes through the scratch buffer.
    bool ok = direct == 0 || ReadBulk(kBulkInPipe, out, direct, timeoutMs, got);
    // The rest is asked for only when the first read came in full. A short first read ends the
    // transfer, and its count is still passed back in *got.
    if (ok && *got == direct && direct < transfer) {
        std::vector<uint8_t> tail(transfer - direct);
        DWORD tailGot = 0;
        ok = ReadBulk(kBulkInPipe, tail.data(), static_cast<DWORD>(tail.size()), timeoutMs, &tailGot);
        const uint32_t keep = std::min<uint32_t>(tailGot, size - direct);
        std::memcpy(out + direct, tail.data(), keep);
        *got += keep;
    }
    return ok;
}

// Called after a failed transfer. The device error is set in any case, the trap is sent only when
// there is a call text.
void CSorterDevice::CommandFailed(const char* callText) {
    SetDeviceError(kDeviceErrorUsbCommunication, __LINE__);
    if (callText) SendUsbDriverErrorTrap(2, callText, callText);
}

int CSorterDevice::GetPhotosStatus(uint32_t* status) {
    LOG_LINE(numericSerial_, LOG_CALL, "-GetPhotosStatus(%p)", static_cast<void*>(status));
    if (!status) {
        SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    const bool ok = VendorCommand(false, quirn::kReadPhotocells, 0, 0, status, 4);
    LOG_LINE(numericSerial_, LOG_RETURN, "-GetPhotosStatus: %08x (Ret %u)", *status, ok ? 1 : 0);
    return ok ? 1 : 0;
}

int CSorterDevice::SendDPM(uint32_t documentsPerMinute) {
    // Zero is refused before anything is sent, which is also how SetMaxDpm turns down a limit of
    // 0.
    if (documentsPerMinute == 0) {
        SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    uint8_t data[2] = {static_cast<uint8_t>(documentsPerMinute), 0};
    char text[32];
    std::snprintf(text, sizeof text, "SendDPM(%d)", static_cast<int>(documentsPerMinute));
    return VendorCommand(true, quirn::kDocumentsPerMinute, 1, 0, data, sizeof data, text) ? 1 : 0;
}

int CSorterDevice::SetMaxDpm(int documentsPerMinute) {
    // The sign is tested before the cast, because -1 would become 4294967295 and pass SendDPM's
    // test for zero.
    if (documentsPerMinute < 0 || !SendDPM(static_cast<uint32_t>(documentsPerMinute))) return 0;
    // Both speeds change only after the command succeeded, so a failed call leaves the former
    // limit in force.
    speedLimit_ = lastSpeed_ = static_cast<uint32_t>(documentsPerMinute);
    LOG_LINE(numericSerial_, LOG_MESS, "-Max DPM : %d", documentsPerMinute);
    return 1;
}

int CSorterDevice::GetMaxDpm(int* documentsPerMinute) {
    LOG_LINE(numericSerial_, LOG_CALL, "-GetMaxDpm(0x%08lx)", Hex(documentsPerMinute));
    if (!documentsPerMinute) return 0;
    *documentsPerMinute = static_cast<int>(Configuration().maxDocumentsPerMinute);
    return 1;
}

int CSorterDevice::ReadE2Prom(uint32_t address, void* buffer, uint32_t length) {
    // Takes 1 to 128 bytes. Bad arguments return 0 without setting a device error, so the caller
    // can't tell them from a failed request by the result alone.
    if (!buffer || length == 0 || length > kMaxEepromRead) return 0;
    char text[96];
    std::snprintf(text, sizeof text, "ReadE2Prom(0x%08x,0x%08lX,%u)", address, Hex(buffer), length);
    return VendorCommand(false, quirn::kReadEeprom, address, 0, buffer, length, text) ? 1 : 0;
}

int CSorterDevice::WriteE2Prom(uint32_t address, const void* data, uint32_t length) {
    if (address < kProtectedEepromBytes || !data || length == 0 || length > kMaxEepromWrite) return 0;
    char text[96];
    std::snprintf(text, sizeof text, "WriteE2Prom(0x%08x,0x%08lX,%u)", address, Hex(data), length);
    // The cast is needed because VendorCommand has one non-const data pointer for both directions;
    // this is an outgoing request.
    return VendorCommand(true, quirn::kWriteEeprom, address, 0, const_cast<void*>(data), length, text) ? 1 : 0;
}

// The selector's bits 0 to 3 are the data type, bits 4 to 7 the bank; bit 6 also switches the
// rounding up of image reads off. The scanner sends whole transfer units, which may be more
// than the caller's buffer holds: the part beyond it is read off the pipe and dropped.
int CSorterDevice::ReadAcquiredData(uint8_t selector, uint32_t unused, void* buffer, uint32_t size,
                                    uint32_t* received) {
    LOG_LINE(numericSerial_, LOG_CALL, "-ReadAcquiredData(%d,%u,0x%08lX,%u,0x%08lX)", selector, unused, Hex(buffer),
             size, Hex(received));
    if (size == 0 || !buffer || !received) return 0;
    *received = 0;
    // Selector 0x42 gives type 2, bank 4 and no rounding up. Bit 6 is part of the bank as well, so
    // banks 4 to 7 and 12 to 15 are the ones read without rounding.
    const uint32_t type = selector & 0x0F;
    const uint32_t bank = selector >> 4 & 0x0F;
    const bool roundUp = (selector & 0x40) == 0;
    uint64_t transfer = 0;
    uint64_t units = 0;
    DWORD timeoutWord = 8192;
    switch (type) {
        case 0:
            // Widened to 64 bits first, since adding 4095 to a size near the 32-bit limit would
            // wrap. A size of 5000 becomes 8192 bytes, asked for as 64 units of 128.
            transfer = (static_cast<uint64_t>(size) + 4095) / 4096 * 4096;
            units = transfer / 128;
            timeoutWord = 4096;
            break;
        case 1:
        case 2:
            // A size of 10000 gives 2 units, or 16384 bytes, with rounding, and 1 unit, or 8192
            // bytes, without.
            units = size / 8192 + (size % 8192 != 0 && roundUp ? 1 : 0);
            transfer = units * 8192;
            break;
        case 3:
            // This type always rounds down, so a size under 8192 ends with no units and is refused
            // below.
            transfer = size / 8192 * 8192;
            units = size / 8192;
            break;
        default: return 0;
    }
    // The count travels in the 16-bit value field of the setup packet. The limit also keeps the
    // transfer within 32 bits for the cast below: 65535 units of 8192 are 536862720 bytes.
    if (units == 0 || units > 0xFFFF) {
        SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    const auto start = std::chrono::steady_clock::now();
    bool ok;
    DWORD got = 0;
    {
        // Held from the request to the end of the bulk read, so that another holder's request
        // can't come between them and mix its data into this one's.
        MutexHold bulk(bulkDataMutex_);
        // The type goes in the low byte of the value and the bank in the high byte: type 2 of bank
        // 4 is 1026.
        ok = VendorRequest(true, quirn::kAcquiredData, type + bank * 256, static_cast<DWORD>(units), nullptr, 0);
        LOG_LINE(numericSerial_, LOG_MESS, "-TRASF TO BE REMOVED %d", static_cast<int>(transfer));
        if (ok) ok = ReadBulkInto(buffer, size, static_cast<uint32_t>(transfer), timeoutWord, &got);
    }
    *received = got;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // KB per millisecond is close enough to MB per second for the log; the test avoids dividing by
    // a time of zero.
    LOG_LINE(numericSerial_, LOG_MESS, "-TRASF %u KB, %.0f ms, %.0f MB/s", got / 1024, ms,
             ms > 0 ? got / 1024 / ms : 0.0);
    // *received is already set here, so a failed call can still show how many bytes arrived before
    // the failure.
    if (ok) return 1;
    char text[96];
    std::snprintf(text, sizeof text, "ReadAcquiredData(%d,%u,0x%08lX,%u,0x%08lX)", selector, unused, Hex(buffer), size,
                  Hex(received));
    CommandFailed(text);
    return 0;
}

// Returns the configuration that the device reports after the change, not the one asked for; the
// caller has to compare the two.
uint32_t CSorterDevice::ChangeUserConfiguration(uint32_t configuration, const void* data, uint32_t length) {
    LOG_LINE(numericSerial_, LOG_CALL, "-ChangeUserConfiguration(%u)", configuration);
    // Null data is accepted only with length 0, and the length has to fit the 16-bit length field
    // of the setup packet.
    if ((length > 0 && !data) || length > 0xFFFF) {
        SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return kConfigurationFailed;
    }
    uint32_t inForce = 0;
    bool ok;
    {
        MutexHold command(commandMutex_);
        ok = VendorRequest(true, quirn::kUserConfiguration, configuration, 0, const_cast<void*>(data), length);
        if (ok) {
            // The wait is made with the command mutex held, so no other holder sends a command
            // while the device settles, and the read-back belongs to this change.
            Sleep(kConfigurationSettleMs);
            ok = VendorRequest(false, quirn::kUserConfiguration, 0, 0, &inForce, 4);
        }
    }
    // The mutex is released by now, so the error report below does not hold up other commands.
    if (ok) return inForce;
    char text[64];
    std::snprintf(text, sizeof text, "ChangeUserConfiguration(%u)", configuration);
    CommandFailed(text);
    return kConfigurationFailed;
}

// Starts from the stored features_ and lays the current settings over them; fields not set here
// keep the stored value.
DeviceFeatureInputs CSorterDevice::FeatureInputsNow() const {
    DeviceFeatureInputs in;
    {
        // Covers the stored features, the document type and its settings, so these belong to the
        // same moment. The values after the block are read without this lock.
        std::lock_guard<std::mutex> lock(acquisitionMutex_);
        in = features_;
        const uint32_t type = currentDocType_;
        // There are two sets of settings: the first for cheques, the second shared by all other
        // document types.
        const AcquisitionSetting& setting = acquisition_.settings[type == kDocTypeCheque ? 0 : 1];
        // A document type outside the table falls back to the card's mode, which keeps the index
        // in range.
        in.workingMode = workingMode_[type < kDocTypes ? type : kDocTypeCard];
        in.frontResolutions[0] = setting.resolution[0];
        in.rearResolutions[0] = setting.resolution[1];
    }
    // Without the registry parameters these three fields stay as features_ had them.
    if (const RegistryParams* p = services_.params) {
        in.errPrinter = static_cast<uint8_t>(p->ErrPrinter);
        in.dfdType = static_cast<int32_t>(p->DFDType);
        in.enableAlignment = static_cast<int32_t>(p->EnableAlignment);
    }
    in.highestPocket = static_cast<uint8_t>(Configuration().pockets);
    in.transferMode = GetTransferMode();
    in.veryLongDocument = parameterChecks_->ExtendedValue(CExtendedParams::kEnableVLD, 0) != 0;
    in.documentLength = parameterChecks_->ExtendedValue(CExtendedParams::kFeatureLength, 0);
    in.cardTrueColour = cardTrueColour_;
    in.firstPacketSwitch = packetTransfer_ ? 1 : 0;
    return in;
}

int CSorterDevice::SendDeviceFeatures() {
    LOG_LINE(numericSerial_, LOG_CALL, "-SendDeviceFeatures()");
    auto record = BuildDeviceFeatures(FeatureInputsNow());
    const bool sent =
        VendorCommand(true, quirn::kDeviceFeatures, 0, 0, record.data(), record.size(), "SendDeviceFeatures()");
    return sent ? 1 : 0;
}

int CSorterDevice::SendDeviceFlags(const void* context, uint32_t flagA, uint32_t flagB, uint32_t flagC) {
    LOG_LINE(numericSerial_, LOG_CALL, "-SendDeviceFlags(%p,%u,%u,%u)", context, flagA, flagB, flagC);
    // The bits do not follow the argument order: flagB is bit 0, flagA bit 1 and flagC bit 2. Any
    // nonzero flag counts as set, so (1,0,1) sends 6.
    const DWORD value = (flagB ? 1u : 0u) | (flagA ? 2u : 0u) | (flagC ? 4u : 0u);
    return VendorCommand(true, quirn::kDeviceFlags, value, 0, nullptr, 0) ? 1 : 0;
}

int CSorterDevice::FirmwareSwitchAlign(uint32_t argument) {
    LOG_LINE(numericSerial_, LOG_CALL, "-FirmwareSwitchAlign(%u)", argument);
    return VendorCommand(true, quirn::kSwitchAlign, 0, 0, nullptr, 0) ? 1 : 0;
}

// Refreshes the fields of features_ that FeatureInputsNow copies, so SendDeviceFeatures sends the
// earlier values until this has run.
int CSorterDevice::ReadDeviceConfiguration() {
    const int ok = serviceData_->ReadDeviceConfiguration();
    const DeviceConfiguration configuration = serviceData_->Configuration();
    // A limit of 0 takes the device's pocket count and a higher one is cut to it, while a lower
    // one stays: with 12 pockets, 20 becomes 12 and 6 remains 6.
    if (maxPocket_ == 0 || maxPocket_ > configuration.pockets) maxPocket_ = configuration.pockets;
    // Taken only after the configuration has been read, so the lock is not held during that read.
    std::lock_guard<std::mutex> lock(acquisitionMutex_);
    features_.configurationWord = static_cast<uint8_t>(configuration.configurationWord);
    features_.alignmentValue = static_cast<uint8_t>(configuration.alignmentValue);
    features_.ultrasonicPresent = configuration.ultrasonicDetector;
    return ok;
}

int CSorterDevice::EndManufacturingDataTransfer() {
    // The settle and the request, with no other command in between.
    MutexHold command(commandMutex_);
    Sleep(kManufacturingSettleMs);
    return VendorCommand(true, quirn::kEndManufacturingTransfer, 0, 0, nullptr, 0) ? 1 : 0;
}

int CSorterDevice::SendFrankingStampParameter(uint32_t percent) {
    if (percent > 100) {
        SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    // Multiplied before dividing, as dividing first would give 0 for every percentage under 100.
    // 50 percent sends 330, and 33 percent sends 217 with the fraction dropped.
    return VendorCommand(true, quirn::kFrankingStamp, percent * kFrankingFullScale / 100, 0, nullptr, 0) ? 1 : 0;
}

int CSorterDevice::SendEventData(uint32_t eventNumber, uint32_t value) {
    LOG_LINE(numericSerial_, LOG_CALL, "-SendEventData(%u,%u)", eventNumber, value);
    // The event number goes in the request's index and the value follows as four data bytes.
    // MICRTransfer uses it with event 2 and the document's ID.
    const int result = VendorCommand(true, quirn::kEventData, 0, eventNumber, &value, 4) ? 1 : 0;
    LOG_LINE(numericSerial_, LOG_RETURN, "-SendEventData: %u", result);
    return result;
}

int CSorterDevice::FPGARs232Write(const void* data, uint32_t length) {
    if (!data || length == 0 || length > kMaxFpgaSerial) return 0;
    char text[64];
    std::snprintf(text, sizeof text, "FPGARs232Write(0x%08lX,%d)", Hex(data), static_cast<int>(length));
    return VendorCommand(true, quirn::kFpgaSerialWrite, 1, 0, const_cast<void*>(data), length, text) ? 1 : 0;
}

// The count is a single byte, so it can't exceed the 255 bytes that FPGARs232Read takes at once. A
// count of 0 must not be passed on, because the read refuses a zero length.
int CSorterDevice::FPGARs232GetLen(uint8_t* waiting) {
    if (!waiting) return 0;
    char text[64];
    std::snprintf(text, sizeof text, "FPGARs232GetLen(0x%08lX)", Hex(waiting));
    return VendorCommand(false, quirn::kFpgaSerialLength, 1, 0, waiting, 1, text) ? 1 : 0;
}

int CSorterDevice::FPGARs232Read(void* buffer, uint32_t length) {
    if (!buffer || length == 0 || length > kMaxFpgaSerial) return 0;
    char text[64];
    std::snprintf(text, sizeof text, "FPGARs232Read(0x%08lX, %u)", Hex(buffer), length);
    return VendorCommand(false, quirn::kFpgaSerialRead, 1, 0, buffer, length, text) ? 1 : 0;
}
