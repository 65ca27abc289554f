// The framework's part of a started scanner's device object, which a family's device derives
// from: it owns the documents' bookkeeping, the recognition bindings, the buffer manager, the
// worker threads with their queues and the bridge queue's spill, the connection polling and the
// feeding machine, and answers what the threads, the feeding machine and the bookkeeping ask of
// them. The family answers only what needs its scanner: status, feed, side read, magnetic
// transfer, parameters, start-up steps, printer, traps.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "device/BridgeSpill.h"
#include "device/ConnectionDevice.h"
#include "device/ConnectionPolling.h"
#include "device/DeviceWorkers.h"
#include "device/DocumentBookkeeping.h"
#include "device/FeedingDevice.h"
#include "device/FeedingStateMachine.h"
#include "device/RecognitionBindings.h"
#include "framework/BridgeDevice.h"
#include "framework/CompressionDevice.h"
#include "framework/FamilyTraits.h"
#include "framework/PollingDevice.h"
#include "framework/SnmpRequestsDevice.h"
#include "framework/TransferDevice.h"
#include "pipeline/BufferManager.h"
#include "pipeline/PipelineThrottle.h"

class COsPwrMsgWindow;

class CDeviceCore : public IBridgeDevice,
                    public ICompressionDevice,
                    public ITransferDevice,
                    public IPollingDevice,
                    public ISnmpRequestsDevice,
                    public IFeedingDevice,
                    public IConnectionDevice,
                    protected DocumentBookkeepingDevice {
public:
    CDeviceCore(const CDeviceCore&) = delete;
    CDeviceCore& operator=(const CDeviceCore&) = delete;

    const FamilyTraits& Traits() const override { return traits_; }
    // The family's answers that the framework's faces and the bookkeeping's parts both ask.
    uint32_t LogSerial() const override = 0;
    void SignalSoftwareOverload(uint32_t code, uint32_t unused, uint32_t documentId) override = 0;
    int SetDeviceError(uint32_t code, int line) override = 0;
    int ReadSorterError(int line) override = 0;
    ProcessingSettings CurrentProcessing() const override = 0;
    uint32_t DeviceId() const { return deviceId_; }
    void SetDeviceId(uint32_t id) { deviceId_ = id; }

    // The parts the core owns.
    CDocumentBookkeeping& Bookkeeping() { return bookkeeping_; }
    CDocumentTable& Documents() { return bookkeeping_.Table(); }
    CDocumentImages& Images() { return bookkeeping_.Images(); }
    CDocumentPockets& Pockets() { return bookkeeping_.Pockets(); }
    CDocumentProgress& Progress() { return bookkeeping_.Progress(); }
    CDocumentCodelines& Codelines() { return bookkeeping_.Codelines(); }
    CImageQualityChecks& ImageQuality() { return bookkeeping_.ImageQuality(); }
    CRecognitionBindings& Recognition() { return recognition_; }
    // True when the recognition front end is ready for this device.
    bool IsOcrReady() const { return recognition_.IsOcrReady(); }
    // The device's recognition context (the compression thread's code-line reading).
    OcrContext* OcrRecognition() override { return recognition_.Ocr(); }
    const COutsideLibraries& OutsideLibraries() const override { return recognition_.Libraries(); }
    CBufferManager& BufferManager() override { return bufferManager_; }
    CDeviceWorkers& Workers() { return workers_; }
    CConnectionPolling& Connection() { return connection_; }
    CFeedingStateMachine& Feeding() { return feeding_; }

    // Puts an event for the bridge thread from any thread, in order, without waiting; false
    // when the bridge thread does not run or the document it names has ended (the event is not
    // delivered).
    bool PostBridgeEvent(int32_t code, uint32_t id, void* data) override;
    // The bridge event being delivered (code -1 when none).
    int32_t CurrentBridgeEvent(uint32_t* documentId) const override;
    // The bridge thread, having taken an event, moves events that waited for room into the queue.
    void FlushBridgeSpill() override { bridgeSpill_.Flush(); }
    CEventQueue& BridgeQueue() override { return workers_.BridgeQueue(); }
    CEventQueue& TransferQueue() override { return workers_.TransferQueue(); }
    CEventQueue& CompressionQueue() override { return workers_.CompressionQueue(); }
    CEventQueue& SnmpRequestQueue() { return workers_.SnmpRequestQueue(); }
    // True while a worker thread that did not stop in time still runs on this device.
    bool HasRunningThreads() const { return workers_.HasRunningThreads(); }
    int InitializeBufferManager();
    int GetBufferManagerInputLevel() override;

    // A step of a device's start-up that failed: the engine's API error, the text of the
    // software-error trap (its %d takes the API error) and the trap's code.
    struct StartFailure {
        uint32_t apiError;
        const char* message;
        uint32_t trap;
    };
    // Starts the bridge, SNMP requests, compression, polling (suspended) and transfer threads in
    // this order, then allocates the buffers; null when every step passed, else the step that
    // failed, the threads begun before it ended again.
    const StartFailure* BeginWorkers(HWND window, UINT message);
    // Ends the bridge, SNMP requests, compression and transfer threads in this order, once the
    // polling thread has ended; each that does not end is logged and sent as a software-error
    // trap. 1 when every one ended.
    int EndWorkersAfterPolling();

    // The polling thread: its steps, period, power slot and stop.
    int PollingUSB() override { return connection_.Step(); }
    // The feeding step that a polling step runs while the device is Feeding; 0 when it failed
    // talking to the scanner (the run is then given up).
    int FeedingUSB() override;
    void SetPollingPeriod(int ms) override;
    int PollingPeriod() const override;
    int PollingPowerSlot() const override;
    bool WaitForPollingStop(DWORD ms) override;
    bool IsPollingThread() const override;

    // The worker threads' load, which the feeding step reads.
    bool IsTransferBusy() const override;
    bool IsCompressionBusy() const override;
    bool IsBridgeBusy() const override;
    bool IsCompressionWaitingForDocument() const override;
    bool IsPipelineBehind(bool imageSide, std::string* why) override;
    // The fill levels of the image pool, the queues and the magnetic ring now, with the
    // framework's limits.
    PipelineLoad CurrentPipelineLoad(bool imageSide);

    // The documents' ends and the record list.
    bool DocumentEnded(uint32_t documentId) const override { return bookkeeping_.Ends().Ended(documentId); }
    bool EndDocument(uint32_t documentId) override { return bookkeeping_.Ends().End(documentId); }
    void ForgetEnd(uint32_t documentId) override;
    uint32_t LiveDocumentCount() override;
    int KillDocument(uint32_t documentId) override;
    // True when an announcement names a document that is not on its way in this run (it has
    // ended, or it was announced before the run fed anything): logged under `what` and dropped.
    bool IsBygoneDocument(uint32_t documentId, const char* what) override;
    void LockDocuments() override { bookkeeping_.Table().Lock(); }
    void UnlockDocuments() override { bookkeeping_.Table().Unlock(); }
    int IsUpStreamCompleted(uint32_t documentId) override {
        return bookkeeping_.Pockets().IsUpStreamCompleted(documentId);
    }
    int CheckDocCompleted(uint32_t documentId, int line) override {
        return bookkeeping_.Pockets().CheckDocCompleted(documentId, line);
    }

    // Exceptions for the host. One that stops the run: the feeding machine's stop, the device
    // error, the exception's bridge event, which ends the document it names (one that has ended
    // already is not named), and with a trap type other than -1 the SNMP device-error trap. A
    // sorter error pending or a printer movement reads the scanner's error word first.
    void ReportException(uint32_t code, uint32_t documentId, int32_t trapType, const char* text) override;
    // One that does not stop the run: the device error, the bridge event unless the exception
    // names a listed document that goes on (it is then held for it: the document ends with it
    // in place of its completion), and the trap as above.
    void SignalException(uint32_t code, uint32_t documentId, int32_t trapType, const char* text) override;
    // An exception of the run that names no document.
    void RaiseException(uint32_t code, int32_t trapType, const char* text) override;
    // The magnetic exception of the document, which ends it and stops the run.
    void ReportMagneticException(uint32_t documentId) override;
    // The device error now in force (the family keeps it with its status).
    virtual uint32_t GetDeviceError() const = 0;

    // A new record for a fed document, with the pipeline's switches of the run's type and the
    // family's part; 1.
    int CreateNewDoc(uint32_t documentId, uint32_t docType) override;
    // Frees every listed document; with `report`, each that has not had its end, and the one fed
    // and not announced (`unannounced`, 0 none), ends with an exception that names it: the one
    // held for it, else the device error that stopped the run (a software overload when none).
    void KillDocuments(bool report, uint32_t unannounced) override;

    // What the feeding machine keeps of the run for the threads and the host calls.
    void AbortImages() override { feeding_.imageAbort = true; }
    void CountImageError() override { ++feeding_.imageErrorCount; }
    void SetDownstreamComplete() override;
    int SetDocId(uint32_t documentId);

protected:
    // `threadFamily` starts each worker thread's name; `powerWindow` is the engine's
    // power-message window (null when it has none).
    CDeviceCore(const FamilyTraits& traits, const char* threadFamily, COsPwrMsgWindow* powerWindow);
    ~CDeviceCore() = default;

    // The serial of the log lines of the buffer manager, the spill and the worker threads.
    void SetCoreLogSerial(uint32_t serial);

    // The family's part of a new document's record; none unless the family keeps one.
    virtual std::unique_ptr<DocumentExtension> NewDocumentExtension(uint32_t /*documentId*/) { return nullptr; }

    // DocumentBookkeepingDevice: the feeding machine's part of a document's way.
    void SetImagesTransferred(uint32_t documentId) override { feeding_.imageTransferredId = documentId; }
    bool PocketDecisionRequired() const override { return feeding_.IsPocketDecisionRequired(); }
    void SetHostPocket(uint32_t documentId, uint8_t pocket) override;
    bool ImagesAborted() const override { return feeding_.imageAbort; }

    std::atomic<uint32_t> deviceId_{0};
    CRecognitionBindings recognition_;
    CDocumentBookkeeping bookkeeping_{recognition_, *this};
    CBufferManager bufferManager_;
    CDeviceWorkers workers_;
    CBridgeSpill bridgeSpill_{workers_.BridgeQueue()};
    CConnectionPolling connection_{*this};
    CFeedingStateMachine feeding_;

private:
    WorkerDeviceFaces Faces(COsPwrMsgWindow* powerWindow);
    // The exception's bridge event; it ends the document it names, one that has ended already
    // is not named.
    void PostException(uint32_t code, uint32_t documentId);
    // Holds the exception for a listed document that has not ended; false when there is none.
    bool HoldException(uint32_t code, uint32_t documentId);

    const FamilyTraits& traits_;
};
