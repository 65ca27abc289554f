// The polling step of a device: one step per polling period on the polling thread, which
// connects the scanner and runs its start-up reads, polls its status while it is connected,
// finishes the loss of the scanner and the resume after a suspension of the system. A family
// whose start-up, resume or idle checks differ derives from it and replaces those steps.
#pragma once

#include <cstdint>

class IConnectionDevice;

class CConnectionPolling {
public:
    // A start-up sequence that must begin again within one step (a failed FPGA read, an
    // update that reboots the scanner) does so at most this many times.
    static constexpr uint32_t kMaxSequenceRestarts = 3;
    // A scanner that reboots without ever finishing its start-up (a boot loader that stays)
    // is asked to reboot at most this many times; then it is started as it is.
    static constexpr uint32_t kMaxUpgradeReboots = 3;
    // A lost scanner is let go at the latest this long after its loss was noticed.
    static constexpr uint64_t kDisconnectionGraceMs = 5000;
    // The photocell entries of the SNMP device report.
    static constexpr uint32_t kReportPhotocells = 5;

    explicit CConnectionPolling(IConnectionDevice& device) : device_(device) {}
    virtual ~CConnectionPolling() = default;
    CConnectionPolling(const CConnectionPolling&) = delete;
    CConnectionPolling& operator=(const CConnectionPolling&) = delete;

    // One step; the polling thread ignores the result.
    int Step();
    // A request to the connected scanner failed: set it aside during a suspension of the
    // system, else note the loss so that the next steps finish it.
    void CheckUSBFailureReason();

protected:
    enum class Sequence { Finished, Restart };

    // From a made connection, its firmware read, to the connected device; Restart after
    // letting the scanner go.
    virtual Sequence StartUp();
    // Before the resumed scanner is probed.
    virtual void PrepareResume();
    // The checks of an idle poll after its status word was read: the sorter error, the
    // printer's cartridge and its head.
    virtual void CheckIdleStatus(uint32_t status);
    // True while the lost scanner is not to be let go yet.
    virtual bool HoldsLostScanner(uint64_t elapsedMs);

    // Registers the device with the SNMP agent once, when reporting runs; true when registered.
    bool RegisterWithSnmp();
    bool FirmwareBelowMinimum() const;
    // Locks the device for a firmware older than the family's minimum.
    void LockForFirmware();
    void Lock(const char* text);
    // Once an hour: the ink-jet drops of a printer that counts them against its cartridge's limit.
    void CheckCartridge();
    // The end of a start-up: the connected event, unless the device shuts down meanwhile.
    Sequence Announce();

    IConnectionDevice& device_;

private:
    int Resume();
    int FinishDisconnection();
    int PollConnected();
    int Connect();
    // After a failed UsbConnect: a timeout once the scanner has been missing for a second.
    void CountTimeout();
    void ReadSorterErrorWhileIdle(uint32_t status);

    bool suspended_ = false;
    bool disconnectionDetected_ = false;
    uint64_t disconnectionStamp_ = 0;
    uint32_t attempts_ = 0;          // connection timeouts in a row
    uint64_t firstFailureTick_ = 0;  // 0: none
    bool cartridgeChecked_ = false;
    uint64_t lastCartridgeCheck_ = 0;
    uint32_t previousStatus_ = 0;
    uint32_t upgradeReboots_ = 0;
};
