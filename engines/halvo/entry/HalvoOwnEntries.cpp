// The Halvo engine's device entries that the engines built on its branch do not export: the
// numeric firmware version, the extended parameters, the code-line font override and the
// micro-perforation strings of a document, as rows of the entry frame.
#include "common/ExtendedParams.h"
#include "device/DeviceState.h"
#include "device/ErrorCodes.h"
#include "halvo/entry/EngineRowSets.h"
#include "halvo/entry/HalvoEntryRow.h"
#include "halvo/entry/HalvoExports.h"

namespace halvo {

namespace {

constexpr StateSet kSetUp = In(kDeviceStateChangeParameters);
constexpr StateSet kFeedingOrOnLine = In(kDeviceStateFeeding, kDeviceStateOnLine);

constexpr DeviceEntry<int, uint32_t*> kGetNumericFwVersion{
    .spec = ArgumentsFirst("devfunc105", "GetNumericFwVersion(%d,0x%08x)", kIdleStates),
    .check = Out<uint32_t>,
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, uint32_t* version) {
        *version = d.FirmwareVersion();
        return 1;
    }>};

// A code of the device's extended parameters: 0 is success; any other is device error 54.
int ExtendedResult(CSorterDevice& d, DWORD code) {
    if (code == CExtendedParams::kOk) return 1;
    d.SetDeviceError(kDeviceErrorExtendedParameters, __LINE__);
    return 0;
}

constexpr DeviceEntry<int, uint32_t, void*, uint32_t> kSetExtendedParameter{
    .spec = StateFirst("devfunc080", "SetExtendedParameter(%u,%u,%p,%u)", kSetUp),
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, uint32_t number, void* value, uint32_t size) {
        return ExtendedResult(d, d.ExtendedParams().SetParam(number, value, size));
    }>};

constexpr DeviceEntry<int, uint32_t, uint32_t*, void*, uint32_t*> kGetExtendedParameter{
    .spec = StateFirst("devfunc081", "GetExtendedParameter(%u,%u,*p,%p,%p)", kSetUp),
    .check = [](EntryFrame&, uint32_t, uint32_t* type, void* value, uint32_t* size) { return type && value && size; },
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, uint32_t number, uint32_t* type, void* value, uint32_t* size) {
        return ExtendedResult(d, d.ExtendedParams().GetParam(number, type, value, size));
    }>};

constexpr DeviceEntry<int, int> kSetGlyptorFontOverride{
    .spec = StateFirst("devfunc104", "SetGlyptorFontOverride(%u, %i)", kSetUp)};

constexpr DeviceEntry<int, uint32_t, char*, uint32_t, char*, uint32_t, char*, uint32_t> kGetMicrPerfStrings{
    .spec = ArgumentsFirst("devfunc100", "GetMicrPerfStrings(%d)", kFeedingOrOnLine),
    .check = [](EntryFrame&, uint32_t, char* rear, uint32_t, char* front, uint32_t, char* ocrb,
                uint32_t) { return rear && front && ocrb; },
    // The document's rear, front and OCR-B strings, in the order of the buffers.
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, uint32_t documentId, char* rear, uint32_t rearSize,
                          char* front, uint32_t frontSize, char* ocrb, uint32_t ocrbSize) {
        return d.Codelines().GetMicrPerfStrings(documentId, rear, rearSize, front, frontSize, ocrb, ocrbSize);
    }>};

const EntryExport kRows[] = {
    ExportOf(kGetNumericFwVersion),    ExportOf(kSetExtendedParameter), ExportOf(kGetExtendedParameter),
    ExportOf(kSetGlyptorFontOverride), ExportOf(kGetMicrPerfStrings),
};

}  // namespace

constinit const std::span<const EntryExport> kHalvoOwnRows{kRows};

}  // namespace halvo

using namespace halvo;

int devfunc105(uint32_t id, uint32_t* version) { return kGetNumericFwVersion(id, version); }
int devfunc080(uint32_t id, uint32_t number, void* value, uint32_t size) {
    return kSetExtendedParameter(id, number, value, size);
}
int devfunc081(uint32_t id, uint32_t number, uint32_t* type, void* value, uint32_t* size) {
    return kGetExtendedParameter(id, number, type, value, size);
}
int devfunc104(uint32_t id, int font) { return kSetGlyptorFontOverride(id, font); }
int devfunc100(uint32_t id, uint32_t documentId, char* rear, uint32_t rearSize, char* front, uint32_t frontSize,
               char* ocrb, uint32_t ocrbSize) {
    return kGetMicrPerfStrings(id, documentId, rear, rearSize, front, frontSize, ocrb, ocrbSize);
}
