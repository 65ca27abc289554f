// The Tavik engine's own device entries, as rows of the entry frame over the Halvo branch's:
// the single parameter value of a document type and the code-line font override, each set while
// the device takes new parameters.
#include <cstdint>

#include "device/DeviceState.h"
#include "page/entry/PageEntryRow.h"
#include "tavik/entry/TavikExports.h"
#include "tavik/entry/TavikRowSets.h"

namespace tavik {

namespace {

using halvo::DeviceEntry;
using halvo::StateFirst;

constexpr StateSet kSetUp = In(kDeviceStateChangeParameters);
// Document types 0 to 3 (cheque, card, page and the spare type) and parameter indexes 0 to this.
constexpr uint32_t kDocumentTypes = 4;
constexpr uint32_t kMaxParameterIndex = 134;

constexpr DeviceEntry<int, uint32_t, uint32_t, void*, uint32_t> kSetDocProcessingParam{
    .spec = halvo::ResultAsIs(StateFirst("devfunc075", "SetDocProcessingParam(%u,%u,%u,0x%08x)", kSetUp)),
    .check = [](EntryFrame&, uint32_t documentType, uint32_t parameter, void*,
                uint32_t) { return documentType < kDocumentTypes && parameter <= kMaxParameterIndex; },
    .operation = page::Page<[](EntryFrame&, page::CSorterDevice& d, uint32_t documentType, uint32_t parameter,
                               void* value, uint32_t size) {
        return d.PageParameters().SetProcessingParameter(documentType, parameter, static_cast<const DWORD*>(value),
                                                         size);
    }>};

constexpr DeviceEntry<int, int> kSetGlyptorFontOverride{
    .spec = halvo::ResultAsIs(StateFirst("devfunc104", "SetGlyptorFontOverride(%u, %i)", kSetUp)),
    .operation = page::Page<[](EntryFrame&, page::CSorterDevice& d, int font) {
        d.SetFontOverride(font);
        return 1;
    }>};

const EntryExport kRows[] = {ExportOf(kSetDocProcessingParam), ExportOf(kSetGlyptorFontOverride)};

}  // namespace

constinit const std::span<const EntryExport> kTavikRows{kRows};

}  // namespace tavik

using namespace tavik;

int devfunc075(uint32_t id, uint32_t documentType, uint32_t parameter, void* value, uint32_t size) {
    return kSetDocProcessingParam(id, documentType, parameter, value, size);
}
int devfunc104(uint32_t id, int font) { return kSetGlyptorFontOverride(id, font); }
