// What the Halvo command set needs of the device object that owns it: the transport and the
// command mutex, the device's error cells and traps, and the settings and device members that
// travel in the commands.
#pragma once

#include <cstdint>

#include "halvo/protocol/StatusBits.h"
#include "platform/clocked_sync.h"
#include "transport/DeviceTransport.h"
#include "transport/LinkChannel.h"

// The registry values and device members that the commands send.
struct HalvoCommandSettings {
    bool disablePowerSaving = false;  // DisablePowerSaving
    uint8_t errPrinter = 0;           // ErrPrinter
    uint8_t drivingModeFlags = 0;     // from FeederDrivingMode and TrackDrivingMode
    uint8_t micrSamplingTime = 0;     // MicrSamplingTime
    uint8_t enableVld = 0;            // EnableVLD
    uint32_t dfdType = 0;             // DFDType
    uint32_t optionWords[3] = {};     // the device's first three option words
    uint32_t tenthOptionWord = 0;
    uint32_t ultrasonicOption = 0;  // the ultrasonic double-feed option word
    uint16_t fpgaCheckWord = 0;
    uint32_t transferTimeoutMs = 10000;                 // UsbDriverTimeout, for the bulk transfers
    uint32_t statusBytes = 3;                           // of the status word, 3 or 4, little-endian
    uint32_t photocellBytes = 1;                        // of the photocell word (request 35), 1 or 2, little-endian
    uint16_t trackPhotocells = halvo::kPhotocellTrack;  // the photocell word's bits of a document in the track
    // What a scanner built on the branch for another family takes: its photocell DACs and its
    // highest post-acquisition code.
    uint32_t photocellDacs = 5;
    uint32_t maxPostAcquisitionCode = 4;
    // How a side's image is read (request 39, selectors 1 and 2): the block size, whether the
    // scanner is asked one block more than the length, and the selector's more-data bit.
    uint32_t imageBlockBytes = 8192;
    bool imageSpareBlock = true;
    uint16_t moreDataBit = 0x200;
};

// Beside what the link needs (its transport, command mutex and device error):
class HalvoCommandOwner : public LinkChannelOwner {
public:
    virtual void SetApiError(uint32_t code) = 0;
    // The SNMP USB-driver error trap (code 2 for a device command) and device-error trap.
    virtual void SendUsbDriverErrorTrap(uint32_t code, const char* callText, const char* message) = 0;
    virtual void SendDeviceErrorTrap(int32_t type, const char* text) = 0;
    virtual HalvoCommandSettings CommandSettings() const = 0;

protected:
    ~HalvoCommandOwner() = default;
};
