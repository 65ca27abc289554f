// What the Halvo connection asks of its device beyond the framework's connection face
// (IConnectionDevice): the serial number's source, the Halvo commands, the disconnected event
// with its bounded wait, what belongs to one connection, the AutoUpdate setting and the
// start-up steps that only the Halvo scanner has (flash parameters, historical data, the
// printer record, the CIS values).
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

class CHalvoCommands;

class HalvoConnectionDevice {
public:
    // True when the serial number was given at construction; else the first connection takes
    // the scanner's own, which the device hands to its components.
    virtual bool SerialGiven() const = 0;
    virtual void AdoptSerial(const char* serialText) = 0;
    virtual CHalvoCommands& Commands() = 0;
    // Puts the disconnected event and waits, for at most `ms`, until the bridge delivered it;
    // false when no bridge thread runs.
    virtual bool AnnounceDisconnected(DWORD ms) = 0;
    // The automatic calibration's tick and flag, and the firmware-update notice, belong to one
    // connection.
    virtual void ForgetConnection() = 0;
    // The AutoUpdate setting, with its log lines when it is absent or unreadable (then 0).
    virtual uint32_t AutoUpdate() const = 0;
    // True when a firmware older than the family's minimum locks the device.
    virtual bool LocksOldFirmware() const = 0;
    virtual int LoadParametersFromFlash() = 0;
    virtual int ReadHistoricalData() = 0;
    // The scanner's printer record: whether it carries a printer, its head and its lines.
    virtual int ReadPrinterRecord() = 0;
    virtual int MiniUploadCISValues() = 0;

protected:
    ~HalvoConnectionDevice() = default;
};
