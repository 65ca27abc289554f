// The Halvo engine's numbered service entries that the engines built on the Halvo branch give
// in forms of their own: a side's image, the flash read, the compensation tables, the
// manufacturing data, the franking parameters, the CIS values and the diagnostic block, each
// bound to its unit of the Halvo device and checked as the engine's other service entries.
#include <algorithm>
#include <cstring>

#include "device/DeviceState.h"
#include "halvo/entry/EngineRowSets.h"
#include "halvo/entry/HalvoEntryRow.h"
#include "halvo/entry/HalvoExports.h"
#include "halvo/protocol/Requests.h"

namespace halvo {

namespace {

constexpr uint32_t kMaxDataItem = 20;
constexpr uint32_t kCisValueCount = 9;

constexpr bool DataItemValid(EntryFrame&, uint32_t item, void* buffer, uint32_t length) {
    return item <= kMaxDataItem && buffer && length != 0;
}
// The side's image goes into the record the pointer names, which holds
// CHalvoAcquisition::kServiceImageBytes.
constexpr DeviceEntry<int, uint32_t, unsigned char**> kReadDibImage{
    .spec = ArgumentsFirst("f31", nullptr, kIdleOrFeedingStates),
    .check = [](EntryFrame&, uint32_t, unsigned char** record) { return record && *record; },
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, uint32_t side, unsigned char** record) {
        CHalvoAcquisition::SideSettings settings;
        settings.dpi = d.InForce().CurrentAcquisition().resolution[side == 2 ? 1 : 0];
        return d.AcquisitionUnit().ReadDibImageBuffer(side, *record, CHalvoAcquisition::kServiceImageBytes, settings);
    }>};

constexpr DeviceEntry<int, unsigned char*, uint32_t*> kReadFlash{
    .spec = ArgumentsFirst("f52", "READFLASH(%u,0x%08x,0x%08x)", kIdleStates, ResultMode::AsIs),
    .check = [](EntryFrame&, unsigned char* buffer, uint32_t* size) { return buffer && size; },
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, unsigned char* buffer, uint32_t* size) {
        return d.FlashAccess().FPGAReadFlash(buffer, size);
    }>};

// The tables' block holds the board's whole tables (kCompensationTablesBytes at most); a null
// block is refused, as nothing could be read into it or sent from it.
constexpr DeviceEntry<int, unsigned char*, unsigned char, unsigned char> kSendCompensationTables{
    .spec = ArgumentsFirst("f87", "SENDCOMPENSATIONTABLES(%u,0x%08x,%u,%u)", kIdleStates, ResultMode::AsIs),
    .check = [](EntryFrame&, unsigned char* tables, unsigned char, unsigned char) { return tables != nullptr; },
    .operation =
        Halvo<[](EntryFrame&, CSorterDevice& d, unsigned char* tables, unsigned char command, unsigned char block) {
            return d.Calibration().SendCompensationTables(tables, command, block);
        }>};

constexpr DeviceEntry<int, uint32_t, void*, uint32_t> kGetManufacturingData{
    .spec = ArgumentsFirst("f105", "GETMANUFACTURINGDATA(%u,%u,0x%p,%u)", kIdleStates, ResultMode::AsIs),
    .check = DataItemValid,
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, uint32_t item, void* buffer, uint32_t length) {
        return d.Diagnostics().GetManufacturingData(item, buffer, length);
    }>};

constexpr DeviceEntry<int, uint32_t, void*, uint32_t> kSetManufacturingData{
    .spec = ArgumentsFirst("f106", "SETMANUFACTURINGDATA(%u,%u,0x%p,%u)", kIdleStates, ResultMode::AsIs),
    .check = DataItemValid,
    .operation = Halvo<[](EntryFrame& frame, CSorterDevice& d, uint32_t item, void* buffer, uint32_t length) {
        if (!InServiceMode(frame, "SETMANUFACTURINGDATA")) return 0;
        return d.Diagnostics().SetManufacturingData(item, buffer, length);
    }>};

constexpr DeviceEntry<int, uint32_t, void*, uint32_t> kSetFrankingParameters{
    .spec = ArgumentsFirst("f111", "SETFRANKINGPARMS(%u,%u,0x%p,%u)", kIdleStates, ResultMode::AsIs),
    .check = DataItemValid,
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, uint32_t item, void* buffer, uint32_t length) {
        return d.PrinterUnit().SetFrankingParameters(item, buffer, length);
    }>};

// The running word, then the eight words of the scanner's record, zero-extended.
constexpr DeviceEntry<int, uint32_t*, uint32_t> kGetCisValues{
    .spec = ArgumentsFirst("f113", "GETCISCALIB(%u,0x%p,%u)", kIdleStates),
    .check = [](EntryFrame&, uint32_t* values, uint32_t capacity) { return values && capacity >= kCisValueCount; },
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, uint32_t* values, uint32_t) {
        CisValues record;
        if (!d.Calibration().MiniUploadCISValues(&record, 0)) return 0;
        const uint32_t out[kCisValueCount] = {record.running, record.leds[0],   record.leds[1],
                                              record.leds[2], record.leds[3],   record.afe,
                                              record.shading, record.gainRange, record.error};
        std::copy(std::begin(out), std::end(out), values);
        return 1;
    }>};

// The diagnostic block travels as kDiagnosticBlockBytes: the host's data fill it (0xFFFF reads
// it), and no more than the host's length goes back.
constexpr DeviceEntry<int, uint16_t, uint16_t, unsigned char*, uint32_t> kGenericDiagCmd{
    .spec = ArgumentsFirst("f133", nullptr, kAnyState),
    .check = [](EntryFrame&, uint16_t, uint16_t, unsigned char* data, uint32_t) { return data != nullptr; },
    .operation =
        Halvo<[](EntryFrame&, CSorterDevice& d, uint16_t value, uint16_t index, unsigned char* data, uint32_t length) {
            uint8_t block[kDiagnosticBlockBytes] = {};
            const uint32_t n = std::min(length, kDiagnosticBlockBytes);
            if (value != kDiagnosticRead) std::memcpy(block, data, n);
            if (!d.Diagnostics().GenericDiagCmd(value, index, block)) return 0;
            if (value == kDiagnosticRead) std::memcpy(data, block, n);
            return 1;
        }>};

const EntryExport kRows[] = {
    ExportOf(kReadDibImage),           ExportOf(kReadFlash),
    ExportOf(kSendCompensationTables), ExportOf(kGetManufacturingData),
    ExportOf(kSetManufacturingData),   ExportOf(kSetFrankingParameters),
    ExportOf(kGetCisValues),           ExportOf(kGenericDiagCmd),
};

}  // namespace

constinit const std::span<const EntryExport> kHalvoServiceRows{kRows};

}  // namespace halvo

using namespace halvo;

int f31(uint32_t id, uint32_t side, unsigned char** record) { return kReadDibImage(id, side, record); }
int f52(uint32_t id, unsigned char* buffer, uint32_t* size) { return kReadFlash(id, buffer, size); }
int f87(uint32_t id, unsigned char* tables, unsigned char command, unsigned char block) {
    return kSendCompensationTables(id, tables, command, block);
}
int f105(uint32_t id, uint32_t item, void* buffer, uint32_t length) {
    return kGetManufacturingData(id, item, buffer, length);
}
int f106(uint32_t id, uint32_t item, void* buffer, uint32_t length) {
    return kSetManufacturingData(id, item, buffer, length);
}
int f111(uint32_t id, uint32_t item, void* buffer, uint32_t length) {
    return kSetFrankingParameters(id, item, buffer, length);
}
int f113(uint32_t id, uint32_t* values, uint32_t capacity) { return kGetCisValues(id, values, capacity); }
int f133(uint32_t id, uint16_t value, uint16_t index, unsigned char* data, uint32_t length) {
    return kGenericDiagCmd(id, value, index, data, length);
}
