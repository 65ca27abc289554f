// The page-scanner engine's own device entries, as rows of the entry frame over the Halvo
// branch's: each its entry line, the device states it works in, its argument checks and their
// place before or after the state, and what its operation's result means. The device
// operations behind them are there for the cartridge query, the compensation sets, the
// manufacturing record and the CIS values: any other row that passes its checks answers as an
// entry without operation. What rewrites the scanner's factory data in its flash (its
// manufacturing record, a compensation set programmed into the flash) is done only on a
// machine set up for service (the ServiceMode setting). The automatic document feeder's
// command is the page scanner's alone (PageAdfEntry.cpp).
#include <cstdint>

#include "common/EventLogger.h"
#include "device/DeviceState.h"
#include "page/entry/PageEntryRow.h"
#include "page/family/EngineRow.h"
#include "page/entry/PageExports.h"
#include "page/entry/PageRowSets.h"
#include "page/protocol/PageAcquisition.h"

namespace page {

namespace {

using halvo::ArgumentsFirst;
using halvo::DeviceEntry;
using halvo::Out;
using halvo::StateFirst;

constexpr StateSet kReady = In(kDeviceStateOnLine, kDeviceStateOffLine);

// The indexes of the manufacturing, franking and stamp records run up to the engine's limit.
bool IndexedRecord(EntryFrame&, uint32_t index, void* buffer, uint32_t size) {
    return index <= Row().maxRecordIndex && buffer && size != 0;
}

constexpr DeviceEntry<int, uint32_t*> kReadPrinterDropsCounter{
    .spec = StateFirst("devfunc049", "ReadPrinterDropsCounter(%u,0x%08x)", kReady), .check = Out<uint32_t>};

constexpr DeviceEntry<int> kResetPrinterDropsCounter{
    .spec = StateFirst("devfunc050", "ResetPrinterDropsCounter(%d)", kReady)};

// The pointers go to the operation as they are: what a null one means is the operation's.
constexpr DeviceEntry<int, int*, uint32_t*> kGetPrinterCartridgeInfo{
    .spec = StateFirst("devfunc051", "GetPrinterCartridgeInfo(%u,0x%08x,0x%08x)", kReady),
    .operation = Page<[](EntryFrame&, CSorterDevice& d, int* present, uint32_t* identifier) {
        return d.GetCartridgeInfo(present, identifier);
    }>};

// The side's image goes into the buffer the pointer names, which holds
// CHalvoAcquisition::kServiceImageBytes.
constexpr DeviceEntry<int, uint32_t, unsigned char**> kReadImageBuffer{
    .spec = ArgumentsFirst("f31", nullptr, kIdleOrFeedingStates),
    .check = [](EntryFrame&, uint32_t, unsigned char** image) { return image != nullptr; },
    .operation = Page<[](EntryFrame&, CSorterDevice& d, uint32_t selector, unsigned char** image) {
        return d.ReadDibImageBuffer(selector, *image, CHalvoAcquisition::kServiceImageBytes);
    }>};

constexpr DeviceEntry<int, unsigned char*, uint32_t*> kReadFlash{
    .spec = WithResult(ArgumentsFirst("f52", "READFLASH(%u,0x%08x,0x%08x)", kIdleStates), ResultMode::AsIs),
    .check = [](EntryFrame&, unsigned char* buffer, uint32_t* length) { return buffer && length; }};

// Its entry line shows the tables' address as a number and the first flags byte. The host's
// buffer holds the whole set of the flags' resolution.
constexpr DeviceEntry<int, unsigned char*, unsigned char, unsigned char> kSendCompensationTables{
    .spec = WithResult(StateFirst("f87", "SENDCOMPENSATIONTABLES(%u,%u,%u)", kIdleStates), ResultMode::AsIs),
    .operation = Page<[](EntryFrame& frame, CSorterDevice& d, unsigned char* tables, unsigned char flags,
                         unsigned char secondFlags) {
        const bool programmed = !(flags & kCompensationRead) && (flags & kCompensationFlash);
        if (programmed && !halvo::InServiceMode(frame, "SENDCOMPENSATIONTABLES")) return 0;
        return d.SendCompensationTables(tables, flags, secondFlags, 0);
    }>};

constexpr DeviceEntry<int, uint32_t, void*, uint32_t> kGetManufacturingData{
    .spec = WithResult(ArgumentsFirst("f105", "GETMANUFACTURINGDATA(%u,%u,0x%p,%u)", kIdleStates), ResultMode::AsIs),
    .check = IndexedRecord,
    .operation = Page<[](EntryFrame&, CSorterDevice& d, uint32_t index, void* buffer, uint32_t size) {
        return d.Diagnostics().GetManufacturingData(index, buffer, size);
    }>};

constexpr DeviceEntry<int, uint32_t, void*, uint32_t> kSetManufacturingData{
    .spec = WithResult(ArgumentsFirst("f106", "SETMANUFACTURINGDATA(%u,%u,0x%p,%u)", kIdleStates), ResultMode::AsIs),
    .check = IndexedRecord,
    .operation = Page<[](EntryFrame& frame, CSorterDevice& d, uint32_t index, void* buffer, uint32_t size) {
        if (!halvo::InServiceMode(frame, "SETMANUFACTURINGDATA")) return 0;
        return d.Diagnostics().SetManufacturingData(index, buffer, size);
    }>};

constexpr DeviceEntry<int, uint32_t, void*, uint32_t> kSetFrankingParameters{
    .spec = WithResult(ArgumentsFirst("f111", "SETFRANKINGPARMS(%u,%u,0x%p,%u)", kIdleStates), ResultMode::AsIs),
    .check = IndexedRecord};

constexpr DeviceEntry<int, uint32_t*, uint32_t> kGetCisCalib{
    .spec = ArgumentsFirst("f113", "GETCISCALIB(%u,0x%p,%u)", kIdleStates),
    .check = [](EntryFrame&, uint32_t* values,
                uint32_t count) { return values && count >= CSorterDevice::kCisCalibValues; },
    .operation = Page<[](EntryFrame&, CSorterDevice& d, uint32_t* values, uint32_t count) {
        return d.GetCisCalibration(values, count);
    }>};

const EntryExport kRows[] = {
    ExportOf(kReadPrinterDropsCounter),
    ExportOf(kResetPrinterDropsCounter),
    ExportOf(kGetPrinterCartridgeInfo),
    ExportOf(kReadImageBuffer),
    ExportOf(kReadFlash),
    ExportOf(kSendCompensationTables),
    ExportOf(kGetManufacturingData),
    ExportOf(kSetManufacturingData),
    ExportOf(kSetFrankingParameters),
    ExportOf(kGetCisCalib),
};

}  // namespace

constinit const std::span<const EntryExport> kPageRows{kRows};

}  // namespace page

using namespace page;

int devfunc049(uint32_t id, uint32_t* count) { return kReadPrinterDropsCounter(id, count); }
int devfunc050(uint32_t id) { return kResetPrinterDropsCounter(id); }
int devfunc051(uint32_t id, int* level, uint32_t* information) {
    return kGetPrinterCartridgeInfo(id, level, information);
}
int f31(uint32_t id, uint32_t selector, unsigned char** image) { return kReadImageBuffer(id, selector, image); }
int f52(uint32_t id, unsigned char* buffer, uint32_t* length) { return kReadFlash(id, buffer, length); }
int f87(uint32_t id, unsigned char* tables, unsigned char flags, unsigned char secondFlags) {
    return kSendCompensationTables(id, tables, flags, secondFlags);
}
int f105(uint32_t id, uint32_t index, void* buffer, uint32_t size) {
    return kGetManufacturingData(id, index, buffer, size);
}
int f106(uint32_t id, uint32_t index, void* buffer, uint32_t size) {
    return kSetManufacturingData(id, index, buffer, size);
}
int f111(uint32_t id, uint32_t index, void* buffer, uint32_t size) {
    return kSetFrankingParameters(id, index, buffer, size);
}
int f113(uint32_t id, uint32_t* values, uint32_t count) { return kGetCisCalib(id, values, count); }
