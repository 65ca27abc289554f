// The page-scanner device's checks of the host's print data around a document's events.
#include "page/device/SorterDevice.h"

#include <cstdio>

#include "common/EventLogger.h"
#include "device/ErrorCodes.h"

namespace page {

namespace {

constexpr int32_t kTrapPrinterSequence = 18;

}  // namespace

void CSorterDevice::BeforeNewDocument() {
    if (!Parameters().Printing().printerEnabled) return;
    halvo::CHalvoPrinter& printer = PrinterUnit();
    // Still asked for since the last document: its data never came.
    if (printer.PrintDataRequested()) MissingPrintData("NEW ITEM OUTPUT");
    else printer.RequestPrintData();
}

void CSorterDevice::AfterSetItemOutput() {
    PrinterUnit().TakeNextVirtualEndorsement();
    if (Parameters().Printing().printerEnabled && PrinterUnit().PrintDataRequested())
        MissingPrintData("SET ITEM OUTPUT (<=60DPM)");
}

void CSorterDevice::MissingPrintData(const char* where) {
    PrinterUnit().MarkDataMissing();
    char text[96];
    std::snprintf(text, sizeof text, "Missing PRINTER data on %s Enable %d Requested %d", where, 1,
                  PrinterUnit().PrintDataRequested() ? 1 : 0);
    LOG_LINE(LogSerial(), LOG_ERROR, "%s", text);
    ReportException(kDeviceErrorPrinterSequence, 0, kTrapPrinterSequence, text);
}

}  // namespace page
