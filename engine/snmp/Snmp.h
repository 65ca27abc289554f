// The SNMP reporting object: one per process, the binding of the SNMP agent's client library
// (loaded by full path, every entry looked up by name), the engine's and the devices'
// registration with the agent, and the records that the engine, its devices and the API
// library hand over: traps, MIB data and replies.
//
// One header serves two builds. The device build (every engine) has everything below; the
// library build (the API library, target sorvel_snmp_library) has the binding, the hand-over,
// the workstation identity and the library traps, and none of the device operations.
//
// Without the client library (or with one that lacks an entry) the object still exists and
// answers every call, sending nothing: reporting simply does not run.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/SnmpData.h"
#include "platform/wintypes.h"
#include "snmp/SnmpDevice.h"
#include "snmp/SnmpTrapCatalogue.h"

// What the client library hands to the engine's incoming-data callback.
struct SnmpNotification {
    SnmpData* record;
    int32_t kind;  // 0 the agent connection was re-established, 1 data for a device
};
using SnmpIncomingCallback = int (*)(void* notification);
using SnmpLogCallback = void (*)(char* line);

// One photocell entry of the device report.
struct SnmpPhotocell {
    uint32_t index = 0;
    uint32_t value = 0;
    uint32_t spare = 0;
};

// A sampled image on its way to the image-quality thread: a copy of a cheque's first image of a
// side, with the device it counts for.
struct SnmpIqaImage {
    SnmpDevice* device = nullptr;
    uint64_t generation = 0;  // the device's turn with the thread (a later device at its address has another)
    uint32_t documentId = 0;
    std::vector<uint8_t> image;
    uint16_t resolution = 0;  // dots per inch
    bool front = false;
};

class CSnmpImageQualityThread;

// The four texts of the device report (each up to 100 characters): the engine version, and
// three texts of the scanner that the engine chooses (model or firmware, versions, driver).
using SnmpReportTexts = std::array<std::string, 4>;

class CSnmp final {
public:
    static constexpr uint32_t kLibraryType = 10000;
    static constexpr const char* kClientLibrary = "libCorvanSNMPclient.so";
    // The maker's name as the report carries it: 13 characters.
    static constexpr const char* kVendorText = "Corvan Sorvel";

    // The process's object, created on first use.
    static CSnmp* GetInstance();
    // Destroys it (after ServiceShutDown); a later GetInstance builds a new one.
    static void DestroyInstance();

    // The folder part of `path` is where the client library is loaded from; null is ignored.
    void SetLibraryPath(const char* path);
    std::string LibraryFolder() const;

    // Loads and binds the client library and registers the engine (types 1 to 7 and 9, with
    // the callback) or the API library (10000, 10001) with the agent; the registration's
    // result, 0 when there is no usable library.
    int ServiceStartUp(const char* caller, uint32_t engineType, SnmpIncomingCallback callback);
    // Unregisters and frees the library; 1 when none was loaded.
    int ServiceShutDown(const char* caller, uint32_t engineType);
    bool IsClientLoaded() const { return clientLoaded_; }
    // The client is loaded and its entries are bound: records can be handed over.
    bool IsStarted() const { return clientLoaded_ && started_; }
    uint32_t SummaryPeriod() const { return summaryPeriod_; }
    uint32_t SamplingInterval() const { return samplingInterval_; }
    uint32_t LogVerbosity() const { return verbosity_; }
    // Configuration parameter `number` of the client library into `destination` (`size` bytes);
    // 0 when the client has none (or is not bound).
    int LoadConfigParameter(uint32_t number, void* destination, uint32_t size);

    int IsAgentAvailable();
    int ConnectDeviceToAgent(const char* caller, uint32_t engineType, uint32_t serialNumber);
    int DisconnetDeviceFromAgent(uint32_t engineType, uint32_t serialNumber, const char* text);
    int ClearConnection(uint32_t serialNumber);
    int ClearConnection(uint32_t first, uint32_t second);
    // Numbers the record and hands it over: synchronously, or into the client's queue.
    int SendDataToAgent(SnmpData* record, int32_t* error, const char* caller);
    int EnqueueDataToAgent(SnmpData* record, int32_t* error, const char* caller);
    // Gives a notification back to the client library.
    int FreeData(void* notification);
    int SetLogCallback(SnmpLogCallback callback);

    // The workstation id text of the client agent's settings into `destination`; 0 without.
    int GetWorkstationId(char* destination, uint32_t size);
    // The first network adapter with an address: its hardware address as 12 hex digits, and
    // its last four bytes as a number (the library entity's instance id).
    static std::string GetMacAddressText();
    static uint32_t GetMacAddressId();

    // Library traps (both builds); 1 when the record was handed over.
    int SnmpSendAppErrorTrap(int32_t code, const char* text, int32_t* error);
    int SnmpSendSwErrorTrap(int32_t code, const char* text, int32_t* error);
    int SnmpSendGenericInfoTrap(const char* text1, const char* text2, const char* text3, int32_t* error);

    // ---- Device build only ----

    // The engine's name and the colour texts of both sides for an engine type (read from
    // `facts` when given, else from the device); 0 for a type outside the table (the
    // destinations are left as they are).
    int GetDeviceTypeString(SnmpDevice* device, uint32_t engineType, std::string* name, std::string* front,
                            std::string* rear, const SnmpDeviceFacts* facts = nullptr);

    // Device traps; each counts its event (see the catalogue) whether or not it was sent.
    int SnmpSendGenericInfoTrap(SnmpDevice* device, uint32_t engineType, const char* text1, const char* text2,
                                const char* text3, int32_t* error);
    int SnmpSendIqaTestTrap(SnmpDevice* device, uint32_t engineType, uint32_t test, uint32_t runs, uint32_t failures,
                            uint32_t side, const char* text, int32_t* error);
    int SnmpSendJobEndTrap(SnmpDevice* device, uint32_t engineType, uint32_t value, int32_t* error);
    int SnmpSendMicrRejectTrap(SnmpDevice* device, uint32_t engineType, uint32_t documentId, uint32_t value,
                               uint32_t codelineLength, int32_t* error);
    // Sends nothing into or out of feeding, nor into start-up; with `sendStatus` the device
    // status MIB entry follows, and its result is the result.
    int SnmpSendDeviceStateChangeTrap(SnmpDevice* device, uint32_t engineType, int32_t* error, int sendStatus);
    int SnmpSendJamTrap(SnmpDevice* device, uint32_t engineType, uint32_t documentId, int32_t* error);
    int SnmpSendNewDocTrap(SnmpDevice* device, uint32_t engineType, uint32_t documentId, int32_t* error);
    int SnmpSendDocCompletedTrap(SnmpDevice* device, uint32_t engineType, uint32_t documentId, int32_t* error);
    int SnmpSendMicrReadingTrap(SnmpDevice* device, uint32_t engineType, uint32_t documentId, int32_t magneticFont,
                                int32_t* error);
    int SnmpSendPrinterCartridgeEmptyTrap(SnmpDevice* device, uint32_t engineType, uint32_t drops, int32_t threshold,
                                          int32_t* error);
    int SnmpSendSummaryOpDataTrap(SnmpDevice* device, uint32_t engineType, const uint32_t* counters, int32_t* error);
    int SnmpSendSummaryOcrCodelineDataTrap(SnmpDevice* device, uint32_t engineType, const uint32_t* counters,
                                           int32_t* error);
    int SnmpSendDeviceErrorTrap(SnmpDevice* device, uint32_t engineType, int32_t type, const char* text,
                                int32_t* error);
    int SnmpSendSwErrorTrap(SnmpDevice* device, uint32_t engineType, int32_t code, const char* text, int32_t* error);
    int SnmpSendUsbDriverErrorTrap(SnmpDevice* device, uint32_t engineType, const char* callText, int32_t code,
                                   const char* message, int32_t* error);
    int SnmpSendPaperErrorTrap(SnmpDevice* device, uint32_t engineType, int32_t kind, uint32_t sorterError,
                               int32_t* error);

    // Trap counters: index 0 to 70. Reset: -1 all, -2 counters 0 to 7, -3 counters 68 to 70.
    int UpdateTrapCounters(SnmpDevice* device, int32_t index);
    int ResetTrapCounters(SnmpDevice* device, int32_t index);
    void ReportTrapCounters(SnmpDevice* device);
    // The summary of the counters, due a summary period after the last one (or forced); 1 when
    // one was made and every record of it was handed over.
    int SnmpCheckSummaryTrap(SnmpDevice* device, uint32_t engineType, int32_t* error, int force);

    // The device report: keep-alive, extended data, historical data, sensors and the device
    // table; the result of the last step made.
    int SnmpSendDeviceReport(SnmpDevice* device, uint32_t engineType, const char* modulePath,
                             const SnmpReportTexts* texts, const std::array<uint32_t, 15>* historical,
                             const SnmpPhotocell* photocells, uint32_t photocellCount, int32_t* error, int withTable,
                             int withKeepAlive);
    int SnmpSendDeviceKeepAliveTrap(SnmpDevice* device, uint32_t engineType, const char* modulePath,
                                    const SnmpDeviceFacts& facts, int32_t* error);
    int SnmpSendDeviceExtData1Trap(SnmpDevice* device, uint32_t engineType, const SnmpDeviceFacts& facts,
                                   int32_t* error);
    int SnmpSendDeviceExtData2Trap(SnmpDevice* device, uint32_t engineType, const SnmpDeviceFacts& facts,
                                   int32_t* error);
    int SnmpSendHistoricalDataTrap(SnmpDevice* device, uint32_t engineType, const std::array<uint32_t, 15>& set,
                                   int32_t* error);
    int SnmpSendSensorTrap(SnmpDevice* device, uint32_t engineType, uint32_t index, uint32_t value, uint32_t spare,
                           int32_t* error);
    // MIB data, sent synchronously: 1 when every record was accepted (and for a null device or
    // cell: nothing is sent), 0 at the first refusal.
    int SnmpSendDeviceTable(SnmpDevice* device, uint32_t engineType, const SnmpDeviceFacts& facts,
                            const SnmpReportTexts* texts, const std::array<uint32_t, 15>* historical,
                            const SnmpPhotocell* photocells, uint32_t photocellCount, int32_t* error);
    int SnmpSendHistoricalDataTable(SnmpDevice* device, uint32_t engineType, const std::array<uint32_t, 15>& set,
                                    int32_t* error);

    // The image-quality sampling's users, one for each device start-up and shut-down: the first
    // start-up that finds a sampling interval N starts the image-quality thread (1), the shut-down
    // of the last user ends it (0 always).
    int OcrIqaEngineLoad();
    int OcrIqaEngineUnLoad();
    // A cheque's first image of a side while the thread runs: documents 1, N+1, 2N+1 ... are
    // sampled, each side once. The copy of a sampled image (null for the others), to be taken
    // where the image cannot change and queued with AddImageForIQATrap outside any lock.
    std::unique_ptr<SnmpIqaImage> SampleImageForIQA(SnmpDevice* device, uint32_t documentId, const uint8_t* image,
                                                    uint32_t size, uint32_t resolution, int front);
    // Queues a sample for the thread, waiting about 5 s at most for room; 1 when queued.
    int AddImageForIQATrap(std::unique_ptr<SnmpIqaImage> image);
    // A device that goes: its samples still queued count nothing. Returns once the thread no
    // longer counts for it.
    void ForgetIqaDevice(SnmpDevice* device);
    // The thread's end: no image is sampled any more in this process.
    void EndIqaSampling() { samplingInterval_ = 0; }

    ~CSnmp();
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
    bool Verbose() const { return (verbosity_ & 1) != 0; }

    // What every trap shares: the checks, the record's header and item 0 (the workstation for
    // the library entity, the device's serial number for a device), the hand-over into the
    // queue and the log of its result. `needsAnnounced`: a device not yet announced by its
    // report sends nothing; `alwaysWarn`: the warning of a client that is not started is
    // written whatever the verbosity. `{}` gives both false (no member initialisers: clang
    // takes none in a default argument inside the class).
    struct TrapOptions {
        bool needsAnnounced;
        bool alwaysWarn;
    };
    using Fill = void (*)(SnmpData& record, const void* context);
    int Trap(SnmpTrap trap, SnmpDevice* device, const char* caller, int32_t* error, Fill fill, const void* context,
             TrapOptions options);
    template <typename Lambda>
    int Trap(SnmpTrap trap, SnmpDevice* device, const char* caller, int32_t* error, const Lambda& fill,
             TrapOptions options = {}) {
        return Trap(
            trap, device, caller, error,
            [](SnmpData& record, const void* context) { (*static_cast<const Lambda*>(context))(record); }, &fill,
            options);
    }
    // A device trap: Trap with the engine's name as the caller, then the trap's counter (the
    // catalogue's, or `counter` when not -2), whether or not it was sent.
    template <typename Lambda>
    int DeviceTrap(SnmpTrap trap, SnmpDevice* device, uint32_t engineType, int32_t* error, const Lambda& fill,
                   TrapOptions options = {}, int32_t counter = -2) {
        const std::string caller = device && error ? EngineName(device, engineType) : std::string();
        const int result = Trap(trap, device, caller.c_str(), error, fill, options);
        if (counter == -2) counter = TrapKind(trap).counter;
        if (device && error && counter >= 0) UpdateTrapCounters(device, counter);
        return result;
    }
    // The engine name of a device's records (the caller name of their hand-over).
    std::string EngineName(SnmpDevice* device, uint32_t engineType);
    // The image-quality thread while it has users.
    std::shared_ptr<CSnmpImageQualityThread> ImageQuality();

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
    // Around every change of a device's trap counters and the summary check.
    std::mutex countersMutex_;
    // The image-quality thread (device build) with its users; a sampler keeps its own
    // reference while it queues.
    std::mutex iqaMutex_;
    uint32_t iqaUsers_ = 0;
    std::shared_ptr<CSnmpImageQualityThread> iqa_;
};
