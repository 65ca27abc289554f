// A simulated Lorix scanner reached through the USB kit or the relay.
#include "LorixWire.h"

#include "lorix/protocol/LorixUsb.h"

namespace sorvel::test {

namespace {

constexpr uint32_t kSerialNumber = 123456789;
// What the Lorix engine sends at offset 4 of its relay records: its engine type.
constexpr uint32_t kLorixEngineType = 0;

// A model of that generation whose controller already runs the Lorix program (product 2).
sim::ScannerDescription Running(const sim::ScannerDescription& model, const sim::LorixProfile& profile) {
    // The copy keeps a pointer to the profile, not the profile itself, so the profile must outlive
    // every use of the description.
    sim::ScannerDescription d = model;
    d.productId = lorix::kProductRunning;
    d.familyPart = &profile;
    return d;
}

sim::LorixProfile RunningProfile(const sim::LorixProfile& profile) {
    sim::LorixProfile p = profile;
    p.startsEmpty = false;
    return p;
}

const sim::ScannerDescription& RunningScanner(uint32_t generation) {
    // Statics, because the descriptions point to these profiles and the caller gets a reference.
    // The profiles must be ready before the descriptions built on them.
    static const sim::LorixProfile kThird = RunningProfile(sim::kLorixGeneration3Profile);
    static const sim::LorixProfile kSecond = RunningProfile(sim::kLorixGeneration2Profile);
    static const sim::ScannerDescription kThirdScanner = Running(sim::kLorixScanner, kThird);
    static const sim::ScannerDescription kSecondScanner = Running(sim::kLorixGeneration2Scanner, kSecond);
    // Any generation other than 3 gives the second generation's scanner.
    return generation == 3 ? kThirdScanner : kSecondScanner;
}

}  // namespace

LorixWireTest::LorixWireTest(const LorixWireSetup& setup)
    : KitScannerTest(RunningScanner(setup.generation), kSerialNumber, setup.realClock) {
    owner_.thirdGeneration = setup.generation == 3;
    // The direct path; the relay branch replaces it once its own transport exists.
    owner_.transport = transport_.get();
    if (setup.relay) {
        relayServer_ = std::make_unique<sim::RelayServer>();
        relay_ = std::make_unique<CUdsConnection>();
        UdsSettings settings;
        settings.port = relayServer_->Port();
        settings.engineWord = kLorixEngineType;
        EXPECT_TRUE(relay_->Open(settings));
        DWORD maxPacket = 0;
        // The relay is asked for the scanner by its serial number as decimal text, the same number
        // the base class was given.
        EXPECT_TRUE(relay_->Connect(std::to_string(kSerialNumber).c_str(), 0, &maxPacket));
        relayTransport_ = std::make_unique<CRelayTransport>(*relay_, 0, owner_);
        owner_.transport = relayTransport_.get();
    }
    commands_ = std::make_unique<CLorixCommands>(owner_);
    // Drops the requests seen so far, so that a test's first TakeRequests returns only its own.
    TakeRequests();
}

LorixWireTest::~LorixWireTest() {
    // Users go before what they use: commands, relay transport, connection, server. On the direct
    // path the last three are null and their resets do nothing.
    commands_.reset();
    relayTransport_.reset();
    relay_.reset();
    relayServer_.reset();
}

}  // namespace sorvel::test
