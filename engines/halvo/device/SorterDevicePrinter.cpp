// The Halvo device's side of its printer: the printer record the scanner gives at connection,
// the printing switches of the parameters in force and of the device's printer, and the
// print-job queue of its buffer manager.

#include "common/EventLogger.h"
#include "halvo/device/SorterDevice.h"
#include "halvo/protocol/Requests.h"
#include "pipeline/BufferManager.h"

namespace halvo {

int CSorterDevice::ReadPrinterRecord() {
    uint8_t bytes[kPrinterRecordBytes] = {};
    const int read = commands_.ReadE2Prom(kPrinterRecordAddress, bytes, sizeof bytes);
    PrinterRecord record;
    // An unreadable or unwritten record is a scanner without a printer.
    if (read && bytes[kPrinterPresentByte] == kPrinterPresent)
        record =
            PrinterRecord{true, static_cast<uint8_t>(bytes[kPrinterHeadByte] != 0 ? 1 : 0), bytes[kPrinterLinesByte]};
    printerRecord_ = record;
    LOG_LINE(numericSerial_, LOG_MESS, "-Printer present %d, kind %u, lines %u", record.present ? 1 : 0,
             static_cast<unsigned>(record.head), static_cast<unsigned>(record.lines));
    return read;
}

PrinterSettings CSorterDevice::Printing() const {
    const PrintingSwitches p = inForce_->Printing();
    const ParameterFacts facts = Facts();
    PrinterSettings s;
    s.printerWord = inForce_->Current().PrtEnable;
    s.printerEnabled = p.printerEnabled;
    s.inkjet = facts.printerPresent;
    s.printerKind = facts.printHeadType;
    s.printLines = printerRecord_.load().lines;
    s.printQuality = p.quality;
    s.endAligned = p.endAligned;
    s.perDocument = p.perDocument;
    s.virtualEndorsement = p.virtualEndorsement;
    return s;
}

int CSorterDevice::QueuePrintJob(const uint8_t* block, uint32_t length, const ::PrintJob& descriptor) {
    return bufferManager_.PrinterBuffersAdd(block, static_cast<int32_t>(length), &descriptor);
}

bool CSorterDevice::TakePrintJob(print::PrintJob& job) {
    uint8_t* data = nullptr;
    int32_t length = 0;
    ::PrintJob d{};
    if (!bufferManager_.PrinterBuffersGet(&data, &length, &d, false)) return false;
    job.documentId = d.documentId;
    job.buffer.assign(data, data + length);
    job.dots = d.dotCount;
    job.lengthMm = d.printedLength;
    job.startMm = d.startPosition;
    job.flags = d.flags;
    return true;
}

void CSorterDevice::ResetPrintJobs() { bufferManager_.PrinterBuffersReset(); }

}  // namespace halvo
