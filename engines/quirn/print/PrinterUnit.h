// The multi-line ink-jet printer as a part of the device: the printer data sequence (which
// document may get print data and when), whole-document and multi-area print jobs queued in the
// buffer manager's print ring, their download to the scanner, the cartridge identity, the
// franking settings, and the virtual endorsements drawn into rear images instead of ink.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "compression/DocumentWaits.h"
#include "device/FeedingStateMachine.h"
#include "device/ScannerCommands.h"
#include "platform/font.h"
#include "print/FeedingPrinter.h"
#include "print/PrintJob.h"
#include "quirn/print/PrinterAreas.h"
#include "quirn/print/PrinterDevice.h"
#include "print/PrinterStatus.h"
#include "print/VirtualEndorsementLists.h"

namespace print {

class CPrinterUnit : public IFeedingPrinter {
public:
    // `feeding` tells which document the run follows.
    CPrinterUnit(ScannerCommands& commands, IPrinterDevice& device, const CFeedingStateMachine& feeding);
    CPrinterUnit(const CPrinterUnit&) = delete;
    CPrinterUnit& operator=(const CPrinterUnit&) = delete;

    // The print data of one whole document. `font` may be changed by the overrides; `bitmap` is a
    // BMP file name (source 0) or a packed DIB in memory (source 1); `bitmapPosition` bits 0..15
    // millimetres, bits 16..31 the bitmap's row on the head.
    int SendPrinterDataVesk(LOGFONTA* font, const char* text, uint32_t textPosition, const void* bitmap,
                            uint32_t bitmapPosition, uint32_t bitmapSource);
    // Raw download of 1 to 153600 bytes with header bytes 1 to 4.
    int SendInkjetData(uint8_t b1, uint8_t b2, const uint8_t* data, uint32_t length, uint16_t requestValue, uint8_t b3,
                       uint8_t b4);
    // One queued job; its length is raised to whole blocks and its flag bits 4..7 cleared.
    int SendInkjetData(const char* callerTag, uint8_t defaultFlags, PrintJob& job);
    int InkjetPrint(uint32_t value);
    int ReadPrinterStatus(uint8_t* buffer, uint32_t size);
    int ReadCartridgeInfo();
    // Both outputs required. 1 also when the read failed (the outputs are 0 then).
    int GetCartridgeInfo(int* valid, uint32_t* identifier) override;
    CartridgeInfo Cartridge() const override;
    // Empties the print ring and both endorsement lists and clears the sequence.
    void ResetPrinterSequence(int line) override;

    int SetFrankingParameters(uint32_t parameter, const void* data, uint32_t size);
    int SendFrankingSensorPWM(uint32_t percent);

    // The four areas of the multi-line printer: types 0..8 set one area's (or, for area 4, every
    // area's) parameter, type 9 commits them for the next document.
    int SetPrinterParam(uint32_t area, uint32_t type, const void* value, uint32_t size);
    // Prepares the areas (as a commit does): the number of enabled areas.
    uint32_t PrepareAreas();
    // Builds and queues the jobs of the enabled areas.
    int FormatPrintingBuffers() override;
    // The same, only while the areas are committed; true when nothing failed.
    bool FormatCommittedAreas() override;
    bool AreasCommitted() const { return committed_; }
    int SetQvtLines(uint32_t lines);
    uint8_t QvtLines() const { return lines_; }
    uint32_t EnabledAreas() const override { return plan_.enabledCount; }
    uint32_t FirstAreaIndex() const { return plan_.firstIndex; }
    bool SingleTrailingArea() const { return plan_.singleTrailing; }

    // Virtual endorsement: the template's area properties and one document's data per area.
    int SetVirtualEndorsement(uint32_t area, const char* text, const char* bitmap, uint32_t source);
    int SetVirtualEndorsementAreaProperty(uint32_t area, uint32_t type, const void* value);
    int GetVirtualEndorsementAreaProperty(uint32_t area, uint32_t type, void* value) const;
    int TakeNextVirtualEndorsement();
    // The compression thread's side: the oldest active endorsement (null none), and its end.
    compression::IVirtualEndorsement* ActiveEndorsement();
    void ReleaseActiveEndorsement();

    // The bridge thread around a document's new-document event and after its set-item-output
    // event: data not given when they were due stop the run with exception 35.
    void BeforeNewDocument();
    void AfterNewDocument();
    void AfterSetItemOutput();

    // The feeding step. Print data are ready for the next document: true once, then cleared
    // (the document's endorsement entry is closed with it).
    bool TakeDataReady() override;
    // Whether data were queued for the current document (the start of a run needs them).
    bool DataSent() const { return sent_; }
    // Areas of the document being sent that are still to go, and the number of the next one.
    uint32_t AreasLeft() const override;
    uint32_t SendSlotArea() const override;
    // Clears the slot being sent and moves to the other one.
    void NextSendSlot() override;
    // Takes the next job of the ring and downloads it; `areaJob` counts it in the area slot (and
    // marks the document's last area for firmware that knows it). With virtual endorsement on, an
    // empty ring hands out a blank job for `documentId`.
    JobSending SendNextJob(bool areaJob, uint32_t documentId, uint32_t* descriptorFlags) override;
    uint32_t SequenceCounter() const { return sequence_; }

private:
    struct SequenceSlot {
        uint32_t areasLeft = 0;
        uint32_t areaNumber = 0;
        uint32_t areasSent = 0;
    };
    int PrinterSequenceFailed(const char* text);
    bool QueueJob(PrintJob& job);
    void FillSlot(uint32_t jobs);
    bool BridgeAllows(const PrinterSwitches& s, const char* prefix, uint32_t* documentId);
    bool FastPrinting() const;
    void MissingData(const char* where);

    ScannerCommands& commands_;
    IPrinterDevice& device_;
    const CFeedingStateMachine& feeding_;
    std::atomic<bool> requested_{false};
    std::atomic<bool> sent_{false};
    std::atomic<uint8_t> rotation_{0};
    std::atomic<uint8_t> lines_{0};
    std::atomic<uint32_t> sequence_{0};

    // Slots, areas and cartridge fields are guarded by one lock: the host's, the bridge's and
    // the polling thread's calls meet here.
    mutable std::recursive_mutex mutex_;
    std::array<SequenceSlot, 2> slots_{};
    uint32_t fillIndex_ = 0;
    uint32_t sendIndex_ = 0;
    PrintAreas areas_{};
    AreaPlan plan_{};
    std::atomic<bool> committed_{false};
    uint32_t areaDocumentId_ = 0;
    CartridgeInfo cartridge_{};

    CVirtualEndorsement template_;
    CVirtualEndorsementLists endorsements_;
    std::unique_ptr<compression::IVirtualEndorsement> activeView_;
};

}  // namespace print
