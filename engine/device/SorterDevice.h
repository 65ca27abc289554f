// The engine's object for one started scanner. This first form holds what the USB transport
// and the vendor-request commands need: identity, errors, status words, locks, the transport.
#pragma once

#include <atomic>
#include <cstdint>

#include "device/DeviceFeatures.h"
#include "device/ErrorCodes.h"
#include "transport/SerialNumber.h"
#include "transport/UdsConnection.h"
#include "transport/UsbDeviceLinux.h"
#include "transport/UsbTransportOwner.h"

// Where a device's SNMP USB-driver error traps go; the engine's SNMP reporting takes this place.
class UsbErrorTrapReceiver {
public:
    virtual ~UsbErrorTrapReceiver() = default;
    virtual void SnmpSendUsbDriverErrorTrap(uint32_t serialNumber, const char* callText, uint32_t code,
                                            const char* message) = 0;
};

// The ultrasonic double-feed detector, as the scanner's configuration describes it.
struct UltrasoundDetector {
    bool present = false;
    uint32_t configuration = 0;
    uint16_t pulse = 0;
    uint8_t parameter = 0;  // the byte of the current parameters it takes
};

class CSorterDevice final : public UsbTransportOwner {
public:
    // A null serial number text stands for "0": the first scanner found.
    explicit CSorterDevice(const char* serialNumber);
    ~CSorterDevice() override;
    CSorterDevice(const CSorterDevice&) = delete;
    CSorterDevice& operator=(const CSorterDevice&) = delete;

    // Relay mode: every exchange goes through the USB-sharing service (null: direct USB).
    void SetRelay(CUdsConnection* relay) { relay_ = relay; }
    void SetRelayHandle(uint32_t handle) { relayHandle_ = handle; }
    void SetTrapReceiver(UsbErrorTrapReceiver* receiver) { trapReceiver_ = receiver; }

    const char* SerialNumber() const { return serialNumber_; }
    uint32_t NumericSerial() const { return numericSerial_; }
    bool IsConnected() const { return connected_; }
    void SetConnected(bool connected) { connected_ = connected; }
    uint32_t MaxPacketSize() const { return maxPacketSize_; }
    uint32_t GetDeviceError() const { return deviceError_; }
    // 1 when stored; 0 for a code above 55.
    int SetDeviceError(uint32_t code, int line);
    uint32_t StatusWord() const { return statusWord_; }
    uint32_t SorterErrorWord() const { return sorterError_; }
    UsbDeviceLinux& Usb() { return usb_; }
    DeviceFeatureInputs& FeatureInputs() { return features_; }
    UltrasoundDetector& Ultrasound() { return ultrasound_; }

    // Transport.
    int UsbConnect();
    int UsbDisconnect(int noEvent, int clearEntry, int hostDisconnection);
    void HostDisconnection(int synch);
    bool WriteControl(const BYTE* setup, const void* data, DWORD length);
    bool ReadControl(const BYTE* setup, void* buffer, DWORD length, DWORD* received);
    bool WriteBulk(DWORD pipe, const void* data, DWORD length, DWORD timeoutMs);
    bool ReadBulk(DWORD pipe, void* buffer, DWORD length, DWORD timeoutMs, DWORD* received);
    bool TestReadBulk(DWORD pipe, void* buffer, DWORD length, DWORD timeoutMs, DWORD* received);
    int FakeReadBulk(DWORD timeoutMs);

    // Status reads.
    int ReadSorterStatus(int line);
    int ReadSorterError(int line);
    int GetPhotosStatus(uint32_t* status);

    // Vendor-request commands.
    int ReadE2Prom(uint32_t address, void* buffer, uint32_t length);
    int WriteE2Prom(uint32_t address, const void* data, uint32_t length);
    // Reads one data set of the scanner into `buffer` (`size` bytes, never more).
    int ReadAcquiredData(uint8_t selector, uint32_t unused, void* buffer, uint32_t size, uint32_t* received);
    // The configuration now in force, or 255 on failure.
    uint32_t ChangeUserConfiguration(uint32_t configuration, const void* data, uint32_t length);
    int SendDeviceFeatures();
    int SendUltrasoundCfgData();
    int SendDeviceFlags(const void* context, uint32_t flagA, uint32_t flagB, uint32_t flagC);
    int FirmwareSwitchAlign(uint32_t argument);
    int EndManufacturingDataTransfer();
    int SendFrankingStampParameter(uint32_t percent);
    int SendEventData(uint32_t eventNumber, uint32_t value);
    int FPGARs232Write(const void* data, uint32_t length);
    int FPGARs232GetLen(uint8_t* waiting);
    int FPGARs232Read(void* buffer, uint32_t length);

    // UsbTransportOwner
    uint32_t LogSerial() const override { return numericSerial_; }
    void SendUsbDriverErrorTrap(uint32_t code, const char* callText, const char* message) override;

private:
    // One vendor request through the transport methods. An IN request must bring the whole
    // reply unless the caller takes the count.
    bool VendorRequest(bool out, BYTE request, DWORD value, DWORD index, void* data, DWORD length,
                       DWORD* received = nullptr);
    // A failed command: device error 2 and, with a call text, the trap that names it.
    void CommandFailed(const char* callText);
    bool RelayMode() const { return relay_ != nullptr; }

    char serialNumber_[kSerialTextSize] = {};
    uint32_t numericSerial_ = 0;
    bool serialGiven_ = false;
    std::atomic<uint32_t> deviceError_{kDeviceErrorNone};
    std::atomic<uint32_t> statusWord_{0};
    uint32_t statusReadCounter_ = 0;
    uint32_t lastLoggedStatus_ = 0;
    std::atomic<uint32_t> sorterError_{0};
    HANDLE commandMutex_ = nullptr;
    HANDLE bulkDataMutex_ = nullptr;
    std::atomic<bool> connected_{false};
    uint32_t maxPacketSize_ = 0;
    uint32_t relayHandle_ = 0;
    CUdsConnection* relay_ = nullptr;
    UsbErrorTrapReceiver* trapReceiver_ = nullptr;
    DeviceFeatureInputs features_;
    UltrasoundDetector ultrasound_;
    UsbDeviceLinux usb_;
};
