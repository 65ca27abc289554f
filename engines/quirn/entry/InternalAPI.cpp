// The engine's service entries: diagnostics of motors, LEDs, solenoid, photocells and the
// double-feed detector, magnetic and detector sample captures, acquisition, flash, firmware,
// manufacturing and printer services, and the engine-level start-up and clean-up calls, as rows
// of the entry frame. They run without the request-server lock.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "quirn/device/AcquisitionSettings.h"
#include "quirn/entry/EngineRowSets.h"
#include "quirn/entry/QuirnEntryRow.h"
#include "quirn/entry/ServiceEntries.h"
#include "platform/clock.h"
#include "quirn/protocol/CommandRecords.h"
#include "quirn/protocol/Requests.h"

namespace {

// A service row: no request-server lock.
constexpr EntrySpec Service(EntrySpec spec) {
    // The spec comes in by value, so the flag is cleared on a copy that goes back to the row.
    // Every row below builds its spec through this call; one written without it would keep
    // whatever `locked` value EntrySpec starts with.
    spec.locked = false;
    return spec;
}

// The motor, LED, solenoid and photocell rows and the sample captures use this set, so a host has
// to take the scanner off line, as f19 does, before they can run.
constexpr StateSet kOffLine = In(kDeviceStateOffLine);
// Used by the two waveform reads, f37 and f123.
constexpr StateSet kOnLineOrFeeding = In(kDeviceStateOnLine, kDeviceStateFeeding);

// Magnetic and detector samples come through the magnetic channel in blocks of 64 samples;
// the block count is a 16-bit number.
constexpr uint32_t kMinimumSampleRead = 8192;
// 64 samples of 2 bytes each, so this has to change together with the 64 in WholeBlockBytes.
constexpr uint32_t kSampleBlockBytes = 128;
// The most values MicrValues writes. A caller of that form passes no usable capacity, so raising
// this number would overrun arrays sized for the old one.
constexpr uint32_t kMaxSampleValues = 12288;
// 24576 bytes, two for each of the 12288 samples.
constexpr uint32_t kValuesReadBytes = kMaxSampleValues * 2;
constexpr uint32_t kPowerChannel = 50;
constexpr uint32_t kValuesChannel = 0xFFFF;
constexpr uint32_t kWaveformKind = 1;
// The pause between the end of a capture command and the question for its size.
constexpr DWORD kSettleMs = 10;
constexpr double kSampleFactor = 0.25;  // of the magnetic-signal scale in thousandths

// Rounds a byte count up to whole blocks of 128 bytes. For 1000 bytes: 500 samples, (500 + 63) /
// 64 = 8 blocks, 1024 bytes. Zero stays 0, so callers that need a least size apply it themselves.
uint32_t WholeBlockBytes(uint32_t sizeBytes) {
    // The cast cuts the block count to 16 bits before the multiplication, so the largest result is
    // 65535 x 128 = 8388480 bytes, which fits in 32 bits.
    return static_cast<uint16_t>((sizeBytes / 2 + 63) / 64) * kSampleBlockBytes;
}

// Samples arrive low byte first: the bytes 0x34, 0x12 give 0x1234. The shift binds tighter than
// the `|`, so only the second byte moves up. There is no bounds check; the caller keeps 2 * i + 1
// inside the vector.
uint16_t SampleAt(const std::vector<uint8_t>& bytes, uint32_t i) {
    return static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
}

// Turns a failed allocation into a false return, so that callers whose size depends on what the
// scanner reports can answer 0 instead of letting the exception leave the operation.
bool Allocate(std::vector<uint8_t>& buffer, uint32_t bytes) {
    try {
        // `assign` also zeroes the bytes, so any part the scanner does not fill reads as 0 and not
        // as old memory.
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
    // On entry `*length` is the room in the caller's buffer. The read is the capture in whole
    // blocks, cut to that room, but at least 8192 bytes. With a capture of 20000 bytes and room
    // for 16384, the blocks make 20096 and the read is 16384.
    const uint32_t count = std::max(std::min(WholeBlockBytes(sizeBytes), *length), kMinimumSampleRead);
    // True just when the room is under 8192 bytes, since the minimum above has already capped
    // larger captures. Room for 4096 gives a count of 8192 and is refused here, with `*length`
    // left as it was.
    if (*length < count) return frame.InvalidParameter();
    std::vector<uint8_t> samples;
    if (!Allocate(samples, count)) {
        *length = 0;
        // Out of memory gives a plain 0 with a length of 0, without a call to OperationFailed.
        return 0;
    }
    uint32_t received = 0;
    // The read goes into a buffer of our own first, so a failed transfer leaves the caller's bytes
    // and length untouched.
    if (!device.Magnetic().ReadMicrWaveform(kWaveformKind, samples.data(), count, &received))
        return frame.OperationFailed();
    // The received count may differ from the requested one; taking the smaller keeps the copy
    // inside both `samples` and the caller's buffer.
    const uint32_t kept = std::min(received, count);
    std::memcpy(buffer, samples.data(), kept);
    *length = kept;
    // From here `*length` no longer means room but the bytes copied, which can be 0 even on
    // success.
    return 1;
}

// The checks of a sample capture into the caller's buffer: the buffer, its length and a
// duration of 1 to 500 (after the state).
bool CaptureValid(EntryFrame&, uint32_t duration, unsigned char* buffer, uint32_t* length) {
    // Both captures that use this check, f51 and f134, share the range but not the unit: f51
    // doubles the number to get milliseconds, f134 takes it as milliseconds.
    return buffer && length && duration >= 1 && duration <= 500;
}

// The magnetic head's power: the offset, largest deviation and mean deviation of a capture,
// each sample scaled as the code-line processing scales it.
int MicrPower(EntryFrame& frame, CSorterDevice& device, unsigned char duration, int32_t* power, int32_t* offset,
              int32_t* maximum) {
    // Stays 0 until ReadMicrSize fills it.
    uint32_t size = 0;
    // The host's number counts steps of 10 ms; with f18's limit of 1 to 100 the capture lasts 10
    // to 1000 ms.
    if (!device.Magnetic().CaptureMicr(duration * 10u, kPowerChannel)) return frame.OperationFailed();
    Sleep(kSettleMs);
    // The size is asked for only after the capture and the pause, because it belongs to the
    // capture just made and decides how much of the read below is real.
    if (!device.Magnetic().ReadMicrSize(&size)) return frame.OperationFailed();
    const uint32_t bytes = WholeBlockBytes(size);
    std::vector<uint8_t> samples;
    // A short capture still gets a buffer of 8192 bytes, since the read below asks for the
    // buffer's full size. `bytes` keeps the true block size, so the padding is left out of the
    // figures later.
    if (!Allocate(samples, std::max(bytes, kMinimumSampleRead))) return 0;
    uint32_t received = 0;
    if (!device.Magnetic().ReadMicrWaveform(kWaveformKind, samples.data(), static_cast<uint32_t>(samples.size()),
                                            &received))
        return frame.OperationFailed();
    // Only the samples the scanner captured and sent count; without any there is no figure.
    const uint32_t count = std::min(bytes, received) / 2;
    // This also guards the two divisions by `count` below. A capture of 0 bytes ends here even if
    // the 8192-byte read brought data, because `bytes` is then 0.
    if (count == 0) {
        frame.Log(__LINE__, LOG_ERROR, "GETMICRPOWER: no samples");
        return frame.OperationFailed();
    }
    // The scale is in thousandths, so the division by 1000.0 has to be done in floating point. A
    // signal scale of 1000 gives a factor of 0.25.
    const double scale = device.Magnetic().SignalScale() / 1000.0 * kSampleFactor;
    // The scaled values are kept because the deviations need the mean, which is known only after a
    // full pass.
    std::vector<int32_t> values(count);
    int64_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // 32768 is the middle of the 16-bit range and becomes 0. With a factor of 0.25, a raw
        // 40000 gives 7232 * 0.25 = 1808 and a raw 0 gives -8192. The cast drops the fraction
        // towards zero.
        values[i] = static_cast<int32_t>((static_cast<int32_t>(SampleAt(samples, i)) - 32768) * scale);
        // The sum adds the value narrowed to 16 bits, while `values` keeps the full one. At a
        // factor of 0.25 the range is -8192 to 8191 and both are the same.
        sum += static_cast<int16_t>(values[i]);
    }
    // `sum` is a signed 64-bit number, so `count` is converted to signed as well and a negative
    // sum gives a negative mean. With an unsigned sum the division would go wrong below zero. The
    // quotient is cut towards zero.
    const auto mean = static_cast<int32_t>(sum / count);
    int32_t largest = 0;
    int64_t deviations = 0;
    // Second pass, on distances from the mean. Values of 10, 20 and 60 have a mean of 30 and
    // distances of 20, 10 and 30, so the power is 60 / 3 = 20, the offset 30 and the maximum 30.
    for (int32_t value : values) {
        const int32_t deviation = value > mean ? value - mean : mean - value;
        largest = std::max(largest, deviation);
        deviations += static_cast<int16_t>(deviation);
    }
    *power = static_cast<int32_t>(deviations / count);
    *offset = mean;
    *maximum = largest;
    // The three out values are written only on this path; each earlier return leaves the caller's
    // variables as they were.
    frame.Log(__LINE__, LOG_MESS, "GETMICRPOWER: Pwr %d, Offset %d, Max %d", *power, *offset, *maximum);
    return 1;
}

// Raw magnetic samples of a capture of `duration` x 2 ms.
int MicrSamples(EntryFrame& frame, CSorterDevice& device, uint32_t duration, unsigned char* buffer, uint32_t* length) {
    uint32_t size = 0;
    // f51's limit of 1 to 500 makes this a capture of 2 to 1000 ms. It uses the same channel as
    // MicrPower.
    if (!device.Magnetic().CaptureMicr(duration * 2, kPowerChannel)) return frame.OperationFailed();
    Sleep(kSettleMs);
    if (!device.Magnetic().ReadMicrSize(&size)) return frame.OperationFailed();
    // The reported size is passed on unrounded; CopySamplesOut does the rounding and fits the read
    // to the caller's room.
    return CopySamplesOut(frame, device, size, buffer, length);
}

// The magnetic samples of a capture of `duration` x 10 ms as signed values around 0; the
// caller's array takes up to 12288 of them, never more than the scanner sent.
int MicrValues(EntryFrame& frame, CSorterDevice& device, unsigned char duration, int32_t* values, int) {
    // The byte is widened before use, so 255 gives 2550 ms without wrapping. A duration of 0 is
    // not refused by the row and gives a capture and a wait of 0 ms.
    const uint32_t milliseconds = duration * 10u;
    uint32_t size = 0;
    if (!device.Magnetic().CaptureMicr(milliseconds, kValuesChannel)) return frame.OperationFailed();
    // Here the wait is as long as the capture itself, not the fixed 10 ms of the other magnetic
    // captures, so the call blocks its thread for up to 2.55 seconds.
    Sleep(milliseconds);
    if (!device.Magnetic().ReadMicrSize(&size)) return frame.OperationFailed();
    std::vector<uint8_t> samples(kValuesReadBytes, 0);
    uint32_t received = 0;
    // The read always asks for the full 24576 bytes; how many of them count is settled below.
    if (!device.Magnetic().ReadMicrWaveform(kWaveformKind, samples.data(), kValuesReadBytes, &received))
        return frame.OperationFailed();
    // The smallest of the captured blocks, the bytes received and the buffer, halved to samples. A
    // capture of 30000 bytes rounds to 30080, the buffer holds 24576, so at most 12288 values come
    // out.
    const uint32_t count = std::min({WholeBlockBytes(size), received, kValuesReadBytes}) / 2;
    // Drops the two low bits and moves the middle to 0: a raw 32768 gives 8192 - 8192 = 0, 65535
    // gives 8191 and 0 gives -8192. The caller is not told the count, and entries from `count` on
    // keep their old content.
    for (uint32_t i = 0; i < count; ++i) values[i] = (SampleAt(samples, i) >> 2) - 8192;
    return 1;
}

// The double-feed detector's samples over `durationMs`, read through the magnetic channel.
int DetectorSamples(EntryFrame& frame, CSorterDevice& device, uint32_t durationMs, unsigned char* buffer,
                    uint32_t* length) {
    // Two 32-bit words sent as raw bytes, in the byte order of the host machine.
    constexpr uint32_t kSampling[2] = {1, 0x00020001};
    uint8_t block[sizeof kSampling];
    std::memcpy(block, kSampling, sizeof block);
    // The length goes to TestDfd by pointer, like the block. Both commands use the same two
    // variables, so anything the first one writes back is what the second one sends.
    uint32_t blockLength = sizeof block;
    uint32_t size = 0;
    // Sub-commands 6 and 7 frame the capture, and the wait between them is the requested duration.
    // The size must be read after both. If 6 fails, nothing has been waited for and 7 is not sent.
    if (!device.Diagnostics().TestDfd(6, block, &blockLength)) return frame.OperationFailed();
    Sleep(durationMs);
    if (!device.Diagnostics().TestDfd(7, block, &blockLength)) return frame.OperationFailed();
    Sleep(kSettleMs);
    // The detector's samples are fetched with the same size and waveform reads as a magnetic
    // capture, so a magnetic capture made in between would replace what this reads. Keep the
    // sequence unbroken.
    if (!device.Magnetic().ReadMicrSize(&size)) return frame.OperationFailed();
    return CopySamplesOut(frame, device, size, buffer, length);
}

// Bits 0 to 2 each toggle one LED; the commands already sent stay sent.
int ToggleLeds(EntryFrame&, CSorterDevice& device, uint32_t mask) {
    // `<<` binds tighter than `&`, and `&` tighter than `&&`, so the condition reads (mask & (1u
    // << bit)) && !toggled. A mask of 5 toggles kFirstLed and kFirstLed + 2. The first failure
    // ends the loop with 0.
    for (uint32_t bit = 0; bit < 3; ++bit)
        if (mask & 1u << bit && !device.Diagnostics().LedToggle(quirn::kFirstLed + bit)) return 0;
    // Also reached for a mask without any of the three low bits, in which case no command was
    // sent.
    return 1;
}

// The serial number and the factory fields are the scanner's identity: only a machine set up
// for service (the ServiceMode setting) rewrites them.
int SetManufacturingData(EntryFrame& frame, CSorterDevice& device, uint32_t index, void* buffer, uint32_t size) {
    // Tested before the device is touched, so a refusal changes nothing on the scanner. The
    // matching read, f105, has no such condition.
    if (!QuirnApp(frame).Params().ServiceMode) {
        // The host just sees a failed operation; this line is where the reason can be found.
        LOG_LINE(0, LOG_ERROR, "-SETMANUFACTURINGDATA refused: ServiceMode is off");
        return frame.OperationFailed();
    }
    return device.ServiceData().SetManufacturingData(index, buffer, size);
}

// Shared by f105, f106 and f111, so a change of the limit 28 moves all three. The indexes run from
// 0 to 28, and a size of 0 is refused like a null buffer.
bool IndexedDataValid(EntryFrame&, uint32_t index, void* buffer, uint32_t size) {
    return index <= 28 && buffer && size;
}
// Shared by the rows that write an image: f53, f135, f136, f8001 and f8002. It asks for a pointer
// and a length above 0 and does not look at the content.
bool ImageGiven(EntryFrame&, unsigned char* image, uint32_t length) { return image && length; }
// For f8003 and f8004. The second argument, the kind, is not examined here and reaches the
// firmware call as given.
bool BlockGiven(EntryFrame&, uint32_t* block, unsigned char) { return block != nullptr; }
// One operation for two rows, f121 and ft919, so both names behave alike.
int TestInterface(EntryFrame&, CSorterDevice& device, uint16_t subCommand, unsigned char* data, uint32_t* length) {
    return device.Diagnostics().TestInterfaceCommand(subCommand, data, length);
}

// The type of most rows: an int result and the host's arguments after the device id. The id is not
// in the list, because the frame turns it into the CSorterDevice that the operation receives.
template <typename... A>
using Row = DeviceEntry<int, A...>;

// Rows with ResultMode::NotSupported carry no operation. The log text has one placeholder more
// than the row has argument types, since the id is printed first; a new row has to keep that
// match.
constexpr Row<> kF1{.spec = Service({.name = "f1",
                                     .line = "LoadCompensationTables(%u)",
                                     .kind = LOG_CALL,
                                     .states = kOffLine,
                                     .result = ResultMode::NotSupported})};

// The LED currents of every pass.
constexpr Row<unsigned char*, uint32_t> kF2{
    .spec = Service({.name = "f2"}),
    .check = [](EntryFrame&, unsigned char* data, uint32_t length) { return data && length >= kLedBlockBytes; },
    .operation = [](EntryFrame&, CSorterDevice& device, unsigned char* data,
                    uint32_t length) { return device.SetImageLeds(data, length, quirn::led_block::kPasses); }};

// No check is set, so the pointer and length go to SetADGains as the host gave them.
constexpr Row<unsigned char*, uint32_t> kF3{
    .spec = Service({.name = "f3"}),
    .operation = [](EntryFrame&, CSorterDevice& device, unsigned char* gains, uint32_t length) {
        return device.SetADGains(gains, length);
    }};

// The count must be exactly 3; unlike the LED block of f2, a longer array is refused too.
constexpr Row<int*, uint32_t> kF4{
    .spec = Service({.name = "f4"}),
    .check = [](EntryFrame&, int* offsets, uint32_t count) { return offsets && count == 3; },
    .operation = [](EntryFrame&, CSorterDevice& device, int* offsets,
                    uint32_t count) { return device.SetADOffsets(offsets, count); }};

// The same as f1 but without a state set; the value is only logged.
constexpr Row<int> kF5{
    .spec =
        Service({.name = "f5", .line = "FpgaProgram(%u,%d)", .kind = LOG_CALL, .result = ResultMode::NotSupported})};
// No log text is set for this row or the next, and neither has an operation, so address, data and
// length are not used.
constexpr Row<uint32_t, unsigned char*, uint32_t> kF6{.spec =
                                                          Service({.name = "f6", .result = ResultMode::NotSupported})};
constexpr Row<uint32_t, unsigned char*, uint32_t> kF7{.spec =
                                                          Service({.name = "f7", .result = ResultMode::NotSupported})};

// Motor, selector, value and parameter are not range-checked by the row. The scanner has to be off
// line, so a motor is not driven by hand while documents are being fed.
constexpr Row<uint32_t, int, int, uint32_t> kF8{
    .spec = Service({.name = "f8",
                     .line = "MotorCommand(%u,0x%08x,%d,%d,0x%08x)",
                     .states = kOffLine,
                     .result = ResultMode::OneOr15Logged}),
    .operation = [](EntryFrame&, CSorterDevice& device, uint32_t motor, int selector, int value, uint32_t parameter) {
        return device.Diagnostics().TestMotor(motor, selector, value, parameter);
    }};

// Masks up to 63 are accepted, but ToggleLeds looks at bits 0 to 2 only: 40, with bits 3 and 5
// set, succeeds without sending anything, and 64 is refused.
constexpr Row<uint32_t> kF9{
    .spec = Service({.name = "f9", .line = "LedCommand(%u,0x%02x)", .states = kOffLine, .result = ResultMode::OneOr15}),
    .check = [](EntryFrame&, uint32_t mask) { return mask < 64; },
    .operation = ToggleLeds};

// The host's number shows up in the log line only; SolenoidCommand takes no argument, so every
// value has the same effect.
constexpr Row<uint32_t> kF10{
    .spec =
        Service({.name = "f10", .line = "SolenoidCommand(%u,%u)", .states = kOffLine, .result = ResultMode::OneOr15}),
    .operation = [](EntryFrame&, CSorterDevice& device, uint32_t) { return device.Diagnostics().SolenoidCommand(); }};

constexpr Row<> kF11{
    .spec =
        Service({.name = "f11", .line = "SafetyEnable(%u)", .states = kOffLine, .result = ResultMode::NotSupported})};

// Positions run from 0 to 9 and levels from 0 to 100.
constexpr Row<uint32_t, uint32_t> kF12{
    .spec = Service({.name = "f12", .line = "SetPhotocellDac(%u,%u,%u)", .states = kOffLine}),
    .check = [](EntryFrame&, uint32_t position, uint32_t level) { return position < 10 && level <= 100; },
    .operation =
        [](EntryFrame&, CSorterDevice& device, uint32_t position, uint32_t level) {
            // The check has already limited the level to 100, so the cast to one byte loses
            // nothing. Raising that limit above 255 would break this.
            return device.Diagnostics().SetPhotocellDac(position, static_cast<uint8_t>(level));
        }};

// The same ten positions as f12, which sets what this reads.
constexpr Row<uint32_t, uint32_t*> kF13{
    .spec = Service({.name = "f13", .line = "GetPhotocellDac(%u,%u,%p)", .states = kOffLine}),
    .check = [](EntryFrame&, uint32_t position, uint32_t* level) { return position < 10 && level; },
    .operation =
        [](EntryFrame&, CSorterDevice& device, uint32_t position, uint32_t* level) {
            uint8_t value = 0;
            // The level is read into a byte of our own, because the host's variable is 32 bits
            // wide. It is copied over only on success, so after a failure the host still has its
            // old value.
            if (!device.Diagnostics().GetPhotocellDac(position, &value)) return 0;
            *level = value;
            return 1;
        }};

constexpr Row<uint32_t, uint32_t*> kF14{
    .spec = Service(
        {.name = "f14", .line = "GetPowerVoltage(%u,%u,%p)", .states = kOffLine, .result = ResultMode::NotSupported})};

// The null test is the row's only condition on the argument; GetPhotosStatus writes straight into
// the host's word.
constexpr Row<uint32_t*> kF15{.spec = Service({.name = "f15", .line = "GetPhotocellStatus(%u,%p)", .states = kOffLine}),
                              .check = [](EntryFrame&, uint32_t* photocells) { return photocells != nullptr; },
                              .operation = [](EntryFrame&, CSorterDevice& device,
                                              uint32_t* photocells) { return device.GetPhotosStatus(photocells); }};

constexpr Row<uint32_t*> kF16{
    .spec = Service(
        {.name = "f16", .line = "GetJumpersStatus(%u,%p)", .states = kOffLine, .result = ResultMode::NotSupported})};
constexpr Row<uint32_t*> kF17{.spec = Service({.name = "f17", .states = kOffLine, .result = ResultMode::NotSupported})};

// The state is tested before the arguments, so a scanner that is not off line is reported as such
// even when a pointer is null. The duration of 1 to 100 is in steps of 10 ms.
constexpr Row<unsigned char, int32_t*, int32_t*, int32_t*> kF18{
    .spec = Service(
        {.name = "f18", .states = kOffLine, .order = CheckOrder::StateThenArguments, .result = ResultMode::AsIs}),
    .check = [](EntryFrame&, unsigned char duration, int32_t* power, int32_t* offset,
                int32_t* maximum) { return power && offset && maximum && duration >= 1 && duration <= 100; },
    .operation = MicrPower};

// The way into the off-line diagnostics: after it the rows limited to kOffLine can run. It is
// allowed from the idle states only, so it cannot cut into a feeding run.
constexpr Row<> kF19{
    .spec = Service({.name = "f19", .line = "OffLine(%u)", .states = kIdleStates, .result = ResultMode::AsIs}),
    .operation = [](EntryFrame& frame, CSorterDevice& device) {
        device.SetDeviceState(kDeviceStateOffLine, 0, 1);
        frame.Log(__LINE__, LOG_RETURN, "DeviceState : DeviceOffLine");
        // Success is reported without a test, since SetDeviceState's result is not looked at.
        return 1;
    }};

constexpr Row<int, uint32_t, unsigned char*, uint32_t> kF22{
    .spec = Service({.name = "f22"}),
    .operation = [](EntryFrame&, CSorterDevice& device, int first, uint32_t second, unsigned char* data,
                    uint32_t length) {
        // Only the low 8 bits of the first two arguments are sent: 256 arrives as 0 and 257 as 1.
        // The pointer and length are passed on unchecked, and the last three arguments are fixed
        // at 0.
        return device.Printer().SendInkjetData(static_cast<uint8_t>(first), static_cast<uint8_t>(second), data, length,
                                               0, 0, 0);
    }};
constexpr Row<uint32_t, unsigned char*, uint32_t> kF23{
    .spec = Service({.name = "f23", .line = "WriteInkJetBuffer(%u,%u,%p,%u)", .result = ResultMode::NotSupported})};

// Takes a number the magnetic channel already holds, so another transfer on that channel in
// between changes the answer. The row sets no states.
constexpr Row<uint32_t*> kF24{.spec = Service({.name = "f24", .result = ResultMode::AsIs}),
                              .check = [](EntryFrame&, uint32_t* size) { return size != nullptr; },
                              .operation =
                                  [](EntryFrame&, CSorterDevice& device, uint32_t* size) {
                                      *size = device.Magnetic().LastTransferBytes();
                                      // Nothing can fail after the null check, so the answer is
                                      // always 1.
                                      return 1;
                                  }};

// Hands out the device's status word as it stands, without decoding it; the host has to know the
// bits.
constexpr Row<uint32_t*> kF25{
    .spec =
        Service({.name = "f25", .line = "GetSorterStatus(%u,%p)", .states = kIdleStates, .result = ResultMode::AsIs}),
    .check = [](EntryFrame&, uint32_t* status) { return status != nullptr; },
    .operation =
        [](EntryFrame&, CSorterDevice& device, uint32_t* status) {
            *status = device.StatusWord();
            return 1;
        }};

// Unlike f27 and f28, this unsupported row has a check, so a null pointer can be told apart from
// an unsupported call.
constexpr Row<uint32_t*> kF26{.spec = Service({.name = "f26", .result = ResultMode::NotSupported}),
                              .check = [](EntryFrame&, uint32_t* out) { return out != nullptr; }};
constexpr Row<uint32_t*> kF27{.spec = Service({.name = "f27", .result = ResultMode::NotSupported})};
constexpr Row<uint32_t*> kF28{.spec = Service({.name = "f28", .result = ResultMode::NotSupported})};

// One side's image read into the host's buffer. The export carries no size: the host's buffer
// must hold CSorterDevice::kMaxSideDibBytes, the largest side (5000 lines of 1280 samples and
// the header), and the read never writes more.
constexpr Row<uint32_t, unsigned char**> kF31{
    .spec = Service({.name = "f31", .states = kIdleOrFeedingStates}),
    .check = [](EntryFrame&, uint32_t, unsigned char** buffer) { return buffer && *buffer; },
    .operation =
        [](EntryFrame&, CSorterDevice& device, uint32_t side, unsigned char** buffer) {
            // `*buffer` is the host's own memory, and the pointer itself is not changed, in spite
            // of the double indirection. The check tests the outer pointer before it follows it.
            // Only the low 8 bits of the side are passed on.
            return device.ReadDibImageBuffer(static_cast<uint8_t>(side), *buffer, CSorterDevice::kMaxSideDibBytes, 0,
                                             0);
        }};

// Only the waveform pointer is checked; capacity and count go to the reader as given. f123 is
// built the same way and differs in the reader's method.
constexpr Row<double*, uint32_t, uint32_t*> kF37{
    .spec = Service({.name = "f37", .line = "GetMicrWaveform(%u,%p,%u,%p)", .states = kOnLineOrFeeding}),
    .check = [](EntryFrame&, double* waveform, uint32_t, uint32_t*) { return waveform != nullptr; },
    .operation = [](EntryFrame&, CSorterDevice& device, double* waveform, uint32_t capacity,
                    uint32_t* count) { return device.Magnetic().Reader().GetMicrWaveform(waveform, capacity, count); }};

constexpr Row<int> kF38{.spec = Service({.name = "f38", .line = "DOUBLEFEEDINGDETECTION(%u,0x%08x)"}),
                        .operation = [](EntryFrame&, CSorterDevice& device, int setting) {
                            // Converted to unsigned first, so that a setting with the top bit set
                            // shifts as a plain bit pattern.
                            const auto word = static_cast<uint32_t>(setting);
                            // The whole word is passed on along with two of its bits taken out,
                            // bit 25 and then bit 24. A setting of 0x02000005 gives (0x02000005,
                            // 1, 0).
                            return device.Diagnostics().DoubleFeedingDetection(word, word >> 25 & 1, word >> 24 & 1);
                        }};

// Two rows carry the name f39, one for each overload of the exported function; the other one sets
// `form` to tell them apart.
constexpr Row<int*> kF39{
    .spec =
        Service({.name = "f39", .line = "DOUBLEFEEDINGDETECTIONRESULT(%u,%p)", .result = ResultMode::NotSupported})};

// The byte is the caller's room: both records need 80 bytes of it.
constexpr Row<unsigned char*, unsigned char> kF39Records{
    .spec = Service({.name = "f39", .form = "records", .line = "GETULTRASOUNDDFDRESULTS(%u,%p,%u)"}),
    .operation = [](EntryFrame&, CSorterDevice& device, unsigned char* buffer, unsigned char record) {
        // The row has no check of its own; the byte is passed on and the call judges whether the
        // room is enough.
        return device.Diagnostics().GetUltrasoundDfdResult(buffer, record);
    }};

// The side and the start value are signed in the export and unsigned in the device, so a negative
// number from the host becomes a very large one.
constexpr Row<int, int> kF40{
    .spec = Service(
        {.name = "f40", .line = "IMAGEACQUIRE(%u,%d,%d)", .states = kIdleOrFeedingStates, .result = ResultMode::AsIs}),
    .operation = [](EntryFrame&, CSorterDevice& device, int side, int start) {
        return device.CaptureImage(static_cast<uint32_t>(side), static_cast<uint32_t>(start));
    }};

// The recogniser's per-character details of the last E-13B line; without one, 0 and the API
// error as it was.
constexpr Row<char*, int*, char*, int*, int*> kF41{
    .spec = Service({.name = "f41", .result = ResultMode::AsIs}),
    .operation = [](EntryFrame&, CSorterDevice& device, char* firstCharacters, int* firstValues, char* secondCharacters,
                    int* secondValues, int* count) {
        // The reader answers 0 for success while the export answers 1, hence the turned-round
        // result. Passing the reader's value on directly would report every success as a failure.
        return device.Magnetic().Reader().GetTrelvinResults(firstCharacters, firstValues, secondCharacters,
                                                            secondValues, count) == 0
                   ? 1
                   : 0;
    }};

constexpr Row<int> kF42{.spec = Service({.name = "f42", .line = "INKJETPRINT(%u,%d)"}),
                        .operation = [](EntryFrame&, CSorterDevice& device, int value) {
                            return device.Printer().InkjetPrint(static_cast<uint32_t>(value));
                        }};

// Answers 1 whatever the device, which is not asked; the state and null checks still apply.
constexpr Row<int*> kF43{
    .spec = Service(
        {.name = "f43", .line = "IsIQAEnabled(%u,%p)", .states = kIdleOrFeedingStates, .result = ResultMode::AsIs}),
    .check = [](EntryFrame&, int* enabled) { return enabled != nullptr; },
    .operation =
        [](EntryFrame&, CSorterDevice&, int* enabled) {
            *enabled = 1;
            return 1;
        }};

// A document id of 0 is refused, and the scanner must be on line; neither feeding nor off line
// will do.
constexpr Row<uint32_t> kF44{
    .spec = Service(
        {.name = "f44", .line = "SETDOCID(%u,%u)", .states = In(kDeviceStateOnLine), .result = ResultMode::AsIs}),
    .check = [](EntryFrame&, uint32_t documentId) { return documentId != 0; },
    .operation =
        [](EntryFrame&, CSorterDevice& device, uint32_t documentId) {
            device.SetDocId(documentId);
            // SetDocId's outcome is not looked at, so a call that passes the checks succeeds.
            return 1;
        }};

constexpr Row<int, unsigned char*, uint32_t> kF45{
    .spec = Service({.name = "f45", .line = "SENDIMAGECOMPENSATION(%u,%d,%p,%u)", .result = ResultMode::NotSupported})};

// The path is handed on as the host's own string, checked for null only. The idle states keep a
// flash update from starting during a feed.
constexpr Row<char*> kF49{
    .spec = Service({.name = "f49", .line = "UPDATEFLASH(%u,%p)", .states = kIdleStates, .result = ResultMode::AsIs}),
    .check = [](EntryFrame&, char* path) { return path != nullptr; },
    .operation = [](EntryFrame&, CSorterDevice& device,
                    char* path) { return device.Firmware().FlashUpdateFromFile(path); }};

constexpr Row<> kF50{
    .spec = Service(
        {.name = "f50", .line = "IMAGECALIBRATION(%u)", .states = kIdleStates, .result = ResultMode::NotSupported})};

// `*length` has two meanings: the room in the buffer on entry and the bytes copied on return. The
// room must be at least 8192 bytes, which CopySamplesOut tests after the capture has been made, so
// a short buffer still costs a capture.
constexpr Row<uint32_t, unsigned char*, uint32_t*> kF51{.spec = Service({.name = "f51",
                                                                         .line = "GETMICRSAMPLES(%u,%u,%p,%p)",
                                                                         .kind = LOG_MESS,
                                                                         .states = kOffLine,
                                                                         .order = CheckOrder::StateThenArguments,
                                                                         .result = ResultMode::AsIs}),
                                                        .check = CaptureValid,
                                                        .operation = MicrSamples};

// The second form of f51 returns signed values, not raw bytes. Its duration is in steps of 10 ms,
// against 2 ms in the other form, and only the array pointer is checked. The last argument is
// ignored.
constexpr Row<unsigned char, int32_t*, int> kF51Values{
    .spec = Service({.name = "f51",
                     .form = "values",
                     .states = kOffLine,
                     .order = CheckOrder::StateThenArguments,
                     .result = ResultMode::AsIs}),
    .check = [](EntryFrame&, unsigned char, int32_t* values, int) { return values != nullptr; },
    .operation = MicrValues};

// The length is a pointer and must be given, since ReadJuniorFlash receives it together with the
// buffer.
constexpr Row<unsigned char*, uint32_t*> kF52{
    .spec = Service({.name = "f52", .line = "READFLASH(%u,%p,%p)", .states = kIdleStates, .result = ResultMode::AsIs}),
    .check = [](EntryFrame&, unsigned char* buffer, uint32_t* length) { return buffer && length; },
    .operation = [](EntryFrame&, CSorterDevice& device, unsigned char* buffer,
                    uint32_t* length) { return device.Firmware().ReadJuniorFlash(buffer, length); }};

// Needs a non-null image of non-zero length. f135 runs under the same conditions but calls
// WriteFlashUnlocked.
constexpr Row<unsigned char*, uint32_t> kF53{
    .spec = Service({.name = "f53", .line = "WRITEFLASH(%u,%p,%u)", .states = kIdleStates, .result = ResultMode::AsIs}),
    .check = ImageGiven,
    .operation = [](EntryFrame&, CSorterDevice& device, unsigned char* image, uint32_t length) {
        return device.Firmware().WriteFlash(image, length);
    }};

constexpr Row<uint32_t, uint32_t> kF86{
    .spec = Service({.name = "f86", .line = "SENDDPI(%u,%u,%u)", .states = kIdleStates, .result = ResultMode::AsIs}),
    .operation = [](EntryFrame&, CSorterDevice& device, uint32_t front, uint32_t rear) {
        // The host gives one resolution per side and the device call takes two, so each number is
        // sent twice: 200 and 300 go out as (200, 200, 300, 300).
        return device.SendDpiToDevice(front, front, rear, rear);
    }};

constexpr Row<unsigned char*, unsigned char, unsigned char> kF87{
    .spec = Service({.name = "f87",
                     .line = "SENDCOMPENSATIONTABLES(%u,%p,%u,%u)",
                     .states = kIdleStates,
                     .result = ResultMode::AsIs}),
    .operation = [](EntryFrame&, CSorterDevice& device, unsigned char* set, unsigned char front, unsigned char rear) {
        // The row sets no check; the table pointer and the two bytes are passed on as given.
        return device.Calibration().SendCompensationTables(set, front, rear);
    }};

// The alignment argument is fixed at 0; the host has no say in it.
constexpr Row<> kF88{.spec = Service({.name = "f88", .line = "FWSWITCHALIGN(%u)"}),
                     .operation = [](EntryFrame&, CSorterDevice& device) { return device.FirmwareSwitchAlign(0); }};

// An engine-level row: no id and no device, and therefore no device state to test. The operation
// works on the application object reached through the frame.
constexpr EngineEntry<void> kF100{.spec = Service({.name = "f100", .line = "RELOADREGISTRYPARAMS()"}),
                                  .operation = [](EntryFrame& frame) { QuirnApp(frame).ReloadRegistryParams(); }};

// Limited to the idle states so that a reboot does not hit a running feed.
constexpr Row<> kF104{.spec = Service({.name = "f104", .line = "REBOOTDEVICE(%u)", .states = kIdleStates}),
                      .operation = [](EntryFrame&, CSorterDevice& device) { return device.RebootBoard(); }};

// The read half of the pair with f106. Both use the same check, so they accept the same indexes, 0
// to 28.
constexpr Row<uint32_t, void*, uint32_t> kF105{
    .spec = Service({.name = "f105",
                     .line = "GETMANUFACTURINGDATA(%u,%u,%p,%u)",
                     .states = kIdleStates,
                     .result = ResultMode::AsIs}),
    .check = IndexedDataValid,
    .operation = [](EntryFrame&, CSorterDevice& device, uint32_t index, void* buffer, uint32_t size) {
        return device.ServiceData().GetManufacturingData(index, buffer, size);
    }};

// Passing the check is not enough here: the operation also wants ServiceMode to be on before it
// writes.
constexpr Row<uint32_t, void*, uint32_t> kF106{.spec = Service({.name = "f106",
                                                                .line = "SETMANUFACTURINGDATA(%u,%u,%p,%u)",
                                                                .states = kIdleStates,
                                                                .result = ResultMode::AsIs}),
                                               .check = IndexedDataValid,
                                               .operation = SetManufacturingData};

// Rows 0 to 39 are valid, a table of its own and not the 0 to 28 of the manufacturing data.
constexpr Row<uint32_t, void*, uint32_t> kF107{
    .spec = Service(
        {.name = "f107", .line = "GETHISTORICALDATA(%u,%u,%p,%u)", .states = kIdleStates, .result = ResultMode::AsIs}),
    .check = [](EntryFrame&, uint32_t row, void* buffer, uint32_t size) { return row <= 39 && buffer && size; },
    .operation = [](EntryFrame&, CSorterDevice& device, uint32_t row, void* buffer,
                    uint32_t size) { return device.GetHistoricalData(row, buffer, size); }};

// Three groups, 0 to 2. Other numbers are turned away before anything is reset.
constexpr Row<uint32_t> kF108{
    .spec = Service(
        {.name = "f108", .line = "RESETHISTORICALDATA(%u,%u)", .states = kIdleStates, .result = ResultMode::AsIs}),
    .check = [](EntryFrame&, uint32_t group) { return group <= 2; },
    .operation = [](EntryFrame&, CSorterDevice& device,
                    uint32_t group) { return device.ServiceData().ResetHistoricalData(group); }};

// The motor control parameters are not read in this engine: success with nothing written.
constexpr Row<unsigned char, uint32_t*, uint32_t> kF109{
    .spec = Service({.name = "f109",
                     .line = "READMOTORCONTROLPARMS(%u,%u,%p,%u)",
                     .states = kIdleStates,
                     .result = ResultMode::AsIs}),
    .check = [](EntryFrame&, unsigned char, uint32_t* buffer, uint32_t) { return buffer != nullptr; },
    .operation = [](EntryFrame&, CSorterDevice&, unsigned char, uint32_t*, uint32_t) { return 1; }};

// Like f109, it reports success and leaves the buffer as it was, so a host must not take the
// buffer's content for an answer. A null buffer is refused all the same.
constexpr Row<uint32_t*, uint32_t, int> kF110{
    .spec = Service({.name = "f110",
                     .line = "READMOTORCONTROLPARMS(%u,%p,%u,%d)",
                     .states = kIdleStates,
                     .result = ResultMode::AsIs}),
    .check = [](EntryFrame&, uint32_t* buffer, uint32_t, int) { return buffer != nullptr; },
    .operation = [](EntryFrame&, CSorterDevice&, uint32_t*, uint32_t, int) { return 1; }};

// Reuses the check of the manufacturing data, so parameters above 28, a null pointer and a size of
// 0 are refused before the printer is asked.
constexpr Row<uint32_t, void*, uint32_t> kF111{
    .spec = Service(
        {.name = "f111", .line = "SETFRANKINGPARMS(%u,%u,%p,%u)", .states = kIdleStates, .result = ResultMode::AsIs}),
    .check = IndexedDataValid,
    .operation = [](EntryFrame&, CSorterDevice& device, uint32_t parameter, void* data, uint32_t size) {
        return device.Printer().SetFrankingParameters(parameter, data, size);
    }};

// The samples buffer takes the motor statistics' whole 256 KB.
constexpr Row<uint32_t*, uint32_t, uint32_t*, uint32_t*> kF112{
    .spec = Service({.name = "f112",
                     .line = "GETMOTORSTATS(%u,%p,%u,%p,%p)",
                     .states = kIdleStates,
                     .result = ResultMode::ResultOr14}),
    .operation = [](EntryFrame&, CSorterDevice& device, uint32_t*, uint32_t, uint32_t* samples, uint32_t* count) {
        // The first two arguments take part in the log line only. The samples and count pointers
        // are passed on without a check in this row.
        return device.Diagnostics().GetMotorStats(samples, count);
    }};

// The host must offer room for at least 9 values. That number has to be no smaller than
// CisCalibrationValues::kValues, since the copy below runs to kValues and does not look at the
// capacity again.
constexpr Row<uint32_t*, uint32_t> kF113{
    .spec = Service({.name = "f113", .line = "GETCISCALIB(%u,%p,%u)", .states = kIdleStates}),
    .check = [](EntryFrame&, uint32_t* values, uint32_t capacity) { return values && capacity >= 9; },
    .operation =
        [](EntryFrame&, CSorterDevice& device, uint32_t* values, uint32_t) {
            // The upload goes into a zeroed record of our own, so a failed one cannot leave half a
            // set in the host's array.
            CisCalibrationValues record{};
            const int result = device.Diagnostics().MiniUploadCISValues(&record, 1);
            if (result)
                for (uint32_t i = 0; i < CisCalibrationValues::kValues; ++i) values[i] = record.values[i];
            // On a result of 0 the copy was skipped and the host's values are unchanged.
            return result;
        }};

// The line shows the out value's first byte, so the pointer is checked before it.
constexpr Row<unsigned char*> kF117{
    .spec = Service(
        {.name = "f117", .states = kIdleStates, .order = CheckOrder::ArgumentsBeforeLine, .result = ResultMode::AsIs}),
    .check = [](EntryFrame&, unsigned char* version) { return version != nullptr; },
    .operation =
        [](EntryFrame&, CSorterDevice& device, unsigned char* version) {
            // ReadBoardRevision has to come first: it fetches the number that BoardRevision then
            // hands out.
            const int result = device.Diagnostics().ReadBoardRevision();
            const uint32_t revision = result ? device.Diagnostics().BoardRevision() : 0;
            // Four bytes are written although the parameter is a plain byte pointer, so the host's
            // buffer must hold 4. After a failed read they are all 0. The bytes are in the
            // machine's own order.
            std::memcpy(version, &revision, sizeof revision);
            return result;
        },
    .line = [](EntryFrame& frame, uint32_t id,
               unsigned char* version) { frame.Log(__LINE__, LOG_EXCALL, "GETVERSIONBOARD(%u,%u)", id, version[0]); }};

// Only the pointer is checked. The table carries no length, so its size is an agreement between
// the host and SendGammaCorrectionLUT.
constexpr Row<unsigned char*> kF119{
    .spec = Service(
        {.name = "f119", .line = "SENDGAMMACORRECTIONLUT(%u,%p)", .states = kIdleStates, .result = ResultMode::AsIs}),
    .check = [](EntryFrame&, unsigned char* table) { return table != nullptr; },
    .operation = [](EntryFrame&, CSorterDevice& device,
                    unsigned char* table) { return device.Calibration().SendGammaCorrectionLUT(table); }};

// No states and no check are set: sub-command, data and length reach the device as given, whatever
// the device's state.
constexpr Row<uint16_t, unsigned char*, uint32_t*> kF121{
    .spec = Service({.name = "f121", .result = ResultMode::OneOr15Logged}), .operation = TestInterface};

// Opens the detector's sub-commands to the host directly, including the 6 and 7 that
// DetectorSamples sends, so a host using them can upset a capture made through f134.
constexpr Row<uint32_t, unsigned char*, uint32_t*> kF122{
    .spec = Service({.name = "f122", .result = ResultMode::OneOr15Logged}),
    .operation = [](EntryFrame&, CSorterDevice& device, uint32_t subCommand, unsigned char* data, uint32_t* length) {
        return device.Diagnostics().TestDfd(subCommand, data, length);
    }};

constexpr Row<double*, uint32_t, uint32_t*> kF123{
    .spec = Service({.name = "f123", .line = "GetMicrOriginalWaveform(%u,%p,%u,%p)", .states = kOnLineOrFeeding}),
    .check = [](EntryFrame&, double* waveform, uint32_t, uint32_t*) { return waveform != nullptr; },
    .operation =
        [](EntryFrame&, CSorterDevice& device, double* waveform, uint32_t capacity, uint32_t* count) {
            return device.Magnetic().Reader().GetMicrOriginalWaveform(waveform, capacity, count);
        }};

// The outcome pointer is not checked in this row; it goes to SendLiftCommand together with the
// timeout, which is in milliseconds.
constexpr Row<unsigned, unsigned, unsigned, uint32_t*> kF127{
    .spec = Service({.name = "f127", .line = "SETLIFTCOMMAND(%u,%u,%u,%u,%p)", .states = kIdleStates}),
    .operation = [](EntryFrame&, CSorterDevice& device, unsigned command, unsigned position, unsigned timeoutMs,
                    uint32_t* outcome) {
        return device.HeadService().SendLiftCommand(command, position, timeoutMs, outcome);
    }};

// The purge type is passed on without a range check.
constexpr Row<unsigned> kF128{
    .spec = Service({.name = "f128", .line = "PURGEQVTPRINTER(%u,%u)", .states = kIdleStates}),
    .operation = [](EntryFrame&, CSorterDevice& device, unsigned type) {
        return device.HeadService().PurgePrinterCommand(type);
    }};

// The line shows the parameter and its value, so the pointers are checked before it.
constexpr Row<unsigned char, uint32_t*, uint32_t*> kF129{
    .spec = Service(
        {.name = "f129", .states = kIdleStates, .order = CheckOrder::ArgumentsBeforeLine, .result = ResultMode::AsIs}),
    .check = [](EntryFrame&, unsigned char, uint32_t* parameter, uint32_t* value) { return parameter && value; },
    .operation = [](EntryFrame&, CSorterDevice& device, unsigned char block, uint32_t* parameter,
                    uint32_t* value) { return device.Calibration().OverrideFlashParam(block, *parameter, *value); },
    .line =
        [](EntryFrame& frame, uint32_t id, unsigned char block, uint32_t* parameter, uint32_t* value) {
            // Both pointers are followed here, which is why the row has its own line function: a
            // plain format text would print the addresses and not the numbers.
            frame.Log(__LINE__, LOG_EXCALL, "OVERRIDEFLASHPARAM(%u,%u,%u,%u)", id, block, *parameter, *value);
        }};

// The duration is in milliseconds, 1 to 500, and is the actual wait between the two detector
// commands. As in f51, `*length` needs room for 8192 bytes.
constexpr Row<uint32_t, unsigned char*, uint32_t*> kF134{.spec = Service({.name = "f134",
                                                                          .line = "GETDFDSAMPLES(%u,%u,%p,%p)",
                                                                          .kind = LOG_MESS,
                                                                          .states = kOffLine,
                                                                          .order = CheckOrder::StateThenArguments,
                                                                          .result = ResultMode::AsIs}),
                                                         .check = CaptureValid,
                                                         .operation = DetectorSamples};

// Differs from f53 in the firmware method alone; checks, states and result handling are the same.
constexpr Row<unsigned char*, uint32_t> kF135{
    .spec = Service(
        {.name = "f135", .line = "WRITEFLASH_UNLOCKED(%u,%p,%u)", .states = kIdleStates, .result = ResultMode::AsIs}),
    .check = ImageGiven,
    .operation = [](EntryFrame&, CSorterDevice& device, unsigned char* image, uint32_t length) {
        return device.Firmware().WriteFlashUnlocked(image, length);
    }};

// The counterpart of f8001 that calls WriteFirmwareUnlocked, with the same conditions.
constexpr Row<unsigned char*, uint32_t> kF136{
    .spec = Service(
        {.name = "f136", .line = "WRITEFW_UNLOCKED(%u,%p,%u)", .states = kIdleStates, .result = ResultMode::AsIs}),
    .check = ImageGiven,
    .operation = [](EntryFrame&, CSorterDevice& device, unsigned char* image, uint32_t length) {
        return device.Firmware().WriteFirmwareUnlocked(image, length);
    }};

// The row sets no states, and any int is accepted as the flag.
constexpr Row<int> kF391{
    .spec = Service({.name = "f391", .line = "ENABLEULTRASOUNDDFDLOGGING(%u,%d)", .result = ResultMode::AsIs}),
    .operation = [](EntryFrame&, CSorterDevice& device, int flag) {
        return device.Diagnostics().EnableUltrasoundDfdLogging(flag);
    }};

// Takes the image from memory, while f49 takes a file path; both run in the idle states only.
constexpr Row<unsigned char*, uint32_t> kF8001{
    .spec = Service({.name = "f8001", .line = "WRITEFW(%u,%p,%u)", .states = kIdleStates, .result = ResultMode::AsIs}),
    .check = ImageGiven,
    .operation = [](EntryFrame&, CSorterDevice& device, unsigned char* image, uint32_t length) {
        return device.Firmware().WriteFirmware(image, length);
    }};

// The same pattern as the firmware write, aimed at the FPGA. Unlike f5, which is not supported,
// this one does the work.
constexpr Row<unsigned char*, uint32_t> kF8002{
    .spec =
        Service({.name = "f8002", .line = "WRITEFPGA(%u,%p,%u)", .states = kIdleStates, .result = ResultMode::AsIs}),
    .check = ImageGiven,
    .operation = [](EntryFrame&, CSorterDevice& device, unsigned char* image, uint32_t length) {
        return device.Firmware().WriteFpga(image, length);
    }};

// The block has no length argument, so the kind alone can tell WriteNewDataToFlash how much to
// take. The host must supply a block that fits its kind.
constexpr Row<uint32_t*, unsigned char> kF8003{
    .spec =
        Service({.name = "f8003", .line = "SETNEWDATA(%u,%p,%u)", .states = kIdleStates, .result = ResultMode::AsIs}),
    .check = BlockGiven,
    .operation = [](EntryFrame&, CSorterDevice& device, uint32_t* block, unsigned char kind) {
        return device.Firmware().WriteNewDataToFlash(block, kind);
    }};

// The mirror of f8003: the host's block is filled here, so it must be large enough for the kind
// asked for.
constexpr Row<uint32_t*, unsigned char> kF8004{
    .spec =
        Service({.name = "f8004", .line = "GETNEWDATA(%u,%p,%u)", .states = kIdleStates, .result = ResultMode::AsIs}),
    .check = BlockGiven,
    .operation = [](EntryFrame&, CSorterDevice& device, uint32_t* block, unsigned char kind) {
        return device.Firmware().ReadNewDataFromFlash(block, kind);
    }};

// Has no arguments and no confirmation step, so the idle states are the only condition in this
// row.
constexpr Row<> kF8005{
    .spec = Service(
        {.name = "f8005", .line = "RESTOREFACTORYDEVICEDATA(%u)", .states = kIdleStates, .result = ResultMode::AsIs}),
    .operation = [](EntryFrame&, CSorterDevice& device) { return device.Firmware().RestoreFactoryDeviceData(); }};

// All three out pointers are required; a host that wants just the level still has to pass the
// other two.
constexpr Row<unsigned char*, unsigned char*, uint16_t*> kF8006{
    .spec = Service(
        {.name = "f8006", .line = "GETBATTERYSTATUS(%u,%p,%p,%p)", .states = kIdleStates, .result = ResultMode::AsIs}),
    .check = [](EntryFrame&, unsigned char* level, unsigned char* state,
                uint16_t* value) { return level && state && value; },
    .operation = [](EntryFrame&, CSorterDevice& device, unsigned char* level, unsigned char* state,
                    uint16_t* value) { return device.Firmware().GetBatteryStatus(level, state, value); }};

// A second name for the operation of f121, with the same settings.
constexpr Row<uint16_t, unsigned char*, uint32_t*> kFt919{
    .spec = Service({.name = "ft919", .result = ResultMode::OneOr15Logged}), .operation = TestInterface};

// The configuration the scanner reports back: 0 is success, any other value (255 when an
// exchange failed) a failure with API error 14.
constexpr DeviceEntry<uint32_t, uint32_t, unsigned char*, uint32_t> kEn001{
    .spec = Service({.name = "en001",
                     .line = "CHANGEENCONNECTIONCONFIGURATION(%u,%u,%p,%u)",
                     .states = kIdleStates,
                     .result = ResultMode::AsIs}),
    .operation = [](EntryFrame& frame, CSorterDevice& device, uint32_t configuration, unsigned char* data,
                    uint32_t length) {
        // This value is the row's result, not a success flag: 0 means success, the reverse of the
        // int rows.
        const uint32_t inForce = device.ChangeUserConfiguration(configuration, data, length);
        // Called for its effect on the error state; its own return value is dropped so that the
        // host gets the scanner's number.
        if (inForce != 0) frame.OperationFailed();
        return inForce;
    }};

// Returns WaitForStartup's result unchanged. It takes no device id, so a host can call it before
// it has a device to name.
constexpr EngineEntry<int> kSvc000{
    .spec = Service({.name = "svc000", .line = "WAITFORSTARTUP()", .result = ResultMode::AsIs}),
    .operation = [](EntryFrame& frame) { return QuirnApp(frame).WaitForStartup(); }};

// The clean-up with an exit value of 0; svc002 is the same call with a value chosen by the host.
constexpr EngineEntry<void> kSvc001{.spec = Service({.name = "svc001", .line = "DOCLEANUP()"}),
                                    .operation = [](EntryFrame& frame) { QuirnApp(frame).Exit(0); }};

constexpr EngineEntry<void, int> kSvc002{
    .spec = Service({.name = "svc002", .line = "DOCLEANUP2(%d)"}),
    .operation = [](EntryFrame& frame, int exitInstance) { QuirnApp(frame).Exit(exitInstance); }};

// Collects the rows for the engine's entry tables. A new row needs three things: its constant
// above, its place here and its exported function below. The overloads of f39 and f51 have two
// entries each, one for every form.
const EntryExport kRows[] = {
    ExportOf(kF1),         ExportOf(kF2),    ExportOf(kF3),     ExportOf(kF4),     ExportOf(kF5),
    ExportOf(kF6),         ExportOf(kF7),    ExportOf(kF8),     ExportOf(kF9),     ExportOf(kF10),
    ExportOf(kF11),        ExportOf(kF12),   ExportOf(kF13),    ExportOf(kF14),    ExportOf(kF15),
    ExportOf(kF16),        ExportOf(kF17),   ExportOf(kF18),    ExportOf(kF19),    ExportOf(kF22),
    ExportOf(kF23),        ExportOf(kF24),   ExportOf(kF25),    ExportOf(kF26),    ExportOf(kF27),
    ExportOf(kF28),        ExportOf(kF31),   ExportOf(kF37),    ExportOf(kF38),    ExportOf(kF39),
    ExportOf(kF39Records), ExportOf(kF40),   ExportOf(kF41),    ExportOf(kF42),    ExportOf(kF43),
    ExportOf(kF44),        ExportOf(kF45),   ExportOf(kF49),    ExportOf(kF50),    ExportOf(kF51),
    ExportOf(kF51Values),  ExportOf(kF52),   ExportOf(kF53),    ExportOf(kF86),    ExportOf(kF87),
    ExportOf(kF88),        ExportOf(kF100),  ExportOf(kF104),   ExportOf(kF105),   ExportOf(kF106),
    ExportOf(kF107),       ExportOf(kF108),  ExportOf(kF109),   ExportOf(kF110),   ExportOf(kF111),
    ExportOf(kF112),       ExportOf(kF113),  ExportOf(kF117),   ExportOf(kF119),   ExportOf(kF121),
    ExportOf(kF122),       ExportOf(kF123),  ExportOf(kF127),   ExportOf(kF128),   ExportOf(kF129),
    ExportOf(kF134),       ExportOf(kF135),  ExportOf(kF136),   ExportOf(kF391),   ExportOf(kF8001),
    ExportOf(kF8002),      ExportOf(kF8003), ExportOf(kF8004),  ExportOf(kF8005),  ExportOf(kF8006),
    ExportOf(kFt919),      ExportOf(kEn001), ExportOf(kSvc000), ExportOf(kSvc001), ExportOf(kSvc002),
};

}  // namespace

// `constinit` makes the compiler set up the span before any code runs, so start-up code in other
// source files can use it without regard to initialisation order. It points into kRows and owns
// nothing.
constinit const std::span<const EntryExport> kServiceRows{kRows};

// The exported functions hold no logic: each passes its arguments in order to the call operator of
// its row, which applies the spec, the check and the operation. A new condition belongs in the
// row, so that no caller can get round it.
int f1(uint32_t id) { return kF1(id); }
int f2(uint32_t id, unsigned char* data, uint32_t length) { return kF2(id, data, length); }
int f3(uint32_t id, unsigned char* gains, uint32_t length) { return kF3(id, gains, length); }
// `offsets` must point to exactly three ints.
int f4(uint32_t id, int* offsets, uint32_t count) { return kF4(id, offsets, count); }
int f5(uint32_t id, int value) { return kF5(id, value); }
int f6(uint32_t id, uint32_t address, unsigned char* data, uint32_t length) { return kF6(id, address, data, length); }
int f7(uint32_t id, uint32_t address, unsigned char* data, uint32_t length) { return kF7(id, address, data, length); }
int f8(uint32_t id, uint32_t motor, int selector, int value, uint32_t parameter) {
    return kF8(id, motor, selector, value, parameter);
}
int f9(uint32_t id, uint32_t mask) { return kF9(id, mask); }
int f10(uint32_t id, uint32_t value) { return kF10(id, value); }
int f11(uint32_t id) { return kF11(id); }
int f12(uint32_t id, uint32_t position, uint32_t level) { return kF12(id, position, level); }
int f13(uint32_t id, uint32_t position, uint32_t* level) { return kF13(id, position, level); }
int f14(uint32_t id, uint32_t value, uint32_t* out) { return kF14(id, value, out); }
int f15(uint32_t id, uint32_t* photocells) { return kF15(id, photocells); }
int f16(uint32_t id, uint32_t* out) { return kF16(id, out); }
int f17(uint32_t id, uint32_t* out) { return kF17(id, out); }
// The duration counts steps of 10 ms, and the three results are set only when the call succeeds.
int f18(uint32_t id, unsigned char duration, int32_t* power, int32_t* offset, int32_t* maximum) {
    return kF18(id, duration, power, offset, maximum);
}
int f19(uint32_t id) { return kF19(id); }
int f22(uint32_t id, int first, uint32_t second, unsigned char* data, uint32_t length) {
    return kF22(id, first, second, data, length);
}
int f23(uint32_t id, uint32_t value, unsigned char* data, uint32_t length) { return kF23(id, value, data, length); }
int f24(uint32_t id, uint32_t* size) { return kF24(id, size); }
int f25(uint32_t id, uint32_t* status) { return kF25(id, status); }
int f26(uint32_t id, uint32_t* out) { return kF26(id, out); }
int f27(uint32_t id, uint32_t* out) { return kF27(id, out); }
int f28(uint32_t id, uint32_t* out) { return kF28(id, out); }
// `*buffer` must already point to the host's memory before the call; nothing is allocated here.
int f31(uint32_t id, uint32_t side, unsigned char** buffer) { return kF31(id, side, buffer); }
int f37(uint32_t id, double* waveform, uint32_t capacity, uint32_t* count) {
    return kF37(id, waveform, capacity, count);
}
int f38(uint32_t id, int setting) { return kF38(id, setting); }
int f39(uint32_t id, int* out) { return kF39(id, out); }
// Overload of f39 chosen by its arguments; the int form above is not supported, this one is.
int f39(uint32_t id, unsigned char* buffer, unsigned char record) { return kF39Records(id, buffer, record); }
int f40(uint32_t id, int side, int start) { return kF40(id, side, start); }
int f41(uint32_t id, char* firstCharacters, int* firstValues, char* secondCharacters, int* secondValues, int* count) {
    return kF41(id, firstCharacters, firstValues, secondCharacters, secondValues, count);
}
int f42(uint32_t id, int value) { return kF42(id, value); }
int f43(uint32_t id, int* enabled) { return kF43(id, enabled); }
int f44(uint32_t id, uint32_t documentId) { return kF44(id, documentId); }
int f45(uint32_t id, int value, unsigned char* data, uint32_t length) { return kF45(id, value, data, length); }
int f49(uint32_t id, char* path) { return kF49(id, path); }
int f50(uint32_t id) { return kF50(id); }
int f51(uint32_t id, uint32_t duration, unsigned char* buffer, uint32_t* length) {
    return kF51(id, duration, buffer, length);
}
// Picked over the raw-byte form by the argument types. `values` should have room for 12288
// entries, and `ignored` has no effect.
int f51(uint32_t id, unsigned char duration, int32_t* values, int ignored) {
    return kF51Values(id, duration, values, ignored);
}
int f52(uint32_t id, unsigned char* buffer, uint32_t* length) { return kF52(id, buffer, length); }
int f53(uint32_t id, unsigned char* image, uint32_t length) { return kF53(id, image, length); }
int f86(uint32_t id, uint32_t front, uint32_t rear) { return kF86(id, front, rear); }
int f87(uint32_t id, unsigned char* tables, unsigned char front, unsigned char rear) {
    return kF87(id, tables, front, rear);
}
int f88(uint32_t id) { return kF88(id); }
void f100() { kF100(); }
int f104(uint32_t id) { return kF104(id); }
int f105(uint32_t id, uint32_t index, void* buffer, uint32_t size) { return kF105(id, index, buffer, size); }
int f106(uint32_t id, uint32_t index, void* buffer, uint32_t size) { return kF106(id, index, buffer, size); }
int f107(uint32_t id, uint32_t row, void* buffer, uint32_t size) { return kF107(id, row, buffer, size); }
int f108(uint32_t id, uint32_t group) { return kF108(id, group); }
int f109(uint32_t id, unsigned char value, uint32_t* buffer, uint32_t other) { return kF109(id, value, buffer, other); }
int f110(uint32_t id, uint32_t* buffer, uint32_t value, int other) { return kF110(id, buffer, value, other); }
int f111(uint32_t id, uint32_t parameter, void* value, uint32_t size) { return kF111(id, parameter, value, size); }
// `first` and `second` are logged but not used by the operation.
int f112(uint32_t id, uint32_t* first, uint32_t second, uint32_t* samples, uint32_t* count) {
    return kF112(id, first, second, samples, count);
}
// `capacity` counts values, not bytes.
int f113(uint32_t id, uint32_t* values, uint32_t capacity) { return kF113(id, values, capacity); }
// `version` needs room for 4 bytes, not one.
int f117(uint32_t id, unsigned char* version) { return kF117(id, version); }
int f119(uint32_t id, unsigned char* table) { return kF119(id, table); }
int f121(uint32_t id, uint16_t subCommand, unsigned char* data, uint32_t* length) {
    return kF121(id, subCommand, data, length);
}
int f122(uint32_t id, uint32_t subCommand, unsigned char* data, uint32_t* length) {
    return kF122(id, subCommand, data, length);
}
int f123(uint32_t id, double* waveform, uint32_t capacity, uint32_t* count) {
    return kF123(id, waveform, capacity, count);
}
int f127(uint32_t id, unsigned command, unsigned position, unsigned timeoutMs, uint32_t* outcome) {
    return kF127(id, command, position, timeoutMs, outcome);
}
int f128(uint32_t id, unsigned purge) { return kF128(id, purge); }
int f129(uint32_t id, unsigned char block, uint32_t* parameter, uint32_t* value) {
    return kF129(id, block, parameter, value);
}
// On entry `*length` is the buffer's size in bytes, on return the number of bytes copied.
int f134(uint32_t id, uint32_t durationMs, unsigned char* buffer, uint32_t* length) {
    return kF134(id, durationMs, buffer, length);
}
int f135(uint32_t id, unsigned char* image, uint32_t length) { return kF135(id, image, length); }
int f136(uint32_t id, unsigned char* image, uint32_t length) { return kF136(id, image, length); }
int f391(uint32_t id, int flag) { return kF391(id, flag); }
int f8001(uint32_t id, unsigned char* image, uint32_t length) { return kF8001(id, image, length); }
int f8002(uint32_t id, unsigned char* image, uint32_t length) { return kF8002(id, image, length); }
int f8003(uint32_t id, uint32_t* block, unsigned char kind) { return kF8003(id, block, kind); }
int f8004(uint32_t id, uint32_t* block, unsigned char kind) { return kF8004(id, block, kind); }
int f8005(uint32_t id) { return kF8005(id); }
int f8006(uint32_t id, unsigned char* level, unsigned char* state, uint16_t* value) {
    return kF8006(id, level, state, value);
}
int ft919(uint32_t id, uint16_t subCommand, unsigned char* data, uint32_t* length) {
    return kFt919(id, subCommand, data, length);
}
// The one export with an unsigned result, where 0 is the good answer.
uint32_t en001(uint32_t id, uint32_t configuration, unsigned char* data, uint32_t length) {
    return kEn001(id, configuration, data, length);
}
// This and the two below take no device id, as they act on the engine as a whole.
int svc000() { return kSvc000(); }
void svc001() { kSvc001(); }
void svc002(int exitInstance) { kSvc002(exitInstance); }
