// A scanner family's simulated scanner behind the shared model (ScannerModel): the family's
// command set over the family's state, which begins with what every family's scanner has (its
// feeders, its track on the shared timeline, its pipes and the requests that reached it). The
// model keeps the bus, its time, the faults and the waits; the family answers the requests.
//
// Families are registered as rows (FamilySimulator) and chosen by a description's family name.
// Each family's simulator library exports SimFamily_Register (SimFamilyRegisterFn), which the
// shared simulator calls once, at its first look-up, for every family library built beside it:
// no family registers itself from a static initialiser.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "platform/wintypes.h"
#include "sim/DocumentDeck.h"
#include "sim/DocumentTimeline.h"
#include "sim/ScannerDescription.h"
#include "usbkit/UsbSetupPacket.h"

namespace sim {

// A control request as the scanner received it.
struct ControlRecord {
    UsbSetupPacket setup;
    std::vector<uint8_t> data;  // the data stage of an OUT request
};

// What every family's scanner keeps; a family's state derives from it. Under the model's lock.
struct SORVEL_EXPORT CommonState {
    virtual ~CommonState() = default;
    // The operator takes the documents out of the track by hand; a family forgets with them what
    // it had announced of them.
    virtual void ClearTrackByHand() { track.ClearByHand(); }

    uint32_t serialNumber = 0;
    uint32_t resets = 0;
    uint32_t hardResets = 0;
    bool rebootRequested = false;  // set by a request, acted on once the request is answered
    DocumentDeck deck;             // the cheque feeder (before a feed its current document
                                   // answers the acquired-data reads)
    DocumentDeck cards;            // the card feeder
    DocumentTimeline track;        // the documents fed from the feeders
    std::deque<uint8_t> bulkIn;    // staged for the host on bulkInPipe
    uint32_t bulkInPipe = 0x81;    // the IN endpoint that bulkIn goes out on
    uint32_t bulkInDocument = 0;   // the fed document whose data are staged (0: none)
    uint32_t bulkInData = 0;       // and their type (0 magnetic, 1 front, 2 rear)
    std::vector<uint8_t> bulkOut;  // what the host wrote on the OUT pipes
    std::vector<ControlRecord> requests;

    // A scanner whose IN endpoints have a FIFO each keeps what is staged for one pipe while it
    // stages data for another: StageOn sets what bulkIn holds for its pipe aside and makes
    // bulkIn the new pipe's; a read on a pipe takes its own data up again (TakeUpStaged).
    void StageOn(uint32_t pipe, uint32_t document, uint32_t data);
    void TakeUpStaged(uint32_t pipe);

private:
    struct Staged {
        std::deque<uint8_t> bytes;
        uint32_t document = 0;
        uint32_t data = 0;
    };
    std::map<uint32_t, Staged> setAside_;

public:
    void ClearStaged() {
        bulkIn.clear();
        setAside_.clear();
    }
};

// One scanner of a family. Every call comes under the model's lock.
class SORVEL_EXPORT FamilyScanner {
public:
    virtual ~FamilyScanner() = default;

    virtual CommonState& State() = 0;
    // Answers one control request: a kit status, the reply in `data` and its length in
    // `transferred`. What it does not know, or a packet whose fields do not fit the request, it
    // stalls.
    virtual uint32_t Control(const UsbSetupPacket& setup, uint8_t* data, uint32_t* transferred) = 0;
    // Bytes the host wrote on an OUT pipe.
    virtual void TakeBulkOut(const uint8_t* data, uint32_t length) = 0;
    // The bulk endpoints the scanner has (bit 7 set for IN); a transfer on another is stalled.
    virtual bool HasBulkPipe(uint32_t pipe) const { return pipe == 0x01 || pipe == 0x81; }
    // The product id it enumerates with: the description's, unless the scanner's own program
    // chooses it.
    virtual uint16_t ProductId(const ScannerDescription& description) const { return description.productId; }
    // A copy of this scanner as it is, to restart from.
    virtual std::unique_ptr<FamilyScanner> Copy() const = 0;
    // Whether the board comes back after a restart (a board whose boot code is damaged does not).
    virtual bool Restarts() const = 0;
    // After a restart: takes over what the board keeps from `before`, a scanner of this family.
    virtual void CarryOverRestart(const FamilyScanner& before) = 0;
};

// A family's row: its name (a description's `family`), the descriptions SORVEL_SIM_SCANNERS can
// name (the first one by the family's name alone) and how a scanner of it is made.
struct FamilySimulator {
    const char* family;
    std::vector<const ScannerDescription*> descriptions;
    std::unique_ptr<FamilyScanner> (*make)(const ScannerDescription& description, uint32_t serialNumber);
};

// Adds a family's row; a second row of a family's name is ignored.
SORVEL_EXPORT void RegisterFamilySimulator(const FamilySimulator& family);
// The row of `family`; null when no family of that name is registered.
SORVEL_EXPORT const FamilySimulator* FindFamilySimulator(const char* family);

}  // namespace sim

extern "C" {
// What a family's simulator library exports as SimFamily_Register: it registers its rows.
typedef void (*SimFamilyRegisterFn)(void);
}
