// What the feeding state machine asks of its device: the scanner's status and error words,
// the feed and acquisition commands, the run's parameters and settings, the document list,
// the worker threads' queues and buffers, and the exceptions and traps of a run.
#pragma once

#include <cstdint>
#include <string>

#include "common/DeviceParameters.h"
#include "device/AcquisitionSetting.h"
#include "device/DocTypeParameters.h"
#include "framework/PipelineDevice.h"

namespace print {
class IFeedingPrinter;
class IPrintHeadCare;
}  // namespace print
class CEventQueue;
class SnmpDevice;
struct DocumentRecord;
struct RegistryParams;

class IFeedingDevice : public virtual IPipelineDevice {
public:
    // The scanner's status and sorter error words, read and as last read.
    virtual int ReadSorterStatus(int line, uint32_t* word = nullptr) = 0;
    virtual int ReadSorterError(int line) = 0;
    virtual uint32_t StatusWord() const = 0;
    virtual uint32_t SorterErrorWord() const = 0;
    // Status reads made since the connection.
    virtual uint32_t StatusReads() const = 0;
    virtual void TraceSorterStatus() = 0;
    virtual int TraceFwLogInfo() = 0;

    // Commands of a run.
    virtual int FeedDocument(uint8_t feeder, const ProcessingSettings* type, uint32_t id, uint8_t pocket, uint32_t word,
                             uint8_t byte) = 0;
    virtual int SendDeviceFlags(const void* context, uint32_t flagA, uint32_t flagB, uint32_t flagC) = 0;
    virtual int SendDeviceFeatures() = 0;
    virtual int SendHWAcquisitionParameters(uint32_t frontMode, uint32_t rearMode, uint32_t frontDpi,
                                            uint32_t rearDpi) = 0;
    virtual int SendPostAcquisitionCommand(uint32_t code, uint8_t value1, uint8_t value2, uint32_t value) = 0;
    // The automatic offset calibration when it is due, as a run ends.
    virtual int CheckAutoCalibration() = 0;
    virtual int FirmwareSwitchAlign(uint32_t argument) = 0;
    virtual int GetEventData(uint32_t kind, uint32_t* first, uint32_t* second) = 0;
    virtual int StoreDocumentLength(uint32_t* documentId, uint32_t* length) = 0;
    // The magnetic signal of the document the scanner announces, read and recognised.
    virtual int MICRTransfer() = 0;

    // The device and its run's settings.
    virtual int SetDeviceState(uint32_t state, int line, int notify) = 0;
    virtual const RegistryParams* RegistrySettings() const = 0;
    virtual bool IsPollingThread() const = 0;
    virtual void SetPollingPeriod(int ms) = 0;
    virtual int PollingPeriod() const = 0;
    virtual uint32_t MaxPacketSize() const = 0;
    // 0 one-shot transfer, 1 packets of one side, 2 packets of both sides.
    virtual uint32_t GetTransferMode() const = 0;
    virtual bool CardTrueColour() const = 0;
    virtual bool LongDocumentMode() const = 0;
    // The hand-drop delay in 10 ms units.
    virtual uint32_t HandDropDelay() const = 0;
    virtual uint32_t SpeedLimit() const = 0;
    virtual uint32_t MaxPocket() const = 0;
    // Acquisition setting 0 for cheques, 1 for cards.
    virtual AcquisitionSetting AcquisitionSettingOf(uint32_t index) const = 0;
    virtual _DeviceParameters CurrentParameters() const = 0;
    virtual ProcessingSettings CurrentProcessing() const = 0;
    virtual uint32_t CurrentProcessingFlags() const = 0;
    virtual ProcessingSettings DocTypeProcessing(uint32_t docType) const = 0;
    virtual void SetDocTypesProcessing() = 0;
    virtual int SelectDocTypeParameters(uint32_t docType) = 0;

    virtual int CreateNewDoc(uint32_t documentId, uint32_t docType) = 0;
    virtual void SetDownstreamComplete() = 0;
    virtual void HandleInPocket(int checkFeeding) = 0;
    // Frees every listed document; with `report`, each that has not had its end, and the one
    // fed and not announced (`unannounced`, 0 none), ends with an exception naming it.
    virtual void KillDocuments(bool report, uint32_t unannounced) = 0;
    // The listed documents that have not had their end.
    virtual uint32_t LiveDocumentCount() = 0;
    // The image buffers handed out and not given back, logged.
    virtual int GetBufferManagerInputLevel() = 0;
    // True when an announcement of the scanner names a document that is not on its way in this
    // run (it has ended, or it was announced before the run fed anything): logged and dropped.
    virtual bool IsBygoneDocument(uint32_t documentId, const char* what) = 0;
    // The identifier is given to the document about to be fed: the end remembered of an earlier
    // document of that identifier (the host numbered them afresh, an engine loaded again) goes.
    virtual void ForgetEnd(uint32_t documentId) = 0;
    // The motor history of a document, when the settings ask for it.
    virtual void SaveMotorHistory(uint32_t documentId) = 0;

    // The worker threads.
    virtual CEventQueue& TransferQueue() = 0;
    virtual CEventQueue& CompressionQueue() = 0;
    virtual CEventQueue& BridgeQueue() = 0;
    virtual bool IsTransferBusy() const = 0;
    virtual bool IsCompressionBusy() const = 0;
    virtual bool IsBridgeBusy() const = 0;
    // True while the compression thread waits for a document's virtual endorsement or for its
    // magnetic result.
    virtual bool IsCompressionWaitingForDocument() const = 0;
    // True when the next document must be held back; `why` gets the log line.
    virtual bool IsPipelineBehind(bool imageSide, std::string* why) = 0;

    virtual uint32_t FirmwareVersion() const = 0;
    // The ink-jet printer and its head.
    virtual print::IFeedingPrinter& Printer() = 0;
    virtual print::IPrintHeadCare& HeadService() = 0;

    // Exceptions, pockets and traps.
    virtual void RaiseException(uint32_t code, int32_t trapType, const char* text) = 0;
    virtual void ReportFullPocket() = 0;
    virtual void ResetFeederLimitCount() = 0;
    virtual void SendJamTraps(uint32_t documentId, uint32_t paperError, uint32_t sensor) = 0;
    virtual SnmpDevice& SnmpSubject() = 0;

protected:
    ~IFeedingDevice() = default;
};
