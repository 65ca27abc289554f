// The Halvo branch's entry that every engine built on it exports, as a row of the entry frame:
// the host's print data, its state checked before its arguments, taken by the device's printer
// in the order of the bridge events with the registry's printer overrides. The numbered service
// entries the engines share with the Halvo engine are its service rows.
#include <cstdio>

#include "device/DeviceState.h"
#include "device/ErrorCodes.h"
#include "entry/PrintDataEntry.h"
#include "halvo/entry/BranchExports.h"
#include "halvo/entry/BranchRowSets.h"
#include "halvo/entry/HalvoEntryRow.h"

namespace halvo {

namespace {

constexpr StateSet kRunStates = In(kDeviceStateOnLine, kDeviceStateFeeding);
constexpr uint32_t kTrapNotAvailable = 9;

// API error 24 with its error line and the not-available trap; 0.
int NotAvailable(EntryFrame& frame, const char* text) {
    frame.App().SetApiError(kApiErrorNotAvailable);
    frame.Log(__LINE__, LOG_ERROR, "%s", text);
    char trap[256] = {};
    std::snprintf(trap, sizeof trap, "Not Available Device Error : %s (%u)", text,
                  static_cast<unsigned>(kApiErrorNotAvailable));
    frame.App().SnmpSendAppErrorTrap(kTrapNotAvailable, trap);
    return 0;
}

// The print data's text is shown masked like a code line: it may carry account data.
constexpr DeviceEntry<int, uint32_t, LOGFONTA, char*, uint32_t, char*, uint32_t, uint32_t> kSendPrinterData{
    .spec = ResultAsIs(StateFirst("devfunc041", nullptr, kRunStates)),
    .check = PrintDataValid,
    .operation = Halvo<[](EntryFrame& frame, CSorterDevice& d, uint32_t, LOGFONTA font, char* text,
                          uint32_t textPosition, char* bitmap, uint32_t bitmapPosition, uint32_t bitmapSource) {
        CHalvoPrinter& printer = d.PrinterUnit();
        // Every head of the branch prints bitmaps: the bitmap option is the printer's.
        if (!printer.HasInkjet()) return NotAvailable(frame, "Printer option disabled");
        if (printer.SendPrinterDataVesk(&font, text, textPosition, bitmap, bitmapPosition, bitmapSource)) return 1;
        frame.Log(__LINE__, LOG_ERROR, "SendPrinterData failed");
        return frame.OperationFailed();
    }>,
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
