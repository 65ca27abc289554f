// A Halvo device's connection and polling step on the simulated bus: the USB driver layer over
// the kit's sim back end in virtual time, the framework's direct transport, the Halvo commands
// and readings, and a device that keeps what the polling tells it (states, errors, the
// bridge's events, traps) and answers the start-up steps that other parts of the device own
// from the scanner itself (the firmware version, a boot loader's reboot, the resolutions).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/OsPwrMsgWindow.h"
#include "device/ConnectionDevice.h"
#include "halvo/device/HalvoConnection.h"
#include "halvo/device/HalvoConnectionDevice.h"
#include "halvo/device/HalvoPolling.h"
#include "halvo/device/HalvoReadings.h"
#include "halvo/protocol/HalvoCommands.h"
#include "halvo/sim/HalvoScanner.h"
#include "platform/clock.h"
#include "print/FeedingPrinter.h"
#include "settings/RegistryParams.h"
#include "sim/Simulator.h"
#include "support/TestFolders.h"
#include "transport/DirectTransport.h"

namespace sorvel::test {

class HalvoBenchDevice final : public IConnectionDevice,
                               public HalvoConnectionDevice,
                               public HalvoCommandOwner,
                               public UsbTransportOwner,
                               private print::IPrintHeadCare {
public:
    struct Event {
        int32_t code;
        uintptr_t data;
        uint64_t ms;  // when it was put
    };
    struct Trap {
        int32_t type;
        std::string text;
    };

    explicit HalvoBenchDevice(const char* serialText);

    // The polling thread's step and the period it leaves for the next one.
    int Step();

    // IWorkerDevice
    const FamilyTraits& Traits() const override;
    uint32_t LogSerial() const override { return serial_; }
    uint32_t GetDeviceState() const override { return state_; }
    bool PostBridgeEvent(int32_t code, uint32_t, void* data) override;
    void ReportException(uint32_t, uint32_t, int32_t, const char*) override {}
    void SignalSoftwareOverload(uint32_t, uint32_t, uint32_t) override {}
    void AbortImages() override {}
    bool DocumentEnded(uint32_t) const override { return false; }
    CSnmp* Snmp() const override { return nullptr; }

    // IConnectionDevice
    DeviceTransport& Transport() override { return transport_; }
    bool IsConnected() const override { return connection_.IsConnected(); }
    void SetConnected(bool connected) override { connection_.SetConnected(connected); }
    int UsbConnect() override { return connection_.UsbConnect(); }
    int UsbDisconnect(int noEvent, int clearEntry, int) override {
        return connection_.UsbDisconnect(noEvent, clearEntry);
    }
    void HostDisconnection(int) override { connection_.HostDisconnection(); }
    bool IsShuttingDown() const override { return shuttingDown; }
    const char* SerialNumber() const override { return serialText_.c_str(); }
    void LockDocuments() override { ++documentLocks; }
    void UnlockDocuments() override { --documentLocks; }
    int ReadFwVersion() override;
    int ReadFpgaVersion() override { return 1; }
    int ReadBoardInformation() override { return 1; }
    int ReadDeviceConfiguration() override { return 1; }
    int ReadCISTypes() override { return 1; }
    // The boot loader's branch of the firmware check: a board that runs its boot loader reboots.
    int CheckForUpgrades() override;
    int CheckAutoCalibration() override { return 1; }
    uint32_t FirmwareVersion() const override { return firmware_; }
    uint32_t MicrHeadId() const override { return 0; }
    int SelectTrainingSet(uint32_t) override { return 1; }
    bool HasMultiLinePrinter() const override { return false; }
    bool HasMaintenanceStation() const override { return false; }
    print::IPrintHeadCare& HeadService() override { return *this; }
    int GetCardReverseAcquisition() override { return 1; }
    void ResetStartUpResolutions() override;
    uint32_t CartridgeDropLimit() const override { return 1300000000; }
    int ReadCartridgeDrops(uint32_t* drops) override;
    int TraceFwLogInfo() override { return 1; }
    int ReadSorterStatus(int line, uint32_t* word) override;
    int ReadSorterError(int line) override { return readings_.ReadSorterError(line); }
    uint32_t StatusWord() const override { return readings_.StatusWord(); }
    uint32_t SorterErrorWord() const override { return readings_.SorterErrorCode(); }
    void ClearStatusWord() override { readings_.ClearStatusWord(); }
    void ClearSorterError() override { readings_.ClearSorterError(); }
    void ResetStatusReads() override { readings_.ResetStatusReads(); }
    int SetDeviceState(uint32_t state, int, int) override;
    int SetDeviceError(uint32_t code, int) override;
    int SendDeviceFlags(const void*, uint32_t a, uint32_t b, uint32_t c) override;
    int FeedingUSB() override { return 1; }
    void SignalException(uint32_t, uint32_t, int32_t, const char*) override {}
    void SetPollingPeriod(int ms) override { period = ms; }
    int PollingPowerSlot() const override { return slot_; }
    bool WaitForPollingStop(DWORD) override { return false; }
    COsPwrMsgWindow* PowerWindow() const override { return &power_; }
    const RegistryParams* RegistrySettings() const override { return settings_.get(); }
    bool IsSnmpRegistered() const override { return false; }
    void SetSnmpRegistered(bool) override {}
    int SnmpSendDeviceReport(uint32_t) override { return 1; }
    void SendDeviceErrorTrap(int32_t type, const char* text) override;
    // Never asked: the bench reports to no SNMP agent.
    SnmpDevice& SnmpSubject() override;

    // HalvoConnectionDevice
    bool SerialGiven() const override { return serialGiven; }
    void AdoptSerial(const char* serialText) override { serialText_ = serialText; }
    CHalvoCommands& Commands() override { return commands_; }
    bool AnnounceDisconnected(DWORD) override { return PostBridgeEvent(4, 0, nullptr); }
    void ForgetConnection() override {}
    uint32_t AutoUpdate() const override { return autoUpdate; }
    bool LocksOldFirmware() const override { return autoUpdate != 0; }
    int LoadParametersFromFlash() override { return flashParameters; }
    int ReadHistoricalData() override { return 1; }
    int ReadPrinterRecord() override { return 1; }
    int MiniUploadCISValues() override { return 1; }

    // HalvoCommandOwner, UsbTransportOwner
    platform::RecursiveMutex& CommandMutex() override { return commandMutex_; }
    void SetApiError(uint32_t) override {}
    void SendUsbDriverErrorTrap(uint32_t, const char*, const char*) override {}
    HalvoCommandSettings CommandSettings() const override { return {}; }

    CHalvoConnection& Connection() { return connection_; }
    COsPwrMsgWindow& Power() { return power_; }
    uint32_t DeviceError() const { return deviceError_; }
    void SetConnectionAttempts(uint32_t attempts);
    std::vector<Event> TakeEvents();
    std::vector<uint32_t> TakeStates();
    std::vector<Trap> TakeTraps();

    // What the device's settings and other parts answer.
    bool serialGiven = true;
    uint32_t autoUpdate = 0;
    int flashParameters = 1;
    bool shuttingDown = false;
    uint32_t drops = 0;
    int period = 25;
    int documentLocks = 0;
    uint32_t cartridgeReads = 0;

private:
    // IPrintHeadCare: the Halvo scanner's printer has no head care.
    int EnableQvtWarming(int) override { return 0; }
    void OnPoll(uint32_t) override {}
    void OnDocumentFed() override {}
    void OnDocumentPrinted(bool, bool) override {}
    void OnConnect(uint32_t) override {}

    std::string serialText_;
    uint32_t serial_ = 0;
    mutable COsPwrMsgWindow power_;
    int slot_ = power_.AddThread();
    std::unique_ptr<RegistryParams> settings_;
    CDirectTransport transport_{*this};
    platform::RecursiveMutex commandMutex_;
    CHalvoCommands commands_{*this};
    CHalvoReadings readings_{commands_};
    CHalvoConnection connection_{*this, *this};
    CHalvoPolling polling_{*this, *this};
    std::atomic<uint32_t> state_{1};
    std::atomic<uint32_t> deviceError_{0};
    uint32_t firmware_ = 0;
    std::mutex mutex_;
    std::vector<Event> events_;
    std::vector<uint32_t> states_;
    std::vector<Trap> traps_;
};

class HalvoDeviceBench : public ::testing::Test {
protected:
    HalvoDeviceBench();
    ~HalvoDeviceBench() override;

    // Plugs a scanner in; its id on the simulated bus, once the driver layer has prepared it.
    uint64_t Plug(const sim::ScannerDescription& description = sim::kHalvoScanner, uint32_t serialNumber = 123456789);
    void Unplug(uint64_t id);
    template <typename F>
    auto Scanner(uint64_t id, F&& f) {
        return sim::Simulator::Instance().Find(id)->Inspect(std::forward<F>(f));
    }
    // Runs the polling step for `ms` of virtual time, each step after the period it asked for.
    void Poll(uint64_t ms);
    // Runs the polling step until `ready` holds, for at most `ms`; false when it never did.
    bool PollUntil(const std::function<bool()>& ready, uint64_t ms = 60000);

    TestFolders folders_;
    platform::VirtualClock clock_;
    platform::ScopedClock installed_{clock_};
    std::unique_ptr<HalvoBenchDevice> device_;
};

}  // namespace sorvel::test
