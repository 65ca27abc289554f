// The engine's SNMP reporting object: one per process, the binding of the SNMP agent's client
// library (loaded by full path, every entry looked up by name), the engine's and the devices'
// registration with the agent, and the traps that the engine and its devices send.
//
// Without the client library (or with one that lacks an entry) the object still exists and
// answers every call, sending nothing: reporting simply does not run.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "common/EventLogger.h"
#include "common/SnmpData.h"
#include "device/DeviceTrapReceiver.h"
#include "platform/wintypes.h"

// What the client library hands to the engine's incoming-data callback.
struct SnmpNotification {
    SnmpData* record;
    int32_t kind;  // 0 the agent connection was re-established, 1 data for a device
};
using SnmpIncomingCallback = int (*)(void* notification);

class CSnmp final : public DeviceTrapReceiver {
public:
    static constexpr uint32_t kQuirnEngineType = 7;
    static constexpr const char* kClientLibrary = "libCorvanSNMPclient.so";

    // The process's object, created on first use.
    static CSnmp* GetInstance();
    // Destroys it (after ServiceShutDown); a later GetInstance builds a new one.
    static void DestroyInstance();

    // The folder part of `path` is where the client library is loaded from; null is ignored.
    void SetLibraryPath(const char* path);
    std::string LibraryFolder() const;

    // Loads and binds the client library and registers the engine with the agent; the
    // registration's result, 0 when there is no usable library.
    int ServiceStartUp(const char* caller, uint32_t engineType, SnmpIncomingCallback callback);
    // Unregisters and frees the library; 1 when none was loaded.
    int ServiceShutDown(const char* caller, uint32_t engineType);
    bool IsClientLoaded() const { return clientLoaded_; }
    // The client is loaded and its entries are bound: records can be handed over.
    bool IsStarted() const { return clientLoaded_ && started_; }
    uint32_t SummaryPeriod() const { return summaryPeriod_; }
    uint32_t SamplingInterval() const { return samplingInterval_; }

    int IsAgentAvailable();
    int ConnectDeviceToAgent(const char* caller, uint32_t engineType, uint32_t serialNumber);
    int DisconnetDeviceFromAgent(uint32_t engineType, uint32_t serialNumber, const char* text);
    // Numbers the record and hands it over: synchronously, or into the client's queue.
    int SendDataToAgent(SnmpData* record, int32_t* error, const char* caller);
    int EnqueueDataToAgent(SnmpData* record, int32_t* error, const char* caller);
    // Gives a notification back to the client library.
    int FreeData(void* notification);

    // The image-quality reporting's users; its thread runs only with a sampling interval.
    int OcrIqaEngineLoad();
    int OcrIqaEngineUnLoad();

    // Traps; 1 when the record was handed over.
    int SnmpSendAppErrorTrap(int32_t code, const char* text, int32_t* error);
    int SnmpSendSwErrorTrap(int32_t code, const char* text, int32_t* error);
    int SnmpSendSwErrorTrap(uint32_t serialNumber, uint32_t engineType, int32_t code, const char* text,
                            int32_t* error);
    int SnmpSendUsbDriverErrorTrap(uint32_t serialNumber, uint32_t engineType, const char* callText, int32_t code,
                                   const char* message, int32_t* error);
    int SnmpSendDeviceErrorTrap(uint32_t serialNumber, uint32_t engineType, int32_t type, const char* text,
                                int32_t* error);
    // The device's SNMP state (0 down, 1 ready, 2 feeding, 3 starting, 4 in error).
    int SnmpSendDeviceStateChangeTrap(uint32_t serialNumber, uint32_t engineType, int32_t snmpState, int32_t* error);
    int SnmpSendPrinterCartridgeEmptyTrap(uint32_t serialNumber, uint32_t engineType, uint32_t cartridgeId,
                                          uint32_t drops, int32_t threshold, int32_t* error);

    // DeviceTrapReceiver: a device's failures as the engine's traps.
    void SnmpSendUsbDriverErrorTrap(uint32_t serialNumber, const char* callText, uint32_t code,
                                    const char* message) override;
    void SnmpSendDeviceErrorTrap(uint32_t serialNumber, int32_t type, const char* text) override;

    // The workstation's id: the last four bytes of the first network adapter with an address.
    static uint32_t GetMacAddressId();

    ~CSnmp() override;
    CSnmp(const CSnmp&) = delete;
    CSnmp& operator=(const CSnmp&) = delete;

private:
    enum Entry { kF1, kF2, kF9, kF3, kF4, kF5, kF10, kF6, kF7, kF8, kF11, kF12, kF13, kEntries };

    CSnmp();
    void ClearEntries();
    template <typename Fn>
    Fn Bound(Entry entry) const {
        return reinterpret_cast<Fn>(entries_[entry].load());
    }
    int ConnectToAgent(uint32_t engineType, SnmpIncomingCallback callback);
    int DisconnectFromAgent(uint32_t engineType);
    int HandOver(SnmpData* record, int32_t* error, const char* caller, bool queued);
    struct TrapKind {
        const char* name;      // the operation, in its log lines
        const char* trapName;  // the trap, in its log lines
        uint32_t objectId;
        uint32_t items;
    };
    template <typename Fill>
    int Trap(const TrapKind& kind, uint32_t entity, uint32_t instance, int32_t* error, Fill fill);
    bool Verbose() const { return (verbosity_ & 1) != 0; }

    std::atomic<uint32_t> sequence_{0};
    std::atomic<uint32_t> summaryPeriod_{0};
    std::atomic<uint32_t> samplingInterval_{0};
    uint32_t verbosity_ = 0;
    std::atomic<bool> clientLoaded_{false};
    std::atomic<bool> started_{false};
    HMODULE client_ = nullptr;
    std::atomic<void*> entries_[kEntries] = {};
    mutable std::mutex folderMutex_;
    std::string folder_;
};
