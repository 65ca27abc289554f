// What a scanner family is to the framework, as one row of data: its names, its USB identity
// and the source of its serial number, the meanings of its status word, its timings, its
// recogniser's training family and its registry key. Each family's engine hands the framework
// its row; the framework holds no family's values of its own.
#pragma once

#include <cstdint>
#include <span>

#include "compression/Reductions.h"
#include "framework/BridgeRoutes.h"

struct DocumentRectangle;
struct UsbDeviceEntry;

// A family's own search of a side's document rectangle, in place of the framework's search and
// straightening: 0 when found, else the side is not cropped. `rect` comes in with the device's
// presets (CropPresets: the sides not 0), which a search may keep; `colourPhase` receives the
// colour phase of the rectangle's first column; `groupSize` is 3 for three-byte pixels, else 4;
// `documentType` 0 cheque, 1 card, 2 page.
using SideEdgeSearch = int (*)(const uint8_t* image, DocumentRectangle* rect, int32_t* colourPhase, int groupSize,
                               bool front, uint32_t documentType);

// How a family's sides are cropped.
struct SideCropping {
    SideEdgeSearch edges = nullptr;  // null: the framework's search, which also straightens
    // A card's side is cut from row cardBottomRow to row cardTopRow of a side at nativeDpi
    // (scaled to the side's resolution), whatever edges were found; 0: as found.
    uint32_t cardTopRow = 0;
    uint32_t cardBottomRow = 0;
    uint32_t nativeDpi = 0;
    // The narrowest document kept, in hundredths of the acquisition resolution (whole pixels):
    // twice the resolution, 600 pixels at 300 dpi, unless the family keeps narrower ones.
    uint32_t minimumWidthHundredths = 200;
};

// The spot-noise filter of a side's cropped image: the adaptive smoothing's window and strength
// for each resolution class of the acquisition (100 or 120 dpi, 200 or 240 dpi, 300 dpi); a
// window of 0 leaves the class unfiltered.
struct SpotNoiseSetting {
    uint16_t size = 0;
    uint16_t strength = 0;
};
struct SpotNoiseFilter {
    SpotNoiseSetting low, middle, high;
};

// The bits of a family's status word that the framework acts on.
struct StatusSignals {
    uint32_t idle;          // the track can take a feed command
    uint32_t chequeFeeder;  // a document in the cheque feeder
    uint32_t cardFeeder;    // a document in the card feeder
    uint32_t fed;           // a document has been fed
    uint32_t acquiring;
    uint32_t micrReady;    // a document's magnetic signal
    uint32_t frontReady;   // a front image to transfer
    uint32_t rearReady;    // a rear image to transfer
    uint32_t lengthReady;  // a document's length
    uint32_t coverOpen;
    uint32_t sorterError;  // a sorter error to read
    uint32_t paused;       // a document paused in the track
    uint32_t inPocket;     // a document arrived in a pocket
    uint32_t feedingError;
    uint32_t pocketFull;
    uint32_t liftReady;  // the printer lift in position
    uint32_t printDone;  // the printer's area printed
    uint32_t liftError;  // printer movement error pending
};

// Where the USB driver layer finds a family's scanners and how it prepares each new one: a
// reset, a vendor request of the family's own where it has one, then its serial number from a
// vendor request and one block from a bulk IN endpoint whose first 32-bit word it is.
struct UsbIdentity {
    uint16_t vendorId;
    uint16_t productId;
    uint8_t serialRequest;
    uint8_t serialEndpoint;
    uint16_t serialValue = 1;  // wValue and wIndex of the serial request
    uint16_t serialIndex = 1;
    uint16_t serialBlockBytes = 512;
    uint32_t serialTimeoutMs = 0;  // 0: the engine's transfer time-out
    // The request sent after the reset and before the serial read, with its wValue; 0: none.
    uint8_t attachRequest = 0;
    uint16_t attachValue = 0;
    // The first reset after a resume from suspension is a hard one; else every reset is plain.
    bool hardResetAfterResume = true;
    // The product id of the family's scanners whose USB controller runs no program yet (0: the
    // family has none): the layer takes them beside productId and leaves them to `prepare`.
    uint16_t emptyProductId = 0;
    // The family's own preparation of the entry of a new scanner, in place of the reset and the
    // serial read above (a program loaded into its controller, its serial number read from
    // elsewhere): called by the driver thread at each new attach, under the kit mutex, for every
    // entry of the family's products that no device has claimed. False when the driver quits
    // meanwhile. Null: the reset and serial read above, once per scanner.
    bool (*prepare)(UsbDeviceEntry& entry, int32_t* nextUniqueId) = nullptr;
};

// The buffer manager's image pool and print jobs of a family's device.
struct BufferLayout {
    int imageBuffers = 8;  // at most CBufferManager::kImageBuffers
    uint32_t imageBufferBytes = 12u << 20;
    int printJobs = 8;  // at most CBufferManager::kPrintJobs
};

struct FamilyTraits {
    const char* engineName;   // the engine library's name, also the engine's name to the SNMP agent
    const char* productName;  // the scanner's short name in log lines and texts
    uint32_t snmpType;        // the engine type of its SNMP records
    UsbIdentity usb;
    StatusSignals status;
    // The sorter error (its high half) that leaves the device ready.
    uint32_t harmlessSorterError;
    // A scanner of older firmware is locked at connection.
    uint32_t minimumFirmware;
    // The polling period of a connected scanner, in ms.
    int connectedPollingMs;
    // The magnetic recogniser's training family.
    uint32_t trainingFamily;
    // The maker's outside libraries the device binds: bits of COutsideLibraries::Library, in
    // its order (print-quality analysis, micro-perforation OCR, document filter, firmware
    // packages).
    uint32_t outsideLibraries;
    // The engine's registry key below HKEY_LOCAL_MACHINE.
    const char* registryKey;
    // The feeding states' names in log lines, by state (FeedingState); null for a state the
    // family does not have.
    std::span<const char* const> feedingStateNames;
    // The name the USB driver's version text of its reports and traps starts with.
    const char* usbDriverName = "";
    // The magnetic recogniser gives a frame it rejects a second try, stretched and shrunk.
    bool retriesMagneticRejects = false;
    // How each bridge event reaches the host; empty: every event as kEveryBridgeRoute gives it.
    std::span<const BridgeRoute> bridgeRoutes{};
    // A front image that the front/rear dimension test pairs with its rear, when the rear is
    // asked for, is checked only once the rear image is in; else a front without its rear is
    // checked alone.
    bool iqaPairWaitsForRear = false;
    // The scanner takes the franked front images in a second pass of the front, after the
    // franking, and the others in its first.
    bool frankedFrontSecondPass = false;
    BufferLayout buffers{};
    SpotNoiseFilter spotNoise{};
    SideCropping cropping{};
    // The resolution pairs the family reduces between, and its colour halving.
    compression::ReductionRules reductions{};
};
