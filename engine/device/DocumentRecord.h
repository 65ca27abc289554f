// The record of one document in flight between the feeder and the host, the compressed-image
// record the compression thread hands over, and the images record handed to the host.
#pragma once

#include <cstdint>
#include <memory>

#include "device/IqaBlock.h"
#include "platform/wintypes.h"

// One finished image of the compression thread. The data are the engine allocator's.
struct CompressedImage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t format = 0;  // the image spec's format code
    uint8_t* data = nullptr;
    uint32_t size = 0;
};

// {buffer, size} of one image or snippet handed to the host.
struct ImageEntry {
    uint8_t* buffer;
    uint32_t size;
};

// What the host receives with the images and snippets events; it crosses into the host, so its
// layout is fixed. The record, its table and every buffer in it come from MemAlloc and belong
// to the host once delivered.
struct _ImagesStruct {
    uint32_t documentId;
    ImageEntry* table;  // 5 entries for images, 10 for snippets
    uint32_t reserved;  // 0; for snippets the side (1 front, 0 rear)
};

// Releases an images or snippets record with the engine's allocator: every buffer of the first
// `pairs` entries of its table, the table and the record. Null is nothing.
void FreeImagesRecord(_ImagesStruct* record, uint32_t pairs);

inline constexpr uint32_t kImageSlots = 5;  // front 1, front 2, rear 1, rear 2, multipage TIFF
inline constexpr uint32_t kSnippetSlots = 10;
inline constexpr uint32_t kMultipageSlot = 4;
inline constexpr uint32_t kMessageFlags = 17;  // indexed by the host event code
// The code-line area: magnetic line, NUL, type, NUL[, OCR line, NUL, third string].
inline constexpr uint32_t kCodelineAreaBytes = 1000;
inline constexpr uint32_t kMaxMagneticChars = 998;
// Micro-perforation strings: 0 rear, 1 front, 2 OCR-B.
inline constexpr uint32_t kMicroPerforationStrings = 3;
inline constexpr uint32_t kMicroPerforationChars = 50;

// Host event codes, the index of a document's message flags.
enum HostEventCode : uint32_t {
    kHostNewDocument = 2,
    kHostMicrAvailable = 3,
    kHostSetItemOutput = 4,
    kHostDocInPocket = 5,
    kHostException = 6,
    kHostImages = 7,
    kHostSnippets = 8,
    kHostDocCompleted = 9,
    kHostDownstreamOptions = 12,
    kHostImageForDecision = 13,
    kHostMicroPerforation = 14,
    kHostPrintQuality = 15,
    kHostCartridgeMaintenance = 16,
};

// What a family keeps of a document beyond the framework's fields: the family derives its
// part from this, and the framework keeps it with the record without knowing its fields.
class DocumentExtension {
public:
    virtual ~DocumentExtension() = default;
    // A copy of the part, for a copy of its record.
    virtual std::unique_ptr<DocumentExtension> Clone() const = 0;
};

// The record's family part: none until the family gives one, copied with the record.
class DocumentExtensionSlot {
public:
    DocumentExtensionSlot() = default;
    DocumentExtensionSlot(const DocumentExtensionSlot& other) : part_(other.part_ ? other.part_->Clone() : nullptr) {}
    DocumentExtensionSlot& operator=(const DocumentExtensionSlot& other) {
        if (this != &other) part_ = other.part_ ? other.part_->Clone() : nullptr;
        return *this;
    }
    void Set(std::unique_ptr<DocumentExtension> part) { part_ = std::move(part); }
    // The part as the family's type; null when there is none or it is of another type.
    template <class Part>
    Part* As() const {
        return dynamic_cast<Part*>(part_.get());
    }

private:
    std::unique_ptr<DocumentExtension> part_;
};

struct DocumentRecord {
    uint32_t id = 0;
    uint32_t docType = 0;  // 0 cheque, 1 card
    uint32_t length = 0;   // millimetres, 0 until the scanner told it

    // Pocket and the item-output road.
    uint8_t pocket = 0;
    uint32_t pocketAssignments = 0;
    bool pocketAssigned = false;
    bool pocketProcessed = false;
    bool inPocket = false;
    bool upStreamCompleted = false;
    uint32_t itemOutputStage = 0;  // 0 nothing sent, 1 downstream options asked, 2 item output asked
    bool downstreamWanted = false;
    bool downstreamDone = false;
    uint32_t pauses = 0;

    // Magnetic code line.
    bool micrRequested = false;
    bool micrCompleted = false;
    bool micrDone = false;  // the magnetic-signal transfer ran
    bool micrEventSent = false;
    bool micrOcrRequested = false;      // the type's parameters ask for MICR and OCR together
    bool glyptorRequested = false;      // the magnetic line needs the OCR reading (set at MICR)
    bool micrOcrResult = false;         // the code-line area holds a MICR+OCR line and its readings
    bool frontImageForMicrOcr = false;  // the front image is taken only for that reading
    uint8_t codelineType = 0;           // 'E', 'C', 'V' (or 'O' for the OCR reading alone)
    char codeline[kCodelineAreaBytes] = {};
    char microPerforation[kMicroPerforationStrings][kMicroPerforationChars + 1] = {};

    // Images per side (0 front, 1 rear).
    bool imageExpected[2] = {};
    bool imageComplete[2] = {};
    uint32_t imagesExpected[2] = {};
    uint32_t imagesDone[2] = {};
    uint32_t transfersDone[2] = {};
    uint32_t sidePasses[2] = {};  // the sides the compression thread took, by side
    uint32_t transferExpectation = 0;
    ImageEntry images[kImageSlots] = {};
    CompressedImage kept[kImageSlots] = {};
    // Slots whose data went into the images record posted for the host: from then on they are
    // that record's, so a document ended before its delivery leaves them to it.
    bool handedOver[kImageSlots] = {};

    // Decision images and snippets.
    bool decisionWanted[2] = {};
    bool decisionSent[2] = {};
    uint32_t decisionNeeded = 0;
    uint32_t decisionReceived = 0;
    bool frankedFront = false;  // a front image is taken after the franking
    bool imagesSent = false;    // the images event was raised
    bool snippetsExpected[2] = {};
    bool snippetsComplete[2] = {};

    // Franking, as the host asked for it during the document's downstream-options event.
    bool frankingEnabled = false;
    uint32_t frankingAlignment = 0;  // 0 leading edge, 1 trailing edge
    uint32_t frankingPosition = 0;   // millimetres

    bool messageSent[kMessageFlags] = {};
    bool messageComplete[kMessageFlags] = {};
    // An exception that named the document while it went on its way (a card sent to another
    // pocket, an image that could not be made): given to the host as the document's end, in
    // place of its completion. 0 none.
    uint32_t heldException = 0;
    uint32_t orientation = 0;

    // Image-quality analysis of the document's images.
    IqaBlock iqa;

    // The family's own fields of the document.
    DocumentExtensionSlot family;
};
