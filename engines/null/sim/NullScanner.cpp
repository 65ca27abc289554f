// The simulated null scanner as a family simulator.
#include "null/sim/NullScanner.h"

#include <cstring>

#include "null/protocol/NullProtocol.h"
#include "platform/clock.h"
#include "usbkit/wd_utils.h"

namespace sim {

using namespace null_family;

// Plays the scanner's side of the null protocol in memory, so that the engine can run without a
// device. Control is the centre: it first moves the track to the present, then answers a vendor
// request from the track's state or stages the serial number for the bulk endpoint. The vendor and
// product ids here must equal those in the engine's traits, by which the driver layer looks for
// its scanners.
const ScannerDescription kNullScanner = {
    .family = "NULL",
    .vendorId = 0x2F4C,
    .productId = 0x00FF,
    .interfaceNumber = 0,
    .maxPacketSize = 512,
    .idleStatus = 0,
    .photocells = 0,
    .eepromSize = 0,
    .protectedEepromBytes = 0,
    .userConfiguration = 0,
    .modelText = "NULL",
    .pockets = 1,
    .maxDocumentsPerMinute = 250,
    // No printer, magnetic head, detector or recognition options: it only feeds.
    .printer = PrinterKind::None,
    .printerLines = 0,
    .maintenanceStation = false,
    .dropCounter = false,
    .mechanicalReversibility = false,
    .ultrasonicDetector = false,
    .micrHead = 0,
    .recognitionOptions = false,
};

NullScanner::NullScanner(const ScannerDescription& description, uint32_t serialNumber) {
    state_.serialNumber = serialNumber;
    state_.track.SetPace(description.maxDocumentsPerMinute);
}

// Computed afresh from the track and deck at each request. An empty track that takes a feed, with
// documents waiting and no event or error, gives 0x13: bits 0, 1 and 4.
uint32_t NullScanner::Status(uint64_t nowMs) const {
    const TrackStatus track = state_.track.Status(state_.deck, state_.cards, nowMs);
    uint32_t word = 0;
    if (state_.track.TakesFeed()) word |= kStatusIdle;
    if (track.chequeFeeder) word |= kStatusFeeder;
    if (track.announced[kEventFed]) word |= kStatusFed;
    if (track.announced[kEventInPocket]) word |= kStatusInPocket;
    if (state_.track.Idle()) word |= kStatusEmpty;
    // The protocol has a single error bit, so three separate track conditions fold into it.
    if (track.sorterError || track.feedingError || track.coverOpen) word |= kStatusError;
    return word;
}

uint32_t NullScanner::Control(const UsbSetupPacket& setup, uint8_t* data, uint32_t* transferred) {
    *transferred = 0;
    // Read once, so that the advance, the status and the feed of one request share the same
    // moment.
    const uint64_t now = platform::NowMs();
    // The track moves on the clock: every request sees it as it is now.
    state_.track.AdvanceTo(now, &sorterError_);
    const bool in = IsDeviceToHost(setup);
    // The direction bit picks the one request type accepted for it; standard and class requests
    // stall.
    if (setup.bmRequestType != (in ? kUsbVendorIn : kUsbVendorOut)) return WDU_ERR_STALL;
    const auto reply32 = [&](uint32_t value) {
        std::memcpy(data, &value, 4);
        *transferred = 4;
        return WDU_OK;
    };
    switch (setup.bRequest) {
        case kReadSerialNumber:
            if (in || setup.wLength != 0) return WDU_ERR_STALL;
            // Replaces whatever was still staged, so a repeated request does not queue a second
            // block behind the first.
            state_.bulkIn.assign(kSerialBlockBytes, 0);
            // Lowest byte first: serial number 0x01020304 is staged as 04 03 02 01, followed by
            // zeros.
            for (int byte = 0; byte < 4; ++byte)
                state_.bulkIn[byte] = static_cast<uint8_t>(state_.serialNumber >> (8 * byte));
            return WDU_OK;
        case kStatus:
            if (!in || setup.wLength != 4) return WDU_ERR_STALL;
            return reply32(Status(now));
        case kFeed: {
            // Document 0 stalls because a kEvent answer of 0 means no event. A track that cannot
            // take a feed stalls too, which is why the engine waits for kStatusIdle.
            if (in || setup.wLength != 0 || setup.wValue == 0 || !state_.track.TakesFeed()) return WDU_ERR_STALL;
            FeedRecord record;
            record.id = setup.wValue;
            record.pocket = 1;
            state_.track.Feed(state_.deck, record, now, &sorterError_);
            return WDU_OK;
        }
        case kEvent:
            if (!in || setup.wLength != 4 || (setup.wIndex != kEventFed && setup.wIndex != kEventInPocket))
                return WDU_ERR_STALL;
            // With no event of this kind waiting the answer is 0, still sent as a full four bytes.
            return reply32(state_.track.EventData(setup.wIndex).first);
        default: return WDU_ERR_STALL;
    }
}

void NullScanner::TakeBulkOut(const uint8_t* data, uint32_t length) {
    state_.bulkOut.insert(state_.bulkOut.end(), data, data + length);
}

void NullScanner::CarryOverRestart(const FamilyScanner& before) {
    // The reference cast throws std::bad_cast if the scanner before the restart was of another
    // family. Only the documents carry over; the track and the staged bulk data start anew.
    const CommonState& was = dynamic_cast<const NullScanner&>(before).state_;
    state_.deck = was.deck;
    state_.cards = was.cards;
}

}  // namespace sim

extern "C" SORVEL_EXPORT void SimFamily_Register() {
    sim::RegisterFamilySimulator({sim::kNullScanner.family,
                                  {&sim::kNullScanner},
                                  [](const sim::ScannerDescription& description, uint32_t serialNumber) {
                                      return std::unique_ptr<sim::FamilyScanner>(
                                          std::make_unique<sim::NullScanner>(description, serialNumber));
                                  }});
}
