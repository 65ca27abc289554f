// What every family's application object does alike: the API error, the settings, the
// power-message window, the one-instance lock, the SNMP reporting, the loading of the
// recognition libraries, the wait for the USB driver's thread, the checks of a shut-down's
// identifier and the copy of the device list. A family's application object derives from it
// and adds its device table and its start-up of a device.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "common/EventLogger.h"
#include "common/OsPwrMsgWindow.h"
#include "entry/EntryApplication.h"
#include "framework/FamilyTraits.h"
#include "platform/wintypes.h"
#include "settings/EngineRegistry.h"
#include "settings/RegistrySettings.h"
#include "snmp/Snmp.h"

// A family's engine library as its application object names it.
struct EngineIdentity {
    const char* engineName;        // the library's name, also the engine's name to the SNMP agent (but snmpName)
    const char* versionLabel;      // the label of its version text ("... Engine")
    const char* logName;           // the family in its start-up log lines ("<name> WaitForStartup Begin")
    const char* callbackTag;       // the family in the log callback's line ("SetLogCallback(<tag>,...)")
    const char* oneInstanceMutex;  // held while the library is loaded in a process
    const char* powerWindowClass;
    uint32_t snmpType;
    const registry_frame::Table* registryTable;  // the family's settings
    int startupPolls;                // how many 100 ms sleeps the engine start-up waits for the USB driver's thread
    const char* snmpName = nullptr;  // the engine's name to the SNMP agent when it is not engineName
};

class CEngineApp : public IEntryApplication {
public:
    // Software-error trap codes of the start-up.
    static constexpr uint32_t kSwTrapMultipleInstance = 1;
    static constexpr uint32_t kSwTrapRecognitionMissing = 5;
    static constexpr uint32_t kSwTrapDeviceNotCreated = 6;
    static constexpr uint32_t kSwTrapThreadFailed = 7;
    static constexpr uint32_t kSwTrapNoSlotOrBuffers = 8;

    using DeviceLister = std::function<int(char (*list)[11], DWORD* count)>;

    const EngineIdentity& Identity() const { return identity_; }
    const char* SnmpName() const { return identity_.snmpName ? identity_.snmpName : identity_.engineName; }
    uint32_t GetApiError() const { return apiError_; }
    void SetApiError(uint32_t code) override { apiError_ = code; }
    RegistryParams& Params() { return params_; }
    EngineRegistry& Registry() { return registry_; }
    COsPwrMsgWindow& PowerWindow() { return powerWindow_; }
    const std::string& EngineFolder() const { return engineFolder_; }
    // Re-reads every registry parameter of the engine, one reading at a time.
    void ReloadSettings();

    // Engine start-up: Init, then a wait of up to the identity's polls for DriverReady. The
    // started flag is set either way; 1 when the driver was seen ready.
    int WaitForStartup();
    bool Started() const { return started_; }

    int OcrEngineLoad();
    int OcrEngineUnload();
    int IqaEngineLoad();
    int IqaEngineUnload();
    bool OcrEnginesLoaded() const { return ocrLoaded_ != 0; }
    bool FrontEndLoaded() const { return frontEnd_ != nullptr; }

    int SnmpServiceStartUp(SnmpIncomingCallback callback);
    int SnmpServiceShutDown();
    // 1 while SNMP reporting does not run, else the trap's result.
    int SnmpSendAppErrorTrap(uint32_t code, const char* text) override;
    int SnmpSendSwErrorTrap(uint32_t code, const char* text);
    // A failure of the device's image-quality engine: logged and sent as an application-error
    // trap with the API error.
    void ReportIqaError(int32_t value);
    // The engine version block: a line of dashes and the library's version text.
    void LogEngineVersion();
    // Installs the host's log callback in the engine log and the recognition libraries (null
    // removes it); a new one hears the engine version block. 1.
    int SetLogCallback(EventLogger::LogCallback callback);
    // The library's version text with the engine's label, as devfunc001 gives it.
    int GetApiRelease(char* buffer, unsigned char size) const;

protected:
    CEngineApp(const EngineIdentity& identity);
    ~CEngineApp() = default;
    CEngineApp(const CEngineApp&) = delete;
    CEngineApp& operator=(const CEngineApp&) = delete;

    // Opens what the engine reaches its scanners through; 1 when open.
    virtual int Init() = 0;
    // True once the USB driver's thread (or what stands for it) runs.
    virtual bool DriverReady() const = 0;

    // Opens the USB driver for the scanners of `identity`, with the engine's transfer time-out
    // and power-message window; 1 when open.
    int OpenUsbDriver(const UsbIdentity& identity);
    // Creates the one-instance mutex; 0, with its log line and software trap 1, when another
    // process holds it (the library then refuses to load).
    int TakeOneInstanceLock();
    void ReleaseOneInstanceLock();
    // A refused device start-up: the API error, its log line and software trap with the text
    // `format` filled with the API error; 0.
    int RefuseStartUp(uint32_t apiError, const char* format, uint32_t trap);
    // The checks of a shut-down's identifier: API error 10 (0 or above 32) or 11 (`occupied`
    // false), each with its log line and application-error trap; true when both pass.
    bool AdmitShutDown(uint32_t id, bool occupied);
    // Lists the attached scanners' serial numbers into the caller's `count` entries: a count
    // above 32 or a null list is API error 12; the lister's failure is 0.
    int ListDevices(char (*list)[11], uint32_t count, uint32_t* found, const DeviceLister& lister);
    // Clears the started flag; true when it was set.
    bool TakeStarted() { return started_.exchange(false); }

    CSnmp* snmp_ = nullptr;

private:
    EngineIdentity identity_;
    std::atomic<uint32_t> apiError_{0};
    int32_t ocrLoaded_ = 0;
    HMODULE* frontEnd_ = nullptr;
    int32_t iqaLoaded_ = 0;
    std::mutex settingsMutex_;
    EngineRegistry registry_;
    RegistryParams params_;
    COsPwrMsgWindow powerWindow_;
    HANDLE oneInstanceMutex_ = nullptr;
    std::atomic<bool> started_{false};
    std::string engineFolder_;
};
