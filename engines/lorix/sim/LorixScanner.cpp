// The simulated Lorix scanner as a family simulator: its models and the dispatch of its
// requests by rows.
#include "lorix/sim/LorixScanner.h"

#include <cstdio>

#include "lorix/protocol/LorixUsb.h"
#include "lorix/sim/LorixRequests.h"
#include "usbkit/wd_utils.h"

namespace sim {

namespace {

using namespace lorix;

// Size of the `eeprom` vector the constructor fills; it has to reach past the serial number, which
// is copied to kEepromSerialAddress without a check.
constexpr uint32_t kEepromBytes = 8192;
// A second-generation board at rest: no bit of its status word set.
constexpr uint32_t kGeneration2Status = 0;

// Builds what the four models share; they differ only in profile, product id and firmware.
// `familyPart` keeps the address of the profile, not a copy, so a profile passed here has to
// outlive the description, as the namespace-scope ones below do.
ScannerDescription LorixDescription(const LorixProfile& profile, uint16_t productId, uint32_t firmwareVersion,
                                    const char* firmwareText) {
    return ScannerDescription{
        .family = "LX",
        .vendorId = kScannerVendorId,
        .productId = productId,
        .interfaceNumber = 0,
        .maxPacketSize = 512,
        .idleStatus = profile.statusWord,
        .photocells = 0,
        .eepromSize = kEepromBytes,
        .protectedEepromBytes = 0,
        .userConfiguration = 0,
        .firmwareVersion = firmwareVersion,
        .firmwareText = firmwareText,
        .modelText = "LORIX",
        .familyPart = &profile,
    };
}

}  // namespace

// The leading {} fills the base part; generation, status word and startsEmpty follow. The profiles
// stand above the descriptions because LorixDescription reads `statusWord` while those are
// initialised, and objects of one file are initialised in the order of their definitions.
const LorixProfile kLorixGeneration3Profile{{}, 3, kStatusGeneration3, true};
const LorixProfile kLorixGeneration2Profile{{}, 2, kGeneration2Status, true};
const LorixProfile kLorixRunningProfile{{}, 3, kStatusGeneration3, false};
// Still generation 3, but with no status bit set: that bit is what the driver's ListScanner tests
// to tell the two programs apart.
const LorixProfile kLorixOtherProgramProfile{{}, 3, 0, false};

const ScannerDescription kLorixScanner =
    LorixDescription(kLorixGeneration3Profile, kProductEmpty, kFirmwareGeneration3, "LX FW 3.8.5.4");
const ScannerDescription kLorixGeneration2Scanner =
    LorixDescription(kLorixGeneration2Profile, kProductEmpty, kFirmwareGeneration2, "LX FW 2.6.1.0");
const ScannerDescription kLorixRunningScanner =
    LorixDescription(kLorixRunningProfile, kProductRunning, kFirmwareGeneration3, "LX FW 3.8.5.4");
// Reports the same version number as the Lorix program, so a version check alone accepts it; only
// the text and the status word differ.
const ScannerDescription kLorixOtherProgramScanner =
    LorixDescription(kLorixOtherProgramProfile, kProductRunning, kFirmwareGeneration3, "MY FW 3.8.5.4");

// Puts the controller and board in their power-on state. A description without a family part gets
// the third-generation profile, and the profile is copied, so the state does not depend on the
// description afterwards.
LorixScanner::LorixScanner(const ScannerDescription& description, uint32_t serialNumber) {
    const auto* profile = static_cast<const LorixProfile*>(description.familyPart);
    state_.profile = profile ? *profile : kLorixGeneration3Profile;
    state_.serialNumber = serialNumber;
    state_.firmwareVersion = description.firmwareVersion;
    state_.firmwareText = description.firmwareText;
    state_.vendorId = description.vendorId;
    // The product id comes from `startsEmpty`, not from the description's `productId`, so that it
    // agrees with `programRuns` on the next line: an empty controller is never shown as the
    // running product.
    state_.productId = state_.profile.startsEmpty ? kProductEmpty : kProductRunning;
    state_.programRuns = !state_.profile.startsEmpty;
    state_.ram.assign(kRamBytes, 0);
    state_.eeprom.assign(description.eepromSize, 0xFF);
    // The serial number as the factory wrote it: nine digits and a zero, at address 32.
    char serial[kSerialCharacters + 1] = {};
    // The remainder keeps the number within nine digits and %09u pads it: 42 becomes 000000042,
    // and 1234567890 becomes 234567890. The buffer starts zeroed, so whatever follows the digits
    // is copied as zeros.
    std::snprintf(serial, sizeof serial, "%09u", serialNumber % 1000000000u);
    std::copy(serial, serial + kSerialCharacters, state_.eeprom.begin() + kEepromSerialAddress);
    state_.track.SetPace(description.maxDocumentsPerMinute);
}

// Finds the row for the request's number and direction and lets its handler work on the state. The
// count is cleared first, so a request refused here reports no bytes moved.
uint32_t LorixScanner::Control(const UsbSetupPacket& setup, uint8_t* data, uint32_t* transferred) {
    *transferred = 0;
    const bool in = IsDeviceToHost(setup);
    // The whole request type byte must match, not only its direction bit; a standard or class
    // request stalls even if its number is in the tables.
    if (setup.bmRequestType != (in ? kUsbVendorIn : kUsbVendorOut)) return WDU_ERR_STALL;
    for (const auto rows : {kLorixControllerRequests, kLorixLinkRequests}) {
        for (const LorixRequestRow& row : rows) {
            // Number and direction are compared together, so one number may have separate rows for
            // IN and OUT. The first match decides, with the controller's table searched before the
            // link's.
            if (row.request != setup.bRequest || row.in != in) continue;
            // Without a running program only the controller's own loader answers.
            if (row.needsProgram && (!state_.programRuns || state_.cpuInReset)) return WDU_ERR_STALL;
            return row.handle(state_, setup, data, transferred);
        }
    }
    return WDU_ERR_STALL;
}

// Successive transfers are appended in the order they arrive; nothing is cleared here.
void LorixScanner::TakeBulkOut(const uint8_t* data, uint32_t length) {
    state_.bulkOut.insert(state_.bulkOut.end(), data, data + length);
}

// The printer's OUT endpoint and the four IN endpoints of the data reads.
bool LorixScanner::HasBulkPipe(uint32_t pipe) const {
    // Bit 7 marks an IN endpoint. The four IN addresses are those LorixUsbDevice::InPipe yields
    // for types 0 to 3, for example 0x82 + 2 * 3 = 0x88.
    return pipe == 0x01 || pipe == 0x82 || pipe == 0x84 || pipe == 0x86 || pipe == 0x88;
}

// Answers from the state and ignores the description, because the product changes when a loaded
// program enumerates the controller anew.
uint16_t LorixScanner::ProductId(const ScannerDescription&) const { return state_.productId; }

// Called on the scanner that takes the place of `before`. Fields not copied here, such as
// `cpuInReset`, `linkReply` and `linkFaults`, keep what the constructor gave them. Both must be
// Lorix scanners: the cast to a reference throws for another family.
void LorixScanner::CarryOverRestart(const FamilyScanner& before) {
    const LorixState& was = dynamic_cast<const LorixScanner&>(before).state_;
    state_.productId = was.productId;
    state_.ram = was.ram;
    // The constructor derived this from `startsEmpty`, which is true for an empty model; without
    // the copy, a program just loaded would be lost and its requests would stall.
    state_.programRuns = was.programRuns;
    state_.ramLoaderRuns = was.ramLoaderRuns;
    state_.programStarts = was.programStarts;
    state_.eeprom = was.eeprom;
    state_.ramRefusesWrites = was.ramRefusesWrites;
    state_.deck = was.deck;
    state_.cards = was.cards;
}

}  // namespace sim

// C linkage keeps the exported name unmangled. The registration hands over pointers to the
// namespace-scope descriptions and a factory that makes a new scanner at each call.
extern "C" SORVEL_EXPORT void SimFamily_Register() {
    sim::RegisterFamilySimulator({sim::kLorixScanner.family,
                                  {&sim::kLorixScanner, &sim::kLorixGeneration2Scanner, &sim::kLorixRunningScanner,
                                   &sim::kLorixOtherProgramScanner},
                                  [](const sim::ScannerDescription& description, uint32_t serialNumber) {
                                      return std::unique_ptr<sim::FamilyScanner>(
                                          std::make_unique<sim::LorixScanner>(description, serialNumber));
                                  }});
}
