// The Halvo magnetic code-line path of a feeding run, on the polling thread: a document's
// samples taken from the scanner's MICR FIFOs (their sizes, request 244; the samples waiting,
// request 252; the samples in whole blocks of 128 bytes, a kind-0 read) onto the magnetic ring,
// recognised by the framework's reader in the Halvo sample form, stored in the document and
// announced to the bridge, or left to the optical reading to confirm.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "common/DeviceParameters.h"
#include "device/DocTypeParameters.h"
#include "device/MicrLineReader.h"

class CBufferManager;
class CHalvoCommands;
class CDocumentCodelines;
class CDocumentTable;
struct RegistryParams;

namespace halvo {

// What the path needs of its device; the feeding run's marks it shares with the feeding step.
class MagneticPathOwner {
public:
    virtual uint32_t LogSerial() const = 0;
    virtual _DeviceParameters CurrentParameters() const = 0;
    virtual ProcessingSettings CurrentProcessing() const = 0;
    virtual const RegistryParams* RegistrySettings() const = 0;
    virtual void ReportException(uint32_t code, uint32_t documentId, int32_t trapType, const char* text) = 0;
    virtual void SignalSoftwareOverload(uint32_t code, uint32_t unused, uint32_t documentId) = 0;
    virtual bool PostBridgeEvent(int32_t code, uint32_t id, void* data) = 0;
    virtual void SetPollingPeriod(int ms) = 0;
    // The document whose samples the scanner holds (the one the feeding step started last).
    virtual uint32_t MicrDocumentId() const = 0;
    // Whether that document's front crossed the bus.
    virtual bool FrontImageTransferred() const = 0;
    // The samples are waiting for the document's front: the next step tries again.
    virtual std::atomic<bool>& MicrPending() = 0;
    // The document's magnetic processing failed.
    virtual void SetMicrError(uint32_t documentId) = 0;

protected:
    ~MagneticPathOwner() = default;
};

class CHalvoMagneticPath {
public:
    static constexpr uint32_t kBlockBytes = 128;
    // The transfer buffer; a scanner that claims more samples is refused.
    static constexpr uint32_t kTransferBytes = 65536;
    // How much of the stored line the MICR+OCR decision reads back.
    static constexpr uint32_t kReadBackBytes = 200;

    CHalvoMagneticPath(MagneticPathOwner& owner, CHalvoCommands& commands, CDocumentTable& documents,
                       CDocumentCodelines& codelines, CBufferManager& buffers, CMicrLineReader& reader);
    CHalvoMagneticPath(const CHalvoMagneticPath&) = delete;
    CHalvoMagneticPath& operator=(const CHalvoMagneticPath&) = delete;

    // A feeding step's transfer, `statusWord` the status it read: 1, or 0 when a failure was
    // reported (exception 17 for the size, 18 for the samples), which fails the step.
    int MICRTransfer(uint32_t statusWord);
    // The document's code line from the oldest block of the magnetic ring: 1 when stored.
    int MicrProcessing(uint32_t documentId);
    // The reader's settings for a Halvo head: the engine's, with the shifted sample form.
    MicrReaderSettings ReaderSettings() const;
    // The bytes read by the last transfer (whole blocks).
    uint32_t LastTransferBytes() const { return lastTransferBytes_; }

private:
    // Steps 6 to 11 under the document list's lock; the transfer's result.
    int TransferUnderLock(uint32_t documentId, const _DeviceParameters& parameters);
    // The bridge is told of the code line, or the optical reading is asked to confirm it.
    void DecideEvent(uint32_t documentId, const _DeviceParameters& parameters);

    MagneticPathOwner& owner_;
    CHalvoCommands& commands_;
    CDocumentTable& documents_;
    CDocumentCodelines& codelines_;
    CBufferManager& buffers_;
    CMicrLineReader& reader_;
    std::vector<uint8_t> transfer_;
    uint32_t lastTransferBytes_ = 0;
};

}  // namespace halvo
