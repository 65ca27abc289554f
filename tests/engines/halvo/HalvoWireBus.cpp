// A simulated Halvo scanner reached through the USB kit.
#include "HalvoWireBus.h"

namespace sorvel::test {

HalvoWireTest::HalvoWireTest(const sim::ScannerDescription& description, uint32_t serialNumber, bool realClock)
    : KitScannerTest(description, serialNumber, realClock) {
    owner_ = std::make_unique<HalvoTestOwner>(*transport_);
    commands_ = std::make_unique<CHalvoCommands>(*owner_);
    link_ = std::make_unique<CHalvoLink>(*commands_);
}

HalvoWireTest::~HalvoWireTest() {
    link_.reset();
    commands_.reset();
}

}  // namespace sorvel::test
