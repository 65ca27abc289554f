// The engine's device entries for the device's status, its settings and extended parameters,
// pockets, counters, sensor details, image quality, printing and endorsement, each inside the
// entry frame.
#include "entry/DeviceOperationEntries.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "device/DeviceStatusByte.h"
#include "device/LogPointer.h"
#include "pipeline/EngineMemory.h"
#include "entry/EntryFrame.h"
#include "entry/SorterDllApp.h"
#include "recognition/CodelineMask.h"

namespace {

// Host calls come in with a device id; an entry opens an EntryFrame, finds the CSorterDevice
// through it, checks the state and the arguments where they matter, and hands the call to one
// method of the device. The lists below name the device states that groups of entries accept. The
// order of the checks differs between entries and decides which error the host sees when several
// things are wrong. FreeSnippetBuffer stands apart: it takes no device and releases the memory of
// a snippet record.
constexpr std::initializer_list<uint32_t> kParameterStates = {kDeviceStateChangeParameters};
constexpr std::initializer_list<uint32_t> kSetUpStates = {kDeviceStateChangeParameters, kDeviceStateOffLine};
constexpr std::initializer_list<uint32_t> kIdleStates = {kDeviceStateChangeParameters, kDeviceStateOnLine,
                                                         kDeviceStateOffLine};
// Calls that accompany a run are accepted while documents are feeding as well as on line, but not
// while parameters are being changed or the device is off line.
constexpr std::initializer_list<uint32_t> kRunStates = {kDeviceStateOnLine, kDeviceStateFeeding};
constexpr std::initializer_list<uint32_t> kPrinterStates = {kDeviceStateOnLine, kDeviceStateOffLine};

// The device of `id` after the argument check, then the state check.
CSorterDevice* CheckedDevice(EntryFrame& frame, uint32_t id, bool argumentsValid,
                             std::initializer_list<uint32_t> states) {
    // A failed lookup returns null without a further report from here; callers turn every null
    // from this function into the result 0.
    CSorterDevice* device = frame.Device(id);
    if (!device) return nullptr;
    // Arguments are tested before the state, so a call that is wrong in both reports the invalid
    // parameter. SetHandDropDly with 50 ms on a feeding device, for example, ends here and never
    // reaches the state check.
    if (!argumentsValid) {
        frame.InvalidParameter();
        return nullptr;
    }
    if (!EntryFrame::InState(*device, states)) {
        frame.InvalidState(*device, id);
        return nullptr;
    }
    return device;
}

// The device has no operation behind this entry yet: the engine's failure.
int NotBuilt(EntryFrame& frame) { return frame.OperationFailed(); }

// A code of the extended parameters: 0 is success; any other is the device's error 54.
int ExtendedResult(EntryFrame& frame, CSorterDevice& device, DWORD code) {
    if (code == CExtendedParams::kOk) return 1;
    // The failure is kept at two levels: the device stores its own error together with this line
    // number, and the frame supplies the return value of the entry.
    device.SetDeviceError(kDeviceErrorExtendedParameters, __LINE__);
    return frame.OperationFailed();
}

// A failure of the image-quality engine: API error 27 and its report.
int IqaResult(EntryFrame& frame, const CSorterDevice& device, int result) {
    if (result) return 1;
    // The API error must be set before the report, because ReportIqaError builds its trap text
    // from the application's current API error. The serial number handed over goes to the log
    // line.
    frame.App().SetApiError(kApiErrorIqa);
    frame.App().ReportIqaError(static_cast<int32_t>(device.NumericSerial()));
    return 0;
}

// A read of a document's image-quality block while feeding: the output is checked first.
int IqaBlockRead(EntryFrame& frame, uint32_t id, uint32_t documentId, uint32_t image, uint32_t test, int32_t* out,
                 int (CSorterDevice::*read)(uint32_t, uint32_t, uint32_t, int32_t*)) {
    // The frame is tested here for both callers, which pass theirs on without testing it
    // themselves.
    if (!frame) return 0;
    // A null output pointer is reported as an invalid parameter in whatever state the device is;
    // only then must the device be feeding.
    CSorterDevice* device = CheckedDevice(frame, id, out != nullptr, {kDeviceStateFeeding});
    return device ? Result(frame, (device->*read)(documentId, image, test, out)) : 0;
}

// The historical rows behind the host's counters 0 (documents), 1 (cards), 2 (franking).
constexpr uint32_t kCounterRows[] = {2, 3, 10};
// This number has two uses: it is the highest valid index into kCounterRows, and the one counter
// that the host may reset. A row added to the table needs both uses looked at again.
constexpr uint32_t kFrankingCounter = 2;
// Reading and resetting use different numbers: GetHistoricalData takes a row and
// ResetHistoricalData a group. Franking is read from row 10 but reset as group 0.
constexpr uint32_t kFrankingGroup = 0;
constexpr uint32_t kInkDropsRow = 12;
// The same split holds for the ink drops, read from row 12 and reset as group 1.
constexpr uint32_t kInkDropsGroup = 1;

// The limit holds in both directions and is itself allowed, so adjustments run from -100 to 100.
constexpr int kAdjustmentLimit = 100;
constexpr uint32_t kMaxQvtLines = 2;
// One limit serves both the text position and the low half of the bitmap position.
constexpr uint32_t kMaxPrintMillimetres = 230;
// This applies to the high 16 bits of the bitmap position, see the check in SendPrinterData.
constexpr uint32_t kMaxBitmapRowOffset = 74;
enum BitmapSource : uint32_t { kBitmapFile = 0, kBitmapInMemory = 1 };

}  // namespace

// The inner block ends the life of the frame before the closing line is logged. Every refused call
// returns from inside the block and so skips that closing line.
int devfunc028(uint32_t id, char* buffer, int size) {
    {
        EntryFrame frame(__FILE__, __LINE__, true, "GetDeviceStateString(%d,0x%08lx,%d)", static_cast<int>(id),
                         Hex(buffer), size);
        if (!frame) return 0;
        CSorterDevice* device = frame.Device(id);
        if (!device) return 0;
        // The size is signed, so zero and negative values must be stopped here: below it is cast
        // to size_t and reduced by one, and both would turn into a huge length.
        if (!buffer || size <= 0) return frame.InvalidParameter();
        const char* name = device->GetStateName();
        // The whole buffer is cleared first, which also provides the terminator. With size 5 and a
        // name of 8 characters, 4 are copied and the fifth byte stays zero; with size 1 the host
        // gets an empty string.
        std::memset(buffer, 0, static_cast<size_t>(size));
        std::memcpy(buffer, name, std::min(std::strlen(name), static_cast<size_t>(size) - 1));
        frame.Log(__LINE__, LOG_RETURN, "DeviceState : %s", buffer);
    }
    LOG_LINE(0, LOG_RETURN, "GetDeviceStateString()");
    return 1;
}

// There is no state check, so the host can ask for the status in any device state.
int devfunc082(uint32_t id, unsigned char* status) {
    EntryFrame frame(__FILE__, __LINE__, true, "GetDeviceStatus(%u,0x%08lx)", id, Hex(status));
    if (!frame) return 0;
    CSorterDevice* device = frame.Device(id);
    if (!device) return 0;
    if (!status) return frame.InvalidParameter();
    // The device keeps no pending printer maintenance: that rule passes.
    DeviceStatusFacts facts;
    // These facts are read from the device up front, while the question whether the track is free
    // is passed as a function and is asked only when DeviceStatusByte calls it.
    facts.statusWord = device->StatusWord();
    facts.sorterError = device->SorterErrorWord();
    facts.trackToFree = device->Feeding().errorStop;
    facts.freeTrackRunning = device->FreeTrackRunning();
    *status = DeviceStatusByte(facts, [device](int* free) { return device->IsTrackFree(free); });
    frame.Log(__LINE__, LOG_RETURN, "Device Status: %d", *status);
    return 1;
}

// The number, value and size go to the parameter store as the host gave them; its return code
// alone decides between success and the device error set by ExtendedResult.
int devfunc080(uint32_t id, unsigned int number, void* value, unsigned int size) {
    EntryFrame frame(__FILE__, __LINE__, true, "SetExtendedParameter(%u,%u,%p,%u)", id, number, value, size);
    if (!frame) return 0;
    CSorterDevice* device = DeviceIn(frame, id, kParameterStates);
    return device ? ExtendedResult(frame, *device, device->ExtendedParams().SetParam(number, value, size)) : 0;
}

int devfunc081(uint32_t id, unsigned int number, unsigned int* type, void* value, unsigned int* size) {
    EntryFrame frame(__FILE__, __LINE__, true, "GetExtendedParameter(%u,%u,*p,%p,%p)", id, number,
                     static_cast<void*>(type), value);
    if (!frame) return 0;
    CSorterDevice* device = DeviceIn(frame, id, kParameterStates);
    return device ? ExtendedResult(frame, *device, device->ExtendedParams().GetParam(number, type, value, size)) : 0;
}

int devfunc044(uint32_t id, int contrast, int brightness, int front) {
    EntryFrame frame(__FILE__, __LINE__, true, "SetImageAdjustment(%d,%d,%d)", contrast, brightness, front);
    if (!frame) return 0;
    // Both ends are included: 100 and -100 pass, 101 does not. The front argument has no check
    // here and goes to the device unchanged.
    const auto inRange = [](int v) { return v >= -kAdjustmentLimit && v <= kAdjustmentLimit; };
    CSorterDevice* device = CheckedDevice(frame, id, inRange(contrast) && inRange(brightness),
                                          {kDeviceStateChangeParameters, kDeviceStateOnLine});
    if (!device) return 0;
    device->SetImageAdjustment(contrast, brightness, front);
    return 1;
}

int devfunc104(uint32_t id, int override) {
    EntryFrame frame(__FILE__, __LINE__, false, "SetGlyptorFontOverride(%u, %i)", id, override);
    if (!frame) return 0;
    CSorterDevice* device = DeviceIn(frame, id, kParameterStates);
    if (!device) return 0;
    device->SetGlyptorFontOverride(override);
    return 1;
}

int devfunc020(uint32_t id, uint32_t milliseconds) {
    EntryFrame frame(__FILE__, __LINE__, true, "SetHandDropDly(%d,%d)", static_cast<int>(id),
                     static_cast<int>(milliseconds));
    if (!frame) return 0;
    // The delay runs from 100 to 59999 milliseconds with both ends included, so 99 and 60000 are
    // refused as invalid parameters before the state is looked at.
    CSorterDevice* device = CheckedDevice(frame, id, milliseconds >= 100 && milliseconds <= 59999, kSetUpStates);
    return device ? Result(frame, device->SetHandDropDelay(milliseconds)) : 0;
}

// Any value from 0 to 255 passes the entry; whether a limit is acceptable is left to the device's
// SetFeederLimit, whose result goes through Result.
int devfunc022(uint32_t id, unsigned char documents) {
    EntryFrame frame(__FILE__, __LINE__, true, "SetFeederLimit(%u,%d)", id, documents);
    if (!frame) return 0;
    CSorterDevice* device = DeviceIn(frame, id, kSetUpStates);
    return device ? Result(frame, device->SetFeederLimit(documents)) : 0;
}

int devfunc018(uint32_t id, unsigned char* pockets) {
    EntryFrame frame(__FILE__, __LINE__, true, "GetAvailablePockets(%u,0x%08lx)", id, Hex(pockets));
    if (!frame) return 0;
    CSorterDevice* device = DeviceIn(frame, id, kSetUpStates);
    if (!device) return 0;
    // The state has been checked by now, so a null pointer in a wrong state reports the state.
    // Entries built on CheckedDevice do it the other way round.
    if (!pockets) return frame.InvalidParameter();
    *pockets = static_cast<unsigned char>(device->Configuration().pockets);
    return 1;
}

int devfunc066(uint32_t id, uint32_t counter, uint32_t* value) {
    EntryFrame frame(__FILE__, __LINE__, true, "GetHistoricalCounter(%u,%u,0x%p)", id, counter,
                     static_cast<void*>(value));
    if (!frame) return 0;
    // The comparison keeps the index inside the three rows of kCounterRows. It has to come before
    // the table is read, and CheckedDevice returning null guarantees that the lookup below is
    // skipped.
    CSorterDevice* device = CheckedDevice(frame, id, counter <= kFrankingCounter && value, kIdleStates);
    // Counter 1, for example, reads row 3. The device's own result goes back to the host as it is,
    // without passing through Result.
    return device ? device->GetHistoricalData(kCounterRows[counter], value, sizeof *value) : 0;
}

int devfunc067(uint32_t id, uint32_t counter) {
    EntryFrame frame(__FILE__, __LINE__, true, "ResetHistoricalCounter(%u,%u)", id, counter);
    if (!frame) return 0;
    // Only counter 2 can be reset. Counters 0 and 1 are readable through GetHistoricalCounter, but
    // here they are invalid parameters.
    CSorterDevice* device = CheckedDevice(frame, id, counter == kFrankingCounter, kIdleStates);
    return device ? device->ResetHistoricalData(kFrankingGroup) : 0;
}

int f132(uint32_t id, uint32_t side, uint32_t* details) {
    EntryFrame frame(__FILE__, __LINE__, false, "GETCISTYPEDETAILS(%d,%d)", static_cast<int>(id),
                     static_cast<int>(side));
    if (!frame) return 0;
    CSorterDevice* device = frame.Device(id);
    if (!device) return 0;
    // This list names the states that are refused, not the ones allowed: anything other than
    // stand-by and feeding goes on.
    if (EntryFrame::InState(*device, {kDeviceStateStandBy, kDeviceStateFeeding}))
        return frame.InvalidState(*device, id);
    if (!details) return frame.InvalidParameter();
    // The side is the index into sensorDetails, so only 0 and 1 may pass. A larger side counts as
    // a failed operation and not as an invalid parameter, unlike the null pointer above.
    if (side > 1) return frame.OperationFailed();
    *details = device->Acquisition().sensorDetails[side];
    frame.Log(__LINE__, LOG_RETURN, "CISTypeDetails: 0x%08x", *details);
    // Success clears the API error, so that the host does not find one left by an earlier call.
    frame.App().SetApiError(kApiErrorNone);
    return 1;
}

int devfunc061(uint32_t id, unsigned int image, uint32_t test, uint32_t kind, int value) {
    // The value is signed but logged as unsigned: -1 shows up as 4294967295. The device receives
    // the signed value.
    EntryFrame frame(__FILE__, __LINE__, false, "SetIQAParameter(%u,%u,%u,%u,%u)", id, image, test, kind,
                     static_cast<unsigned>(value));
    if (!frame) return 0;
    CSorterDevice* device = DeviceIn(frame, id, kParameterStates);
    return device ? Result(frame, device->SetIQAParameter(image, test, kind, value)) : 0;
}

int devfunc069(uint32_t id, int* error) {
    EntryFrame frame(__FILE__, __LINE__, false, "GetIQALastError(%u,%p)", id, static_cast<void*>(error));
    if (!frame) return 0;
    CSorterDevice* device = frame.Device(id);
    if (!device) return 0;
    if (!error) return frame.InvalidParameter();
    // The last error can be asked for in any state. If the query itself fails, that is reported as
    // an image-quality failure with its own trap, not through Result.
    return IqaResult(frame, *device, device->GetIQALastError(error));
}

int devfunc070(uint32_t id, char* buffer, uint32_t size) {
    EntryFrame frame(__FILE__, __LINE__, false, "GetIQALastErrorString(%u,%p,%u)", id, static_cast<void*>(buffer),
                     size);
    if (!frame) return 0;
    CSorterDevice* device = frame.Device(id);
    if (!device) return 0;
    // Only the pointer is checked here; the size goes on to the device, which fills the buffer.
    if (!buffer) return frame.InvalidParameter();
    return IqaResult(frame, *device, device->GetIQALastErrorString(buffer, size));
}

int devfunc062(uint32_t id, uint32_t documentId, unsigned int image, uint32_t test, int* results) {
    EntryFrame frame(__FILE__, __LINE__, false, "GetIQAResults(%u,%u,%u,%u,%p)", id, documentId, image, test,
                     static_cast<void*>(results));
    // Results and values share one path and differ only in the device method handed over, so a
    // change to the checks in IqaBlockRead affects both entries.
    return IqaBlockRead(frame, id, documentId, image, test, results, &CSorterDevice::GetIQAResults);
}

int devfunc068(uint32_t id, uint32_t documentId, unsigned int image, uint32_t test, int* values) {
    EntryFrame frame(__FILE__, __LINE__, false, "GetIQAValues(%u,%u,%u,%u,%p)", id, documentId, image, test,
                     static_cast<void*>(values));
    return IqaBlockRead(frame, id, documentId, image, test, values, &CSorterDevice::GetIQAValues);
}

int devfunc064(uint32_t id, uint32_t alignment, uint32_t position) {
    EntryFrame frame(__FILE__, __LINE__, true, "EnableFranking(%u,%u,%u)", id, alignment, position);
    if (!frame) return 0;
    CSorterDevice* device = DeviceIn(frame, id, {kDeviceStateFeeding});
    return device ? NotBuilt(frame) : 0;
}

int devfunc041(uint32_t id, uint32_t flags, LOGFONTA font, char* text, uint32_t textPosition, char* bitmap,
               uint32_t bitmapPosition, uint32_t bitmapSource) {
    // The endorsement carries account data: the log shows it masked like a code line.
    CSorterDllApp* app = TheApp();
    // The masked text has to be ready before the frame is built, since the frame receives it as
    // part of the call text. A null text becomes an empty string, and without an application
    // object the flag for whole code lines counts as off.
    const std::string shown = MaskCodeline(text ? text : "", app && app->Params().LogWholeCodelines != 0);
    // The font arrives by value, so the logged address is that of this call's own copy and not of
    // the host's structure.
    EntryFrame frame(__FILE__, __LINE__, true, "SendPrinterData(%d, %d, 0x%08lx, \"%s\", %d, 0x%08lx, %d, %d)",
                     static_cast<int>(id), static_cast<int>(flags), Hex(&font), shown.c_str(),
                     static_cast<int>(textPosition), Hex(bitmap), static_cast<int>(bitmapPosition),
                     static_cast<int>(bitmapSource));
    if (!frame) return 0;
    CSorterDevice* device = DeviceIn(frame, id, kRunStates);
    if (!device) return 0;
    if (flags != 0) return frame.InvalidParameter();
    // The position matters only when there is text; with a null text any position is let through.
    if (text && textPosition > kMaxPrintMillimetres) return frame.InvalidParameter();
    if (bitmap) {
        // The bitmap position packs two numbers: the low 16 bits hold the print position and the
        // high 16 bits the row offset. 0x004A00E6 is row 74 at position 230, the largest pair
        // accepted; 0x004B0000 means row 75 and is refused.
        if ((bitmapPosition & 0xFFFF) > kMaxPrintMillimetres || (bitmapPosition >> 16) > kMaxBitmapRowOffset)
            return frame.InvalidParameter();
        // With the file source the bitmap argument is a path, so an empty string is an error. With
        // the memory source it points to image data, whose first byte may well be zero, so it is
        // not tested.
        if (bitmapSource == kBitmapFile && bitmap[0] == '\0') {
            frame.Log(__LINE__, LOG_ERROR, "Wrong BMP image path");
            return frame.InvalidParameter();
        }
        // The source type is looked at only when a bitmap is given; a text-only call may carry any
        // value here.
        if (bitmapSource != kBitmapFile && bitmapSource != kBitmapInMemory) {
            frame.Log(__LINE__, LOG_ERROR, "Wrong BMP source type");
            return frame.InvalidParameter();
        }
    }
    frame.Log(__LINE__, LOG_ERROR, "SendPrinterData failed");
    return NotBuilt(frame);
}

int devfunc021(uint32_t id, unsigned char lines) {
    EntryFrame frame(__FILE__, __LINE__, true, "SetQVTLines(%d,%d)", static_cast<int>(id), lines);
    if (!frame) return 0;
    CSorterDevice* device = CheckedDevice(frame, id, lines <= kMaxQvtLines, kSetUpStates);
    return device ? NotBuilt(frame) : 0;
}

int devfunc084(uint32_t id, uint32_t area, uint32_t type, void* value, uint32_t size) {
    EntryFrame frame(__FILE__, __LINE__, true, "SetPrinterParam(%u,%u,%u,0x%p,%u)", id, area, type, value, size);
    if (!frame) return 0;
    CSorterDevice* device = DeviceIn(frame, id, kRunStates);
    return device ? NotBuilt(frame) : 0;
}

int devfunc083(uint32_t id, uint32_t type, void* value, uint32_t size) {
    EntryFrame frame(__FILE__, __LINE__, true, "GetPrinterParam(%u,%u,0x%p,%u)", id, type, value, size);
    if (!frame) return 0;
    // The engine has no printer parameter to read: 0 with the API error as it was.
    DeviceIn(frame, id, kRunStates);
    return 0;
}

int devfunc085(uint32_t id, uint32_t service) {
    EntryFrame frame(__FILE__, __LINE__, true, "ServicePrinterHead(%u, %u)", id, service);
    if (!frame) return 0;
    CSorterDevice* device = DeviceIn(frame, id, {kDeviceStateChangeParameters, kDeviceStateOnLine});
    return device ? NotBuilt(frame) : 0;
}

int devfunc051(uint32_t id, int* valid, uint32_t* cartridge) {
    EntryFrame frame(__FILE__, __LINE__, true, "GetPrinterCartridgeInfo(%u,0x%08lx,0x%08lx)", id, Hex(valid),
                     Hex(cartridge));
    if (!frame) return 0;
    CSorterDevice* device = DeviceIn(frame, id, kPrinterStates);
    return device ? NotBuilt(frame) : 0;
}

int devfunc049(uint32_t id, uint32_t* drops) {
    EntryFrame frame(__FILE__, __LINE__, true, "ReadPrinterDropsCounter(%u,0x%08lx)", id, Hex(drops));
    if (!frame) return 0;
    CSorterDevice* device = DeviceIn(frame, id, kPrinterStates);
    if (!device) return 0;
    // As in GetAvailablePockets, the state check comes first, so a null pointer is reported only
    // for a device that is on line or off line.
    if (!drops) return frame.InvalidParameter();
    *drops = 0;
    // The output was set to zero just before, so a read that fails without writing leaves the host
    // with 0 and not with an old number.
    return Result(frame, device->GetHistoricalData(kInkDropsRow, drops, sizeof *drops));
}

int devfunc050(uint32_t id) {
    EntryFrame frame(__FILE__, __LINE__, true, "ResetPrinterDropsCounter(%d)", static_cast<int>(id));
    if (!frame) return 0;
    CSorterDevice* device = DeviceIn(frame, id, kPrinterStates);
    return device ? Result(frame, device->ResetHistoricalData(kInkDropsGroup)) : 0;
}

int devfunc058(uint32_t id, uint32_t area, uint32_t property, void* value) {
    EntryFrame frame(__FILE__, __LINE__, true, "GetVirtualEndorsementAreaProperty(%d,%u,%u,0x%08lX)",
                     static_cast<int>(id), area, property, Hex(value));
    if (!frame) return 0;
    CSorterDevice* device = DeviceIn(frame, id, kIdleStates);
    return device ? NotBuilt(frame) : 0;
}

int devfunc059(uint32_t id, uint32_t area, uint32_t property, void* value) {
    EntryFrame frame(__FILE__, __LINE__, true, "SetVirtualEndorsementAreaProperty(%d,%u,%u,0x%08lX)",
                     static_cast<int>(id), area, property, Hex(value));
    if (!frame) return 0;
    CSorterDevice* device = DeviceIn(frame, id, kIdleStates);
    return device ? NotBuilt(frame) : 0;
}

int devfunc060(uint32_t id, uint32_t index, char* text, char* bitmap, uint32_t size) {
    EntryFrame frame(__FILE__, __LINE__, true, "SetVirtualEndorsement(%d,%u,0x%08lX,0x%08lX,%u)", static_cast<int>(id),
                     index, Hex(text), Hex(bitmap), size);
    if (!frame) return 0;
    CSorterDevice* device = DeviceIn(frame, id, kRunStates);
    return device ? NotBuilt(frame) : 0;
}

// Releases the record from the inside out: the slot buffers, then the table that points to them,
// then the record that points to the table. Any other order would read pointers from freed memory.
// The pieces must come from the allocator that belongs to MemFree.
int FreeSnippetBuffer(_ImagesStruct* record) {
    EntryFrame frame(__FILE__, __LINE__, false, "FreeSnippetBuffer(0x%08lx)", Hex(record));
    if (!frame) return 0;
    if (!record) return frame.InvalidParameter();
    // The document id has to be logged now, because the record no longer exists at the end.
    frame.Log(__LINE__, LOG_EXCALL, "FreeSnippetBuffer ID %u", record->documentId);
    if (record->table) {
        // All slots are visited, so the table must have kSnippetSlots entries, with null in the
        // unused ones.
        for (uint32_t i = 0; i < kSnippetSlots; ++i) {
            ImageEntry& entry = record->table[i];
            if (entry.buffer) MemFree(entry.buffer);
            entry.buffer = nullptr;
        }
        MemFree(record->table);
        record->table = nullptr;
    }
    // The record itself goes too. The host's pointer is invalid from here on and must not be used
    // or passed in again.
    MemFree(record);
    return 1;
}
