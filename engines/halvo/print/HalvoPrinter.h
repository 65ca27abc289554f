// The Halvo ink-jet printer as a part of the device: the host's print data turned into one
// queued job per document (or per run), in the order the bridge events and the device state
// allow; the job's download (header of request 40, then whole blocks by bulk); the head's purge;
// the cartridge identity; the franking levels; and the virtual endorsements the host describes
// per document, drawn into images in place of ink. The device that owns it answers what it needs
// of the device (PrinterOwner).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "compression/EndorsementView.h"
#include "halvo/protocol/HalvoCommands.h"
#include "halvo/protocol/HalvoLink.h"
#include "pipeline/PrintJob.h"
#include "platform/font.h"
#include "print/FeedingPrinter.h"
#include "print/HeadGeometry.h"
#include "print/PrintJob.h"
#include "print/PrinterStatus.h"
#include "print/VirtualEndorsement.h"
#include "print/VirtualEndorsementLists.h"

class CParamsOverride;

namespace halvo {

// The printing switches of the device parameters and the device's printer.
struct PrinterSettings {
    uint32_t printerWord = 0;  // the printer word of the parameters in force, for the log
    bool printerEnabled = false;
    bool inkjet = false;       // the scanner carries an ink-jet printer
    bool headFormat = true;    // clear: the HP96 head
    uint32_t printerKind = 0;  // non-zero: the HP 51645 head, else the Olivetti head
    uint32_t printQuality = 0;
    bool endAligned = false;
    bool perDocument = false;  // print data come per document, as the bridge asks for them
    bool virtualEndorsement = false;
    uint8_t printLines = 0;       // 0: every row of the head
    bool cartridgeCheck = false;  // the cartridge is read; off, every cartridge is valid
    // What an engine built on the branch prints differently: the nearest to the trailing edge a
    // trailing-edge print may start (0 anywhere), which it then counts from; every job's header
    // of 19 bytes with its print mode (1 leading edge, 2 trailing edge, plus 4 per document);
    // and its heads' geometry (null: the Halvo scanner's).
    uint32_t trailingMinOffsetMm = 0;
    bool modedHeader = false;
    print::HeadGeometry (*geometry)(print::HeadType type, uint32_t lines) = nullptr;
};

class PrinterOwner {
public:
    virtual uint32_t GetDeviceState() const = 0;
    virtual PrinterSettings Printing() const = 0;
    // The event the bridge thread is delivering (-1 none) and its document.
    virtual int32_t CurrentBridgeEvent(uint32_t* documentId) const = 0;
    // The document the feeding step follows, for the log.
    virtual uint32_t FeedingDocumentId() const = 0;
    // The registry overrides (null when none could be opened).
    virtual CParamsOverride* ParameterOverrides() = 0;
    // The print-job queue: 1 when the job (copied) was queued; the oldest one taken (false when
    // none is queued); all dropped.
    virtual int QueuePrintJob(const uint8_t* block, uint32_t length, const ::PrintJob& descriptor) = 0;
    virtual bool TakePrintJob(print::PrintJob& job) = 0;
    virtual void ResetPrintJobs() = 0;

protected:
    ~PrinterOwner() = default;
};

// The longest job the scanner takes: 510 blocks.
inline constexpr uint32_t kMaxInkjetJobBytes = 261120;

// The feeding machine's printer and head care: one whole-document job a document, no print
// areas, and a head that needs no care beyond its QVT warming.
class CHalvoPrinter final : public print::IFeedingPrinter, public print::IPrintHeadCare {
public:
    CHalvoPrinter(CHalvoCommands& commands, CHalvoLink& link, PrinterOwner& owner);
    CHalvoPrinter(const CHalvoPrinter&) = delete;
    CHalvoPrinter& operator=(const CHalvoPrinter&) = delete;

    // The host's print data: text (or null) at `textPosition` mm, a bitmap (a BMP file name for
    // source 0, a packed DIB in memory for source 1, none for another source) at the low 16 bits
    // of `bitmapPosition` mm, its requested head row in the high 16 bits. The bridge event, the
    // virtual endorsement and the registry overrides are checked and applied first; `font` may be
    // changed by them. 1 once the job is queued; 0 with device error 35 otherwise.
    int SendPrinterDataVesk(LOGFONTA* font, const char* text, uint32_t textPosition, const void* bitmap,
                            uint32_t bitmapPosition, uint32_t bitmapSource);
    // The same without the bridge, endorsement and override steps.
    int SendPrinterData(LOGFONTA* font, const char* text, uint32_t textPosition, const void* bitmap,
                        uint32_t bitmapPosition, uint32_t bitmapSource);
    // One job: at most 261120 bytes, cut to whole 512-byte blocks (stored back into the job),
    // after a 15-byte header, 19 with the job's document. A job of no bytes is nothing to print
    // (1) while the virtual endorsement is on.
    int SendInkjetData(int first, int second, print::PrintJob& job);
    // The direct form, the command set's.
    int SendInkjetData(int first, int second, const void* data, uint32_t length);
    // Fires every nozzle of the HP 51645 head: 15 cycles for type 1, 200 for type 2, else 1.
    int PurgePrinter(uint32_t type);
    // Empties the job queue and both endorsement lists and clears the sequence.
    void ResetPrinterSequence(int line = 0) override;

    int ReadCartridgeInfo();
    print::CartridgeInfo Cartridge() const override;
    // Both outputs required. 1 also when the status read failed (the outputs are 0 then).
    int GetCartridgeInfo(int* valid, uint32_t* identifier) override;
    int SetFrankingParameters(uint32_t item, const void* values, uint32_t length);

    // One area's endorsement of the document: a text, or a bitmap file (`value` its source).
    int SetVE(uint32_t area, const char* data, const char* buffer, uint32_t value);
    int SetVEAreaProperty(uint32_t area, uint32_t property, const void* value);
    int GetVEAreaProperty(uint32_t area, uint32_t property, void* out) const;
    // The feeding start takes the next pending endorsement into the active list, where the
    // compression thread finds it for the document's rear image (null: none) and lets it go once
    // drawn.
    bool VirtualEndorsementEnabled() const { return owner_.Printing().virtualEndorsement; }
    // The scanner carries an ink-jet printer.
    bool HasInkjet() const { return owner_.Printing().inkjet; }
    void TakeNextVirtualEndorsement();
    compression::IVirtualEndorsement* ActiveEndorsement();
    void ReleaseActiveEndorsement();

    // The bridge thread asks for the print data of the document it gives the host.
    void RequestPrintData() { requested_ = true; }
    // The bridge thread around a document's new-document and set-item-output events: with
    // per-document printing each new document asks for its print data, which must be there by
    // its item output; data still missing then (or at the next new document) leave the print
    // data ready without a job, so that the feeding step stops the run with its exception. Each
    // event takes the document's virtual endorsement given so far into the active list.
    void BeforeNewDocument();
    void AfterNewDocument() { TakeNextVirtualEndorsement(); }
    void AfterSetItemOutput();
    bool PrintDataRequested() const { return requested_; }
    bool PrintDataAvailable() const { return available_; }
    // The bridge found the data missing: they count as given, so that the feeding step does not
    // wait for them.
    void MarkDataMissing() { available_ = true; }
    uint8_t NozzleRotation() const { return rotation_; }

    // The feeding machine: the print data of the next document are there (true once, the
    // document's endorsement record closed with it), and its job goes to the scanner (with the
    // virtual endorsement on, no job is nothing to print). No print areas.
    bool TakeDataReady() override;
    print::JobSending SendNextJob(bool areaJob, uint32_t documentId, uint32_t* descriptorFlags) override;
    int FormatPrintingBuffers() override { return 0; }
    bool FormatCommittedAreas() override { return true; }
    uint32_t EnabledAreas() const override { return 0; }
    uint32_t AreasLeft() const override { return 0; }
    uint32_t SendSlotArea() const override { return 0; }
    void NextSendSlot() override {}

    // The head: the QVT warming; nothing else to care for.
    int EnableQvtWarming(int on) override { return commands_.EnableQvtWarming(on ? 1 : 0); }
    void OnPoll(uint32_t) override {}
    void OnDocumentFed() override {}
    void OnDocumentPrinted(bool, bool) override {}
    void OnConnect(uint32_t) override {}

private:
    // The trailing-edge minimum: refused (device error 35) below it, else the positions given
    // counted from it.
    bool TrailingPositions(const PrinterSettings& s, const char* text, uint32_t& textPosition, const void* bitmap,
                           uint32_t& bitmapPosition, const char* fallback);
    int Compose(const PrinterSettings& s, bool overrides, uint32_t documentId, LOGFONTA* font, const char* text,
                uint32_t textPosition, const void* bitmap, uint32_t bitmapPosition, uint32_t bitmapSource,
                const char* fallback);
    bool BridgeAllows(const PrinterSettings& s, const char* prefix, uint32_t* documentId);
    int SequenceFailed(const char* text, const char* fallback);
    int Refuse(const char* trapText, int line);
    void MissingData(const char* where);
    uint32_t Tag() const { return commands_.Owner().LogSerial(); }

    CHalvoCommands& commands_;
    CHalvoLink& link_;
    PrinterOwner& owner_;
    std::atomic<bool> available_{false};
    std::atomic<bool> requested_{false};
    std::atomic<uint8_t> rotation_{0};
    mutable std::mutex mutex_;
    print::CartridgeInfo cartridge_{};  // under mutex_
    print::CVirtualEndorsement template_;
    print::CVirtualEndorsementLists endorsements_;
    // The compression thread's.
    std::unique_ptr<compression::EndorsementView<print::CVirtualEndorsement>> activeView_;
};

}  // namespace halvo
