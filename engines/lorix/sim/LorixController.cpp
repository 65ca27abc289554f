// The simulated Lorix scanner's USB controller: its loader's RAM writes and CPU control
// register, the program it starts, and the board's EEPROM read.
#include <algorithm>
#include <cstring>

#include "lorix/protocol/LorixUsb.h"
#include "lorix/sim/LorixRequests.h"
#include "usbkit/wd_utils.h"

namespace sim {

namespace {

using namespace lorix;

// A USB device descriptor: 18 bytes, type 1; its vendor and product ids at bytes 8 and 10.
constexpr uint8_t kDeviceDescriptorBytes = 18;
constexpr uint8_t kDeviceDescriptorType = 1;

uint16_t Word(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

// The product of the first device descriptor of `vendorId` in the program's RAM; 0 when the
// program carries none.
uint16_t DescribedProduct(const std::vector<uint8_t>& ram, uint16_t vendorId) {
    for (size_t i = 0; i + kDeviceDescriptorBytes <= ram.size(); ++i)
        if (ram[i] == kDeviceDescriptorBytes && ram[i + 1] == kDeviceDescriptorType && Word(&ram[i + 8]) == vendorId)
            return Word(&ram[i + 10]);
    return 0;
}

// The CPU is let run: a program newly written into internal RAM starts. One that describes a
// product of its own enumerates the controller anew as that product when it is another.
void ReleaseCpu(LorixState& s) {
    s.cpuInReset = false;
    if (!s.internalWritten) return;
    s.internalWritten = false;
    ++s.programStarts;
    const uint16_t product = DescribedProduct(s.ram, s.vendorId);
    s.programRuns = product != 0;
    s.ramLoaderRuns = product == 0;
    if (product && product != s.productId) {
        s.productId = product;
        s.rebootRequested = true;
    }
}

bool WritesInto(const UsbSetupPacket& setup, uint32_t first, uint32_t end) {
    return setup.wLength > 0 && setup.wValue >= first && uint32_t{setup.wValue} + setup.wLength <= end;
}

uint32_t LoadInternal(LorixState& s, const UsbSetupPacket& setup, uint8_t* data, uint32_t*) {
    const bool cpuControl = setup.wValue == kCpuControlFx2 || setup.wValue == kCpuControlFx;
    if (cpuControl) {
        if (setup.wLength != 1) return WDU_ERR_STALL;
        if (data[0] & 1) s.cpuInReset = true;
        else ReleaseCpu(s);
        return WDU_OK;
    }
    // RAM is written only while the CPU is held, and 0xA0 reaches internal RAM only.
    if (s.ramRefusesWrites || !s.cpuInReset || !WritesInto(setup, 0, kExternalRamStart)) return WDU_ERR_STALL;
    std::memcpy(&s.ram[setup.wValue], data, setup.wLength);
    s.internalWritten = true;
    return WDU_OK;
}

uint32_t LoadExternal(LorixState& s, const UsbSetupPacket& setup, uint8_t* data, uint32_t*) {
    if (s.ramRefusesWrites || !s.ramLoaderRuns || s.cpuInReset || !WritesInto(setup, kExternalRamStart, kRamBytes))
        return WDU_ERR_STALL;
    std::memcpy(&s.ram[setup.wValue], data, setup.wLength);
    return WDU_OK;
}

uint32_t ReadEeprom(LorixState& s, const UsbSetupPacket& setup, uint8_t* data, uint32_t* transferred) {
    if (setup.wValue >= s.eeprom.size()) return WDU_ERR_STALL;
    const size_t n = std::min<size_t>(setup.wLength, s.eeprom.size() - setup.wValue);
    std::memcpy(data, &s.eeprom[setup.wValue], n);
    *transferred = static_cast<uint32_t>(n);
    return WDU_OK;
}

const LorixRequestRow kRows[] = {
    {kRequestLoadInternal, false, false, &LoadInternal},
    {kRequestLoadExternal, false, false, &LoadExternal},
    {kRequestEepromRead, true, true, &ReadEeprom},
};

}  // namespace

const std::span<const LorixRequestRow> kLorixControllerRequests{kRows};

}  // namespace sim
