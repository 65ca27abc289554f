// The engine's service entries: diagnostics of motors, LEDs, solenoid, photocells and the
// double-feed detector, magnetic and detector sample captures, acquisition, flash, firmware,
// manufacturing and printer services, and the engine-level start-up and clean-up calls. They
// run the device entries' frame without the request-server lock.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "device/AcquisitionSettings.h"
#include "entry/EntryFrame.h"
#include "entry/ServiceEntries.h"
#include "platform/clock.h"
#include "quirn/protocol/Requests.h"

namespace {

// The states a service entry works in.
enum class States { Any, COF, COFF, OffLine, OnLine, OnLineOrFeeding };

// COF covers ChangeParameters, OnLine and OffLine, and COFF adds Feeding to them. The switch has
// no default; a value outside the enumeration falls through to false and admits nothing.
bool Admits(States states, uint32_t state) {
    const bool cof = state == kDeviceStateChangeParameters || state == kDeviceStateOnLine || state == kDeviceStateOffLine;
    switch (states) {
        case States::Any: return true;
        case States::COF: return cof;
        case States::COFF: return cof || state == kDeviceStateFeeding;
        case States::OffLine: return state == kDeviceStateOffLine;
        case States::OnLine: return state == kDeviceStateOnLine;
        case States::OnLineOrFeeding: return state == kDeviceStateOnLine || state == kDeviceStateFeeding;
    }
    return false;
}

// The order decides which error a caller sees when both the arguments and the state are wrong: 12
// with ArgumentsFirst, 13 with StateFirst.
enum class Order { ArgumentsFirst, StateFirst };

// The checks in their order: identifier (API error 10), device object (11), then the arguments
// (12) and the state (13), the state first for the measurements. The device when all pass.
CSorterDevice* Checked(EntryFrame& frame, uint32_t id, States states, bool argumentsValid,
                       Order order = Order::ArgumentsFirst) {
    // A null result means that the API error has been dealt with on the way, so callers just
    // return 0. The frame itself is not tested here; callers must do that before they call.
    CSorterDevice* device = frame.Device(id);
    if (!device) return nullptr;
    // The state is read once, so both places that test it below judge the same value even if the
    // device changes state in between.
    const bool admitted = Admits(states, device->GetDeviceState());
    if (order == Order::StateFirst && !admitted) {
        frame.InvalidState(*device, id);
        return nullptr;
    }
    if (!argumentsValid) {
        frame.InvalidParameter();
        return nullptr;
    }
    if (!admitted) {
        frame.InvalidState(*device, id);
        return nullptr;
    }
    return device;
}

// The checks of a sample capture into the caller's buffer: the state first, then the buffer,
// its length and a duration of 1 to 500.
CSorterDevice* CheckedCapture(EntryFrame& frame, uint32_t id, uint32_t duration, const void* buffer,
                              const uint32_t* length) {
    // Tests the frame itself, so f51 and f134 can call it directly. With StateFirst, a null buffer
    // sent in a state other than OffLine is reported as a state error.
    if (!frame) return nullptr;
    return Checked(frame, id, States::OffLine, buffer && length && duration >= 1 && duration <= 500, Order::StateFirst);
}

// A failed exchange of a diagnostic: API error 15, logged by the entries that log it; 0.
int UsbFailed(EntryFrame& frame, bool logged) {
    // The error is set whether or not it is logged. The logged line carries the source line of
    // this helper, not that of the entry which failed.
    frame.App().SetApiError(kApiErrorUsbCommunication);
    if (logged) frame.Log(__LINE__, LOG_ERROR, "API : %d", static_cast<int>(kApiErrorUsbCommunication));
    return 0;
}

// Flattens the operation's result: any non-zero value, a negative one included, becomes 1.
int OneOr14(EntryFrame& frame, int result) { return result ? 1 : frame.OperationFailed(); }

// What other engines of the family do and this one does not: the checks, then 0 with the API
// error as it was.
int NotSupported(EntryFrame& frame, uint32_t id, States states, bool argumentsValid = true) {
    // Checked is called for its errors alone and its device is ignored. A caller therefore gets 0
    // in either case, but a bad identifier, argument or state still sets its own API error.
    if (frame) Checked(frame, id, states, argumentsValid);
    return 0;
}

// Services whose device operation this engine does not have yet: the checks, then the
// engine's failure.
int NotAvailable(EntryFrame& frame, uint32_t id, States states, bool argumentsValid = true) {
    // Unlike NotSupported, passing all the checks ends in OperationFailed, so the caller finds an
    // API error either way.
    return frame && Checked(frame, id, states, argumentsValid) ? frame.OperationFailed() : 0;
}

// Magnetic and detector samples come through the magnetic channel in blocks of 64 samples;
// the block count is a 16-bit number.
constexpr uint32_t kMinimumSampleRead = 8192;
// 64 samples of two bytes each.
constexpr uint32_t kSampleBlockBytes = 128;
constexpr uint32_t kMaxSampleValues = 12288;
// 24576 bytes, which is 192 whole blocks.
constexpr uint32_t kValuesReadBytes = kMaxSampleValues * 2;
constexpr uint32_t kPowerChannel = 50;
// Used by the f51 overload that returns signed values; the raw f51 and f18 capture with
// kPowerChannel.
constexpr uint32_t kValuesChannel = 0xFFFF;
constexpr uint32_t kWaveformKind = 1;
// The pause between the end of the capture commands and the question for the captured size.
constexpr DWORD kSettleMs = 10;
constexpr double kSampleFactor = 0.25;  // of the magnetic-signal scale in thousandths

uint32_t WholeBlockBytes(uint32_t sizeBytes) {
    // Rounds up to whole blocks: 1000 bytes are 500 samples, (500 + 63) / 64 gives 8 blocks, and
    // the result is 1024 bytes. The 16-bit count keeps the result at or below 65535 × 128 =
    // 8388480 bytes; a size of exactly 65536 blocks comes out as 0.
    return static_cast<uint16_t>((sizeBytes / 2 + 63) / 64) * kSampleBlockBytes;
}

uint16_t SampleAt(const std::vector<uint8_t>& bytes, uint32_t i) {
    // Samples are little-endian: the bytes 0x34, 0x12 give 0x1234. There is no range check, so `i`
    // must stay below half the size of `bytes`; callers limit their counts to what they allocated.
    return static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
}

// Turns a failed allocation into false, so that the exception does not leave the entry. On success
// the buffer is all zeros, whatever it held before.
bool Allocate(std::vector<uint8_t>& buffer, uint32_t bytes) {
    try {
        buffer.assign(bytes, 0);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// The captured samples of `sizeBytes` to the caller: a read of at least 8192 bytes that the
// caller's buffer must take, of which the caller gets what the scanner sent.
int CopySamplesOut(EntryFrame& frame, CSorterDevice& device, uint32_t sizeBytes, unsigned char* buffer,
                   uint32_t* length) {
    // The request is cut to the caller's room and then raised to the minimum read. With 20000
    // captured bytes, the whole blocks make 20096; a room of 10000 gives a read of 10000. With
    // 1000 captured bytes and the same room, the read is 8192.
    const uint32_t count = std::max(std::min(WholeBlockBytes(sizeBytes), *length), kMinimumSampleRead);
    // After the line above this holds exactly when the caller's room is below 8192 bytes, however
    // few samples were captured.
    if (*length < count) return frame.InvalidParameter();
    std::vector<uint8_t> samples;
    if (!Allocate(samples, count)) {
        *length = 0;
        // Out of memory gives 0 with an empty length and leaves the API error alone.
        return 0;
    }
    uint32_t received = 0;
    if (!device.ReadMicrWaveform(kWaveformKind, samples.data(), count, &received)) return frame.OperationFailed();
    // The reported number is limited to the request, so the copy stays inside both the local
    // vector and the caller's buffer.
    const uint32_t kept = std::min(received, count);
    std::memcpy(buffer, samples.data(), kept);
    *length = kept;
    return 1;
}

}  // namespace

// Only OffLine passes the state check; in that state the result is still 0, with the API error
// unchanged.
int f1(uint32_t id) {
    EntryFrame frame(__FILE__, __LINE__, LOG_CALL, "LoadCompensationTables(%u)", id);
    return NotSupported(frame, id, States::OffLine);
}

// The LED currents of every pass.
int f2(uint32_t id, unsigned char* data, uint32_t length) {
    constexpr uint32_t kLedPasses = 4;
    EntryFrame frame(__FILE__);
    // Any state is admitted, but the identifier and the device object are still checked. The
    // length may exceed kLedBlockBytes and is passed on whole.
    CSorterDevice* device = frame ? Checked(frame, id, States::Any, data && length >= kLedBlockBytes) : nullptr;
    return device ? OneOr14(frame, device->SetImageLeds(data, length, kLedPasses)) : 0;
}

int f3(uint32_t id, unsigned char* gains, uint32_t length) {
    EntryFrame frame(__FILE__);
    CSorterDevice* device = frame ? Checked(frame, id, States::Any, true) : nullptr;
    return device ? OneOr14(frame, device->SetADGains(gains, length)) : 0;
}

int f4(uint32_t id, int* offsets, uint32_t count) {
    EntryFrame frame(__FILE__);
    // The count must be exactly 3; fewer or more is an invalid parameter.
    CSorterDevice* device = frame ? Checked(frame, id, States::Any, offsets && count == 3) : nullptr;
    return device ? OneOr14(frame, device->SetADOffsets(offsets, count)) : 0;
}

// The value appears in the entry line and nowhere else.
int f5(uint32_t id, int value) {
    EntryFrame frame(__FILE__, __LINE__, LOG_CALL, "FpgaProgram(%u,%d)", id, value);
    return NotSupported(frame, id, States::Any);
}

// The unnamed parameters are not looked at, so a null pointer or a zero length changes nothing in
// the outcome.
int f6(uint32_t id, uint32_t, unsigned char*, uint32_t) {
    EntryFrame frame(__FILE__);
    return NotSupported(frame, id, States::Any);
}

int f7(uint32_t id, uint32_t, unsigned char*, uint32_t) {
    EntryFrame frame(__FILE__);
    return NotSupported(frame, id, States::Any);
}

// The motor, selector, value and parameter go to TestMotor without a range check here. A 0 from it
// counts as a failed exchange, so the caller sees API error 15 and not 14.
int f8(uint32_t id, uint32_t motor, int selector, int value, uint32_t parameter) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "MotorCommand(%u,0x%08x,%d,%d,0x%08x)", id, motor, selector, value,
                     parameter);
    CSorterDevice* device = frame ? Checked(frame, id, States::OffLine, true) : nullptr;
    if (!device) return 0;
    return device->TestMotor(motor, selector, value, parameter) ? 1 : UsbFailed(frame, true);
}

int f9(uint32_t id, uint32_t mask) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "LedCommand(%u,0x%02x)", id, mask);
    // Masks up to 63 are accepted although only bits 0 to 2 lead to a command: mask 5 toggles the
    // first and third LED, while mask 0 or 0x28 sends nothing and still returns 1.
    CSorterDevice* device = frame ? Checked(frame, id, States::OffLine, mask < 64) : nullptr;
    if (!device) return 0;
    // Bits 0 to 2 each toggle one LED; the commands already sent stay sent.
    for (uint32_t bit = 0; bit < 3; ++bit)
        if (mask & 1u << bit && !device->LedToggle(quirn::kFirstLed + bit)) return UsbFailed(frame, false);
    return 1;
}

// The value is logged but not handed to SolenoidCommand, so every value leads to the same command.
int f10(uint32_t id, uint32_t value) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "SolenoidCommand(%u,%u)", id, value);
    CSorterDevice* device = frame ? Checked(frame, id, States::OffLine, true) : nullptr;
    if (!device) return 0;
    return device->SolenoidCommand() ? 1 : UsbFailed(frame, false);
}

int f11(uint32_t id) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "SafetyEnable(%u)", id);
    return NotSupported(frame, id, States::OffLine);
}

int f12(uint32_t id, uint32_t position, uint32_t level) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "SetPhotocellDac(%u,%u,%u)", id, position, level);
    // Ten positions, 0 to 9, and a level of 0 to 100. The range check runs before the cast to a
    // byte below, so the cast loses nothing.
    CSorterDevice* device = frame ? Checked(frame, id, States::OffLine, position < 10 && level <= 100) : nullptr;
    if (!device) return 0;
    return OneOr14(frame, device->SetPhotocellDac(position, static_cast<uint8_t>(level)));
}

int f13(uint32_t id, uint32_t position, uint32_t* level) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "GetPhotocellDac(%u,%u,%p)", id, position,
                     static_cast<void*>(level));
    CSorterDevice* device = frame ? Checked(frame, id, States::OffLine, position < 10 && level) : nullptr;
    if (!device) return 0;
    // The device writes one byte, while the caller's level is 32 bits wide. Going through a local
    // byte sets all of `*level`, and a failed read leaves the caller's value untouched.
    uint8_t value = 0;
    if (!device->GetPhotocellDac(position, &value)) return frame.OperationFailed();
    *level = value;
    return 1;
}

// The pointer is neither checked nor written, so a null one does not change the outcome.
int f14(uint32_t id, uint32_t value, uint32_t* out) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "GetPowerVoltage(%u,%u,%p)", id, value, static_cast<void*>(out));
    return NotSupported(frame, id, States::OffLine);
}

int f15(uint32_t id, uint32_t* photocells) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "GetPhotocellStatus(%u,%p)", id, static_cast<void*>(photocells));
    CSorterDevice* device = frame ? Checked(frame, id, States::OffLine, photocells) : nullptr;
    if (!device) return 0;
    // The device writes straight into the caller's word; nothing clears it beforehand.
    return OneOr14(frame, device->GetPhotosStatus(photocells));
}

int f16(uint32_t id, uint32_t* out) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "GetJumpersStatus(%u,%p)", id, static_cast<void*>(out));
    return NotSupported(frame, id, States::OffLine);
}

int f17(uint32_t id, uint32_t*) {
    EntryFrame frame(__FILE__);
    return NotSupported(frame, id, States::OffLine);
}

// The magnetic head's power: the offset, largest deviation and mean deviation of a capture,
// each sample scaled as the code-line processing scales it.
int f18(uint32_t id, unsigned char duration, int32_t* power, int32_t* offset, int32_t* maximum) {
    EntryFrame frame(__FILE__);
    CSorterDevice* device =
        frame ? Checked(frame, id, States::OffLine, power && offset && maximum && duration >= 1 && duration <= 100,
                        Order::StateFirst)
              : nullptr;
    if (!device) return 0;
    uint32_t size = 0;
    // The duration counts in steps of 10 ms, so the admitted 1 to 100 mean 10 to 1000 ms.
    if (!device->CaptureMicr(duration * 10u, kPowerChannel)) return frame.OperationFailed();
    Sleep(kSettleMs);
    if (!device->ReadMicrSize(&size)) return frame.OperationFailed();
    // The size is rounded up to whole blocks for the read; the count further down is cut back by
    // what was really received.
    const uint32_t bytes = WholeBlockBytes(size);
    std::vector<uint8_t> samples;
    // At least 8192 bytes are allocated and requested, even when the captured size is 0. If the
    // memory is not there, the entry returns 0 without touching the API error or the three
    // outputs.
    if (!Allocate(samples, std::max(bytes, kMinimumSampleRead))) return 0;
    uint32_t received = 0;
    if (!device->ReadMicrWaveform(kWaveformKind, samples.data(), static_cast<uint32_t>(samples.size()), &received))
        return frame.OperationFailed();
    // Only the samples the scanner captured and sent count; without any there is no figure.
    const uint32_t count = std::min(bytes, received) / 2;
    // This must come before the two divisions by `count` below, which would otherwise divide by
    // zero.
    if (count == 0) {
        frame.Log(__LINE__, LOG_ERROR, "GETMICRPOWER: no samples");
        return frame.OperationFailed();
    }
    // With a signal scale of 1000 the factor is 1000 / 1000 × 0.25 = 0.25.
    const double scale = device->MicrSignalScale() / 1000.0 * kSampleFactor;
    std::vector<int32_t> values(count);
    // 64 bits wide because the count can reach about four million samples, whose 16-bit values can
    // add up past 32 bits. It also keeps the division by the unsigned count signed, which a
    // negative offset needs.
    int64_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // The raw sample is unsigned with its middle at 32768. At a factor of 0.25, a sample of
        // 40000 becomes (40000 - 32768) × 0.25 = 1808 and 32768 becomes 0; fractions are cut
        // toward zero.
        values[i] = static_cast<int32_t>((static_cast<int32_t>(SampleAt(samples, i)) - 32768) * scale);
        sum += static_cast<int16_t>(values[i]);
    }
    const auto mean = static_cast<int32_t>(sum / count);
    int32_t largest = 0;
    int64_t deviations = 0;
    // A second pass is needed because deviations are measured from the finished mean. For the
    // values 10, 20 and 60 the mean is 30 and the deviations are 20, 10 and 30, so the largest is
    // 30 and the power (20 + 10 + 30) / 3 = 20.
    for (int32_t value : values) {
        const int32_t deviation = value > mean ? value - mean : mean - value;
        largest = std::max(largest, deviation);
        deviations += static_cast<int16_t>(deviation);
    }
    *power = static_cast<int32_t>(deviations / count);
    *offset = mean;
    *maximum = largest;
    frame.Log(__LINE__, LOG_MESS, "GETMICRPOWER: Pwr %d, Offset %d, Max %d", *power, *offset, *maximum);
    return 1;
}

int f19(uint32_t id) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "OffLine(%u)", id);
    // OffLine itself is among the admitted states, so a repeated call succeeds; a device in
    // Feeding is refused and has to leave that state first.
    CSorterDevice* device = frame ? Checked(frame, id, States::COF, true) : nullptr;
    if (!device) return 0;
    device->SetDeviceState(kDeviceStateOffLine, 0, 1);
    frame.Log(__LINE__, LOG_RETURN, "DeviceState : DeviceOffLine");
    return 1;
}

// Ends in API error 14 once the identifier and the device object pass; none of the other arguments
// is looked at.
int f22(uint32_t id, int, uint32_t, unsigned char*, uint32_t) {
    EntryFrame frame(__FILE__);
    return NotAvailable(frame, id, States::Any);
}

int f23(uint32_t id, uint32_t value, unsigned char* data, uint32_t length) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "WriteInkJetBuffer(%u,%u,%p,%u)", id, value,
                     static_cast<void*>(data), length);
    return NotSupported(frame, id, States::Any);
}

// Reports the byte count the device object remembers from its last magnetic transfer; no new
// capture is started here.
int f24(uint32_t id, uint32_t* size) {
    EntryFrame frame(__FILE__);
    CSorterDevice* device = frame ? Checked(frame, id, States::Any, size) : nullptr;
    if (!device) return 0;
    *size = device->LastMicrTransferBytes();
    return 1;
}

// Feeding is not admitted, so the status word cannot be polled through this entry during a run.
int f25(uint32_t id, uint32_t* status) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "GetSorterStatus(%u,%p)", id, static_cast<void*>(status));
    CSorterDevice* device = frame ? Checked(frame, id, States::COF, status) : nullptr;
    if (!device) return 0;
    *status = device->StatusWord();
    return 1;
}

// The pointer must not be null although nothing is written through it: null sets the
// invalid-parameter error, while a valid pointer leaves the API error as it was.
int f26(uint32_t id, uint32_t* out) {
    EntryFrame frame(__FILE__);
    return NotSupported(frame, id, States::Any, out);
}

int f27(uint32_t id, uint32_t*) {
    EntryFrame frame(__FILE__);
    return NotSupported(frame, id, States::Any);
}

int f28(uint32_t id, uint32_t*) {
    EntryFrame frame(__FILE__);
    return NotSupported(frame, id, States::Any);
}

// One side's image read into the host's buffer. The export carries no size: the host's buffer
// must hold CSorterDevice::kMaxSideDibBytes, the largest side (5000 lines of 1280 samples and
// the header), and the read never writes more.
int f31(uint32_t id, uint32_t side, unsigned char** buffer) {
    EntryFrame frame(__FILE__);
    // The outer pointer is tested before it is followed. The host supplies the buffer itself;
    // `*buffer` is read and not replaced.
    CSorterDevice* device = frame ? Checked(frame, id, States::COFF, buffer && *buffer) : nullptr;
    if (!device) return 0;
    return OneOr14(frame, device->ReadDibImageBuffer(static_cast<uint8_t>(side), *buffer,
                                                     CSorterDevice::kMaxSideDibBytes, 0, 0));
}

// Only the waveform pointer is checked here; the capacity and the count pointer go to the device
// as given.
int f37(uint32_t id, double* waveform, uint32_t capacity, uint32_t* count) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "GetMicrWaveform(%u,%p,%u,%p)", id, static_cast<void*>(waveform),
                     capacity, static_cast<void*>(count));
    CSorterDevice* device = frame ? Checked(frame, id, States::OnLineOrFeeding, waveform) : nullptr;
    return device ? OneOr14(frame, device->GetMicrWaveform(waveform, capacity, count)) : 0;
}

int f38(uint32_t id, int setting) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "DOUBLEFEEDINGDETECTION(%u,0x%08x)", id,
                     static_cast<uint32_t>(setting));
    CSorterDevice* device = frame ? Checked(frame, id, States::Any, true) : nullptr;
    if (!device) return 0;
    const auto word = static_cast<uint32_t>(setting);
    // The whole word is passed on along with two flags cut out of it, bit 25 first and then bit
    // 24: 0x02000005 gives the flags 1 and 0, and 0x03000000 gives 1 and 1. The conversion to
    // unsigned keeps the shifts free of a sign.
    return OneOr14(frame, device->DoubleFeedingDetection(word, word >> 25 & 1, word >> 24 & 1));
}

// One of two overloads under this name, told apart by their parameters. This one writes nothing
// through its pointer.
int f39(uint32_t id, int* out) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "DOUBLEFEEDINGDETECTIONRESULT(%u,%p)", id,
                     static_cast<void*>(out));
    return NotSupported(frame, id, States::Any);
}

int f39(uint32_t id, unsigned char* buffer, unsigned char record) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "GETULTRASOUNDDFDRESULTS(%u,%p,%u)", id,
                     static_cast<void*>(buffer), record);
    CSorterDevice* device = frame ? Checked(frame, id, States::Any, true) : nullptr;
    if (!device) return 0;
    // The byte is the caller's room: both records need 80 bytes of it.
    return OneOr14(frame, device->GetUltrasoundDfdResult(buffer, record));
}

// The result of CaptureImage is returned as it is, with no API error set here for a 0.
int f40(uint32_t id, int side, int start) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "IMAGEACQUIRE(%u,%d,%d)", id, side, start);
    CSorterDevice* device = frame ? Checked(frame, id, States::COFF, true) : nullptr;
    return device ? device->CaptureImage(static_cast<uint32_t>(side), static_cast<uint32_t>(start)) : 0;
}

// The recogniser's per-character details of the last E-13B line; without one, 0 and the API
// error as it was.
int f41(uint32_t id, char* firstCharacters, int* firstValues, char* secondCharacters, int* secondValues, int* count) {
    EntryFrame frame(__FILE__);
    // GetTrelvinResults reports success as 0, the reverse of most calls here, so the result is
    // turned round below.
    CSorterDevice* device = frame ? Checked(frame, id, States::Any, true) : nullptr;
    return device && device->GetTrelvinResults(firstCharacters, firstValues, secondCharacters, secondValues, count) == 0
               ? 1
               : 0;
}

// The value is logged and then plays no part; a device that passes the checks ends in API error
// 14.
int f42(uint32_t id, int value) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "INKJETPRINT(%u,%d)", id, value);
    return NotAvailable(frame, id, States::Any);
}

int f43(uint32_t id, int* enabled) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "IsIQAEnabled(%u,%p)", id, static_cast<void*>(enabled));
    // The device object is needed for the checks only. The answer is a constant 1 and does not
    // depend on any setting of the device.
    if (!frame || !Checked(frame, id, States::COFF, enabled)) return 0;
    *enabled = 1;
    return 1;
}

int f44(uint32_t id, uint32_t documentId) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "SETDOCID(%u,%u)", id, documentId);
    // 0 is not accepted as a document number. The number can be set in OnLine alone, hence not
    // once Feeding has begun.
    CSorterDevice* device = frame ? Checked(frame, id, States::OnLine, documentId != 0) : nullptr;
    if (!device) return 0;
    device->SetDocId(documentId);
    return 1;
}

int f45(uint32_t id, int value, unsigned char* data, uint32_t length) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "SENDIMAGECOMPENSATION(%u,%d,%p,%u)", id, value,
                     static_cast<void*>(data), length);
    return NotSupported(frame, id, States::Any);
}

int f49(uint32_t id, char* path) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "UPDATEFLASH(%u,%p)", id, static_cast<void*>(path));
    // The path is judged before the state, so a null one is reported as an invalid parameter even
    // during Feeding.
    return NotAvailable(frame, id, States::COF, path);
}

int f50(uint32_t id) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "IMAGECALIBRATION(%u)", id);
    return NotSupported(frame, id, States::COF);
}

// Raw magnetic samples of a capture of `duration` × 2 ms.
int f51(uint32_t id, uint32_t duration, unsigned char* buffer, uint32_t* length) {
    EntryFrame frame(__FILE__, __LINE__, LOG_MESS, "GETMICRSAMPLES(%u,%u,%p,%p)", id, duration,
                     static_cast<void*>(buffer), static_cast<void*>(length));
    CSorterDevice* device = CheckedCapture(frame, id, duration, buffer, length);
    if (!device) return 0;
    uint32_t size = 0;
    // The admitted durations of 1 to 500 give captures of 2 to 1000 ms.
    if (!device->CaptureMicr(duration * 2, kPowerChannel)) return frame.OperationFailed();
    Sleep(kSettleMs);
    if (!device->ReadMicrSize(&size)) return frame.OperationFailed();
    // On entry `*length` is the room in the caller's buffer and must be at least 8192; on success
    // it becomes the number of bytes copied.
    return CopySamplesOut(frame, *device, size, buffer, length);
}

// The magnetic samples of a capture of `duration` × 10 ms as signed values around 0; the
// caller's array takes up to 12288 of them, never more than the scanner sent.
int f51(uint32_t id, unsigned char duration, int32_t* values, int) {
    EntryFrame frame(__FILE__);
    // The duration has no range check here: as an unsigned char it runs from 0 to 255, which makes
    // captures of 0 to 2550 ms. The unnamed last parameter is not used.
    CSorterDevice* device = frame ? Checked(frame, id, States::OffLine, values, Order::StateFirst) : nullptr;
    if (!device) return 0;
    const uint32_t milliseconds = duration * 10u;
    uint32_t size = 0;
    if (!device->CaptureMicr(milliseconds, kValuesChannel)) return frame.OperationFailed();
    // Waits as long as the capture was asked to last, since the size is read right after it.
    Sleep(milliseconds);
    if (!device->ReadMicrSize(&size)) return frame.OperationFailed();
    std::vector<uint8_t> samples(kValuesReadBytes, 0);
    uint32_t received = 0;
    // The request is always the full 24576 bytes, whatever size was captured; the count below
    // picks out the part that matters.
    if (!device->ReadMicrWaveform(kWaveformKind, samples.data(), kValuesReadBytes, &received))
        return frame.OperationFailed();
    // The smallest of the captured size in whole blocks, the bytes received and the bytes
    // requested, halved to samples; an odd last byte is dropped. The caller is not told this
    // count, and elements beyond it keep their old values.
    const uint32_t count = std::min({WholeBlockBytes(size), received, kValuesReadBytes}) / 2;
    // Dropping the two low bits leaves 14 bits, which are then centred: 32768 gives 0, 65535 gives
    // 8191 and 0 gives -8192. No signal scale is applied, unlike in f18.
    for (uint32_t i = 0; i < count; ++i) values[i] = (SampleAt(samples, i) >> 2) - 8192;
    return 1;
}

int f52(uint32_t id, unsigned char* buffer, uint32_t* length) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "READFLASH(%u,%p,%p)", id, static_cast<void*>(buffer),
                     static_cast<void*>(length));
    // Neither the buffer nor the length is written, so after the failure the caller must not read
    // a size from it.
    return NotAvailable(frame, id, States::COF, buffer && length);
}

int f53(uint32_t id, unsigned char* image, uint32_t length) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "WRITEFLASH(%u,%p,%u)", id, static_cast<void*>(image), length);
    // An image of length 0 is refused like a null one, with the invalid-parameter error and not
    // the operation's.
    return NotAvailable(frame, id, States::COF, image && length);
}

int f86(uint32_t id, uint32_t front, uint32_t rear) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "SENDDPI(%u,%u,%u)", id, front, rear);
    CSorterDevice* device = frame ? Checked(frame, id, States::COF, true) : nullptr;
    // Each side's single value is sent twice, as a pair for the front and a pair for the rear. The
    // device's result is returned unchanged.
    return device ? device->SendDpiToDevice(front, front, rear, rear) : 0;
}

int f87(uint32_t id, unsigned char* tables, unsigned char front, unsigned char rear) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "SENDCOMPENSATIONTABLES(%u,%p,%u,%u)", id,
                     static_cast<void*>(tables), front, rear);
    // The tables pointer is not part of the checks, so a null one also ends in API error 14 when
    // the device and its state pass.
    return NotAvailable(frame, id, States::COF);
}

int f88(uint32_t id) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "FWSWITCHALIGN(%u)", id);
    CSorterDevice* device = frame ? Checked(frame, id, States::Any, true) : nullptr;
    if (!device) return 0;
    return OneOr14(frame, device->FirmwareSwitchAlign(0));
}

// Works on the application object and not on a device, so there is no identifier to check, and the
// caller gets no result.
void f100() {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "RELOADREGISTRYPARAMS()");
    if (frame) frame.App().ReloadRegistryParams();
}

int f104(uint32_t id) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "REBOOTDEVICE(%u)", id);
    // Rebooting is refused during Feeding; ChangeParameters, OnLine and OffLine are admitted.
    CSorterDevice* device = frame ? Checked(frame, id, States::COF, true) : nullptr;
    return device ? OneOr14(frame, device->RebootBoard()) : 0;
}

int f105(uint32_t id, uint32_t index, void* buffer, uint32_t size) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "GETMANUFACTURINGDATA(%u,%u,%p,%u)", id, index, buffer, size);
    // Indexes 0 to 28 are accepted, with a buffer of at least one byte. Whether the size fits the
    // chosen field is left to the device call, whose result is returned unchanged.
    CSorterDevice* device = frame ? Checked(frame, id, States::COF, index <= 28 && buffer && size) : nullptr;
    return device ? device->GetManufacturingData(index, buffer, size) : 0;
}

int f106(uint32_t id, uint32_t index, void* buffer, uint32_t size) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "SETMANUFACTURINGDATA(%u,%u,%p,%u)", id, index, buffer, size);
    // The same ranges as in f105. They are checked before ServiceMode, so a wrong index is
    // reported as such even when writing is switched off.
    CSorterDevice* device = frame ? Checked(frame, id, States::COF, index <= 28 && buffer && size) : nullptr;
    if (!device) return 0;
    // The serial number and the factory fields are the scanner's identity: only a machine set up
    // for service (the ServiceMode setting) rewrites them.
    if (!frame.App().Params().ServiceMode) {
        LOG_LINE(0, LOG_ERROR, "-SETMANUFACTURINGDATA refused: ServiceMode is off");
        // The refusal uses the device-object error although the device was found; the log line
        // above is what tells the two cases apart.
        frame.App().SetApiError(kApiErrorDeviceObject);
        return 0;
    }
    return device->SetManufacturingData(index, buffer, size);
}

int f107(uint32_t id, uint32_t row, void* buffer, uint32_t size) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "GETHISTORICALDATA(%u,%u,%p,%u)", id, row, buffer, size);
    // Rows 0 to 39 are accepted.
    CSorterDevice* device = frame ? Checked(frame, id, States::COF, row <= 39 && buffer && size) : nullptr;
    return device ? device->GetHistoricalData(row, buffer, size) : 0;
}

int f108(uint32_t id, uint32_t group) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "RESETHISTORICALDATA(%u,%u)", id, group);
    // Groups 0, 1 and 2 are accepted; 3 and above are invalid parameters.
    CSorterDevice* device = frame ? Checked(frame, id, States::COF, group <= 2) : nullptr;
    return device ? device->ResetHistoricalData(group) : 0;
}

// The motor control parameters are not read in this engine: success with nothing written.
int f109(uint32_t id, unsigned char value, uint32_t* buffer, uint32_t other) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "READMOTORCONTROLPARMS(%u,%u,%p,%u)", id, value,
                     static_cast<void*>(buffer), other);
    // The buffer has to be non-null even though it keeps its old contents, so a caller cannot take
    // the 1 as a sign of fresh values.
    return frame && Checked(frame, id, States::COF, buffer) ? 1 : 0;
}

// As f109 with its parameters in another order: same checks, same 1, and nothing written.
int f110(uint32_t id, uint32_t* buffer, uint32_t value, int other) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "READMOTORCONTROLPARMS(%u,%p,%u,%d)", id,
                     static_cast<void*>(buffer), value, other);
    return frame && Checked(frame, id, States::COF, buffer) ? 1 : 0;
}

int f111(uint32_t id, uint32_t parameter, void* value, uint32_t size) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "SETFRANKINGPARMS(%u,%u,%p,%u)", id, parameter, value, size);
    return NotAvailable(frame, id, States::COF, parameter <= 28 && value && size);
}

// The samples buffer takes the motor statistics' whole 256 KB.
int f112(uint32_t id, uint32_t* first, uint32_t second, uint32_t* samples, uint32_t* count) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "GETMOTORSTATS(%u,%p,%u,%p,%p)", id, static_cast<void*>(first),
                     second, static_cast<void*>(samples), static_cast<void*>(count));
    CSorterDevice* device = frame ? Checked(frame, id, States::COF, true) : nullptr;
    if (!device) return 0;
    // `first` and `second` serve the entry line only. A non-zero result reaches the caller
    // unchanged, not flattened to 1 as OneOr14 would do.
    const int result = device->GetMotorStats(samples, count);
    return result ? result : frame.OperationFailed();
}

int f113(uint32_t id, uint32_t* values, uint32_t capacity) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "GETCISCALIB(%u,%p,%u)", id, static_cast<void*>(values), capacity);
    CSorterDevice* device = frame ? Checked(frame, id, States::COF, values && capacity >= 9) : nullptr;
    if (!device) return 0;
    // The device fills a local record, and the values are copied out only after success, so a
    // failed upload leaves the caller's array as it was.
    CisCalibrationValues record{};
    const int result = device->MiniUploadCISValues(&record, 1);
    if (result)
        for (uint32_t i = 0; i < CisCalibrationValues::kValues; ++i) values[i] = record.values[i];
    return OneOr14(frame, result);
}

int f117(uint32_t id, unsigned char* version) {
    EntryFrame frame(__FILE__);
    if (!frame) return 0;
    // This check has to precede the log line, which reads version[0]. A null pointer is therefore
    // refused before the identifier is looked at, and without an entry line.
    if (!version) return frame.InvalidParameter();
    frame.Log(__LINE__, LOG_EXCALL, "GETVERSIONBOARD(%u,%u)", id, version[0]);
    CSorterDevice* device = Checked(frame, id, States::COF, true);
    if (!device) return 0;
    const int result = device->ReadBoardRevision();
    const uint32_t revision = result ? device->BoardRevision() : 0;
    // Copies four bytes in the machine's own byte order, so the caller's buffer must hold at least
    // four. After a failed read they are all 0.
    std::memcpy(version, &revision, sizeof revision);
    return result;
}

int f119(uint32_t id, unsigned char* table) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "SENDGAMMACORRECTIONLUT(%u,%p)", id, static_cast<void*>(table));
    return NotAvailable(frame, id, States::COF, table);
}

// Writes no entry line, but a failed exchange is logged as API error 15. The data and length
// pointers go to the device as given.
int f121(uint32_t id, uint16_t subCommand, unsigned char* data, uint32_t* length) {
    EntryFrame frame(__FILE__);
    CSorterDevice* device = frame ? Checked(frame, id, States::Any, true) : nullptr;
    if (!device) return 0;
    return device->TestInterfaceCommand(subCommand, data, length) ? 1 : UsbFailed(frame, true);
}

// The same frame and error handling as f121, with the sub-command going to TestDfd, the call that
// f134 also builds on.
int f122(uint32_t id, uint32_t subCommand, unsigned char* data, uint32_t* length) {
    EntryFrame frame(__FILE__);
    CSorterDevice* device = frame ? Checked(frame, id, States::Any, true) : nullptr;
    if (!device) return 0;
    return device->TestDfd(subCommand, data, length) ? 1 : UsbFailed(frame, true);
}

// The counterpart of f37 for the original waveform, with the same states and the same single
// pointer check.
int f123(uint32_t id, double* waveform, uint32_t capacity, uint32_t* count) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "GetMicrOriginalWaveform(%u,%p,%u,%p)", id,
                     static_cast<void*>(waveform), capacity, static_cast<void*>(count));
    CSorterDevice* device = frame ? Checked(frame, id, States::OnLineOrFeeding, waveform) : nullptr;
    return device ? OneOr14(frame, device->GetMicrOriginalWaveform(waveform, capacity, count)) : 0;
}

// The outcome pointer is neither checked nor written.
int f127(uint32_t id, unsigned command, unsigned position, unsigned timeoutMs, uint32_t* outcome) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "SETLIFTCOMMAND(%u,%u,%u,%u,%p)", id, command, position, timeoutMs,
                     static_cast<void*>(outcome));
    return NotAvailable(frame, id, States::COF);
}

int f128(uint32_t id, unsigned purge) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "PURGEQVTPRINTER(%u,%u)", id, purge);
    return NotAvailable(frame, id, States::COF);
}

int f129(uint32_t id, unsigned char block, uint32_t* parameter, uint32_t* value) {
    EntryFrame frame(__FILE__);
    if (!frame) return 0;
    // Both pointers are followed by the log line below, so they are checked first, ahead of the
    // identifier and the state.
    if (!parameter || !value) return frame.InvalidParameter();
    frame.Log(__LINE__, LOG_EXCALL, "OVERRIDEFLASHPARAM(%u,%u,%u,%u)", id, block, *parameter, *value);
    return NotAvailable(frame, id, States::COF);
}

// The double-feed detector's samples over `durationMs`, read through the magnetic channel.
int f134(uint32_t id, uint32_t durationMs, unsigned char* buffer, uint32_t* length) {
    EntryFrame frame(__FILE__, __LINE__, LOG_MESS, "GETDFDSAMPLES(%u,%u,%p,%p)", id, durationMs,
                     static_cast<void*>(buffer), static_cast<void*>(length));
    CSorterDevice* device = CheckedCapture(frame, id, durationMs, buffer, length);
    if (!device) return 0;
    constexpr uint32_t kSampling[2] = {1, 0x00020001};
    uint8_t block[sizeof kSampling];
    // TestDfd takes bytes, so the two words are copied into an 8-byte block. The same block and
    // its length then serve both calls, and the second call gets whatever the first left in them.
    std::memcpy(block, kSampling, sizeof block);
    uint32_t blockLength = sizeof block;
    uint32_t size = 0;
    if (!device->TestDfd(6, block, &blockLength)) return frame.OperationFailed();
    // The wait between sub-commands 6 and 7 sets how long samples are gathered, 1 to 500 ms by the
    // check in CheckedCapture.
    Sleep(durationMs);
    if (!device->TestDfd(7, block, &blockLength)) return frame.OperationFailed();
    Sleep(kSettleMs);
    if (!device->ReadMicrSize(&size)) return frame.OperationFailed();
    // Shares the rules of the raw f51: room for at least 8192 bytes on entry, the number of copied
    // bytes in `*length` on success.
    return CopySamplesOut(frame, *device, size, buffer, length);
}

int f135(uint32_t id, unsigned char* image, uint32_t length) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "WRITEFLASH_UNLOCKED(%u,%p,%u)", id, static_cast<void*>(image),
                     length);
    return NotAvailable(frame, id, States::COF, image && length);
}

int f136(uint32_t id, unsigned char* image, uint32_t length) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "WRITEFW_UNLOCKED(%u,%p,%u)", id, static_cast<void*>(image),
                     length);
    return NotAvailable(frame, id, States::COF, image && length);
}

int f391(uint32_t id, int flag) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "ENABLEULTRASOUNDDFDLOGGING(%u,%d)", id, flag);
    CSorterDevice* device = frame ? Checked(frame, id, States::Any, true) : nullptr;
    if (!device) return 0;
    // The device's result is returned as it is, without an API error set here.
    return device->EnableUltrasoundDfdLogging(flag);
}

int f8001(uint32_t id, unsigned char* image, uint32_t length) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "WRITEFW(%u,%p,%u)", id, static_cast<void*>(image), length);
    return NotAvailable(frame, id, States::COF, image && length);
}

int f8002(uint32_t id, unsigned char* image, uint32_t length) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "WRITEFPGA(%u,%p,%u)", id, static_cast<void*>(image), length);
    return NotAvailable(frame, id, States::COF, image && length);
}

int f8003(uint32_t id, uint32_t* block, unsigned char kind) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "SETNEWDATA(%u,%p,%u)", id, static_cast<void*>(block), kind);
    return NotAvailable(frame, id, States::COF, block);
}

int f8004(uint32_t id, uint32_t* block, unsigned char kind) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "GETNEWDATA(%u,%p,%u)", id, static_cast<void*>(block), kind);
    return NotAvailable(frame, id, States::COF, block);
}

int f8005(uint32_t id) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "RESTOREFACTORYDEVICEDATA(%u)", id);
    return NotAvailable(frame, id, States::COF);
}

// All three pointers must be non-null, yet none is written before the failure.
int f8006(uint32_t id, unsigned char* level, unsigned char* state, uint16_t* value) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "GETBATTERYSTATUS(%u,%p,%p,%p)", id, static_cast<void*>(level),
                     static_cast<void*>(state), static_cast<void*>(value));
    return NotAvailable(frame, id, States::COF, level && state && value);
}

// A second name for f121, with the same arguments and the same result.
int ft919(uint32_t id, uint16_t subCommand, unsigned char* data, uint32_t* length) {
    return f121(id, subCommand, data, length);
}

// The configuration the scanner reports back: 0 is success, any other value (255 when an
// exchange failed) a failure with API error 14.
uint32_t en001(uint32_t id, uint32_t configuration, unsigned char* data, uint32_t length) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "CHANGEENCONNECTIONCONFIGURATION(%u,%u,%p,%u)", id, configuration,
                     static_cast<void*>(data), length);
    CSorterDevice* device = frame ? Checked(frame, id, States::COF, true) : nullptr;
    if (!device) return 0;
    const uint32_t inForce = device->ChangeUserConfiguration(configuration, data, length);
    // Sets the API error only; the scanner's value is still returned, so a caller can see which
    // configuration code came back.
    if (inForce != 0) frame.OperationFailed();
    return inForce;
}

// Needs no device; the application's own result is returned, or 0 when the frame refuses.
int svc000() {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "WAITFORSTARTUP()");
    return frame ? frame.App().WaitForStartup() : 0;
}

void svc001() {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "DOCLEANUP()");
    if (frame) frame.App().Exit(0);
}

// As svc001 with the caller's value handed to Exit; 0 gives the same call as svc001.
void svc002(int exitInstance) {
    EntryFrame frame(__FILE__, __LINE__, LOG_EXCALL, "DOCLEANUP2(%d)", exitInstance);
    if (frame) frame.App().Exit(exitInstance);
}
