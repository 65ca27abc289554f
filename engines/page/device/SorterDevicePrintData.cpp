// The page-scanner device's printing: its checks of the host's print data around a document's
// events, its heads and job headers, its print-job queue and its cartridge.
#include "page/device/SorterDevice.h"

#include <cstdio>

#include "common/EventLogger.h"
#include "device/ErrorCodes.h"
#include "page/images/PageBuffers.h"
#include "page/print/PageHeads.h"
#include "page/protocol/PageStatusBits.h"

namespace page {

namespace {

constexpr int32_t kTrapPrinterSequence = 18;
constexpr int32_t kTrapInvalidParameters = 19;

}  // namespace

void CSorterDevice::BeforeNewDocument() {
    if (!InForce().Printing().printerEnabled) return;
    halvo::CHalvoPrinter& printer = PrinterUnit();
    // Still asked for since the last document: its data never came.
    if (printer.PrintDataRequested()) MissingPrintData("NEW ITEM OUTPUT");
    else printer.RequestPrintData();
}

void CSorterDevice::AfterSetItemOutput() {
    PrinterUnit().TakeNextVirtualEndorsement();
    if (InForce().Printing().printerEnabled && PrinterUnit().PrintDataRequested())
        MissingPrintData("SET ITEM OUTPUT (<=60DPM)");
}

halvo::PrinterSettings CSorterDevice::Printing() const {
    halvo::PrinterSettings s = halvo::CSorterDevice::Printing();
    // The record's head: 0 the HP96 head, else the HP 51645 head.
    s.headFormat = s.printerKind != 0;
    s.trailingMinOffsetMm = kTrailingMinOffsetMm;
    s.modedHeader = true;
    s.geometry = &PageGeometryOf;
    return s;
}

int CSorterDevice::QueuePrintJob(const uint8_t* block, uint32_t length, const ::PrintJob& descriptor) {
    const halvo::PrinterSettings s = Printing();
    if (s.headFormat) return halvo::CSorterDevice::QueuePrintJob(block, length, descriptor);
    return PrinterBuffersAdd(BufferManager(), block, static_cast<int32_t>(length), &descriptor,
                             s.endAligned || s.perDocument);
}

int CSorterDevice::GetCartridgeInfo(int* present, uint32_t* identifier) {
    if (!present || !identifier) {
        SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        SendDeviceErrorTrap(kTrapInvalidParameters, "GetCartridgeInfo invalid paramters");
        return 0;
    }
    *identifier = 0;
    *present = (StatusWord() & kStatusCartridge) != 0 ? 1 : 0;
    LOG_LINE(LogSerial(), LOG_MESS, "-PRT: Cartridge Inserted %u", static_cast<unsigned>(*present));
    return 1;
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
