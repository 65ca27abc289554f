// The simulated Lorix scanner: an EZ-USB controller whose program lives in RAM, in front of the
// scanner's board. Powered up it enumerates as product 1 with an empty controller and takes only
// the loader's requests: RAM writes below 0x2000 and the CPU control register (request 0xA0)
// and, once a RAM loader runs, writes to external RAM (request 0xA3). When the CPU is let run,
// a program that carries a USB device descriptor of the maker's vendor id enumerates the
// controller anew with that descriptor's product (the board leaves the bus and comes back as
// product 2); one without (the RAM loader) only serves 0xA3. A running program answers the
// link frames of requests 19 and 20 and reads the EEPROM on request 34.
//
// Requests are dispatched by rows (LorixRequests.h): the controller's own and the EEPROM's
// (LorixController.cpp) and the link frames' (LorixLinkFrames.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "sim/FamilySimulator.h"
#include "sim/ScannerDescription.h"

namespace sim {

// What a Lorix model's board is: its generation and the version its program reports, its
// status word at rest, and whether its controller starts empty (product 1) or with a program
// (product 2).
struct LorixProfile : FamilyDescriptionPart {
    uint32_t generation;  // 2 or 3
    uint32_t statusWord;  // bit 30 set: a third-generation board running the Lorix program
    bool startsEmpty;
};

SORVEL_EXPORT extern const LorixProfile kLorixGeneration3Profile;
SORVEL_EXPORT extern const LorixProfile kLorixGeneration2Profile;
SORVEL_EXPORT extern const LorixProfile kLorixRunningProfile;
SORVEL_EXPORT extern const LorixProfile kLorixOtherProgramProfile;

// Third generation, firmware 3.8.5.4, status bit 30, empty controller at power-on ("LX").
SORVEL_EXPORT extern const ScannerDescription kLorixScanner;
// Second generation, firmware 2.6.1.0, empty controller at power-on.
SORVEL_EXPORT extern const ScannerDescription kLorixGeneration2Scanner;
// Third generation whose controller already runs the Lorix program: product 2, firmware
// 3.8.5.4, status bit 30.
SORVEL_EXPORT extern const ScannerDescription kLorixRunningScanner;
// Third generation whose controller already runs the other maker's program: product 2,
// firmware 3.8.5.4 and status bit 30 clear.
SORVEL_EXPORT extern const ScannerDescription kLorixOtherProgramScanner;

// Faults of the link's replies: the next ones cut short by a byte, with a broken CRC, or not
// kept at all (request 20 then brings nothing).
struct LorixLinkFaults {
    uint32_t shortReplies = 0;
    uint32_t badCrcReplies = 0;
    uint32_t silentQueries = 0;
};

// The controller's state and the board's, under the model's lock.
struct SORVEL_EXPORT LorixState : CommonState {
    LorixProfile profile{};
    uint32_t firmwareVersion = 0;
    const char* firmwareText = "";
    uint16_t vendorId = 0;
    uint16_t productId = 0;          // the product the controller enumerates as
    std::vector<uint8_t> ram;        // the controller's 64 KB address space
    bool cpuInReset = false;         // the loader holds the CPU
    bool programRuns = false;        // a program runs (not only the boot loader)
    bool ramLoaderRuns = false;      // the running program serves 0xA3
    bool internalWritten = false;    // RAM below 0x2000 written since the CPU was held
    uint32_t programStarts = 0;      // CPU releases that started a program
    std::vector<uint8_t> eeprom;     // the board's EEPROM
    std::vector<uint8_t> linkReply;  // the reply frame of the last query, for request 20
    LorixLinkFaults linkFaults;
    uint32_t sorterError = 0;                          // the sorter error word (link 0x0106)
    uint32_t micrCount = 0;                            // magnetic samples waiting (request 38, link 0x0107)
    std::array<std::deque<uint8_t>, 2> serialPorts;    // the board's and the FPGA's serial port
    uint32_t baudRate = 0;                             // of the board's serial port (request 68)
    std::map<uint8_t, std::vector<uint8_t>> settings;  // the last data stage of each setting request
    // Fault: the controller's RAM takes no write (every 0xA0 and 0xA3 data write stalls).
    bool ramRefusesWrites = false;
};

class SORVEL_EXPORT LorixScanner final : public FamilyScanner {
public:
    LorixScanner(const ScannerDescription& description, uint32_t serialNumber);

    CommonState& State() override { return state_; }
    uint32_t Control(const UsbSetupPacket& setup, uint8_t* data, uint32_t* transferred) override;
    void TakeBulkOut(const uint8_t* data, uint32_t length) override;
    bool HasBulkPipe(uint32_t pipe) const override;
    uint16_t ProductId(const ScannerDescription& description) const override;
    std::unique_ptr<FamilyScanner> Copy() const override { return std::make_unique<LorixScanner>(*this); }
    bool Restarts() const override { return true; }
    // After a new enumeration the controller keeps its RAM and its running program, the board
    // its EEPROM and feeders.
    void CarryOverRestart(const FamilyScanner& before) override;

private:
    LorixState state_;
};

}  // namespace sim
