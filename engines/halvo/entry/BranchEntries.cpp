// The Halvo branch's entry that the engines built on it export beside the Halvo engine's list,
// as a row of the entry frame: the printer data, its state checked before its arguments. The
// numbered service entries they share with the Halvo engine are its service rows.
#include "device/DeviceState.h"
#include "entry/PrintDataEntry.h"
#include "halvo/entry/BranchExports.h"
#include "halvo/entry/BranchRowSets.h"
#include "halvo/entry/HalvoEntryRow.h"

namespace halvo {

namespace {

constexpr StateSet kRunStates = In(kDeviceStateOnLine, kDeviceStateFeeding);

// The print data's text is shown masked like a code line: it may carry account data.
constexpr DeviceEntry<int, uint32_t, LOGFONTA, char*, uint32_t, char*, uint32_t, uint32_t> kSendPrinterData{
    .spec = StateFirst("devfunc041", nullptr, kRunStates),
    .check = PrintDataValid,
    .line = [](EntryFrame& frame, uint32_t id, uint32_t flags, LOGFONTA font, char* text, uint32_t textPosition,
               char* bitmap, uint32_t bitmapPosition, uint32_t bitmapSource) {
        WritePrintDataLine(frame, id, flags, font, text, textPosition, bitmap, bitmapPosition, bitmapSource, false);
    }};

const EntryExport kRows[] = {
    ExportOf(kSendPrinterData),
};

}  // namespace

constinit const std::span<const EntryExport> kBranchRows{kRows};

}  // namespace halvo

using namespace halvo;

int devfunc041(uint32_t id, uint32_t flags, LOGFONTA font, char* text, uint32_t textPosition, char* bitmap,
               uint32_t bitmapPosition, uint32_t bitmapSource) {
    return kSendPrinterData(id, flags, font, text, textPosition, bitmap, bitmapPosition, bitmapSource);
}
