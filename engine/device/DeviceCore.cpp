// The device core: the worker threads' faces, the bridge events of every thread, the polling
// thread's period and stop, the worker threads' load, the documents' ends and list, and the
// feeding machine's marks that the threads and the host calls set.
#include "device/DeviceCore.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <vector>

#include "common/EventLogger.h"
#include "device/ErrorCodes.h"
#include "pipeline/BridgeThread.h"
#include "pipeline/CompressionThread.h"
#include "pipeline/TransferThread.h"
#include "pipeline/USBPollingThread.h"
#include "platform/thread.h"

CDeviceCore::CDeviceCore(const FamilyTraits& traits, const char* threadFamily, COsPwrMsgWindow* powerWindow)
    : workers_(Faces(powerWindow), threadFamily, traits.engineName, deviceId_),
      feeding_(*this, bookkeeping_, traits),
      traits_(traits) {
    bookkeeping_.ImageQuality().SetPairWaitsForRear(traits.iqaPairWaitsForRear);
}

WorkerDeviceFaces CDeviceCore::Faces(COsPwrMsgWindow* powerWindow) {
    WorkerDeviceFaces faces;
    faces.bridge = this;
    faces.snmp = this;
    faces.compression = this;
    faces.polling = this;
    faces.transfer = this;
    faces.buffers = &bufferManager_;
    faces.documents = &bookkeeping_;
    faces.powerWindow = powerWindow;
    return faces;
}

void CDeviceCore::SetCoreLogSerial(uint32_t serial) {
    bufferManager_.SetLogSerial(serial);
    bridgeSpill_.SetLogSerial(serial);
    workers_.SetLogSerial(serial);
}

int CDeviceCore::InitializeBufferManager() {
    LOG_LINE(LogSerial(), LOG_CALL, "-InitializeBufferManager()");
    bufferManager_.SetLogSerial(LogSerial());
    bufferManager_.SetLayout(traits_.buffers.imageBuffers, traits_.buffers.printJobs);
    if (bufferManager_.AllocateBuffers(traits_.buffers.imageBufferBytes)) return 1;
    LOG_LINE(LogSerial(), LOG_ERROR, "-Buffer Not Allocated");
    return 0;
}

const CDeviceCore::StartFailure* CDeviceCore::BeginWorkers(HWND window, UINT message) {
    constexpr uint32_t kThreadTrap = 7;
    constexpr uint32_t kBuffersTrap = 8;
    using End = int (*)(CDeviceWorkers&);
    const End bridge = [](CDeviceWorkers& w) { return w.EndBridgeThread(); };
    const End snmp = [](CDeviceWorkers& w) { return w.EndSnmpRequestsThread(); };
    const End compression = [](CDeviceWorkers& w) { return w.EndCompressionThread(); };
    const End polling = [](CDeviceWorkers& w) { return w.EndPollingThread(0); };
    const End transfer = [](CDeviceWorkers& w) { return w.EndTransferThread(); };
    static const StartFailure kFailures[] = {
        {kApiErrorBridgeThread, "BeginBridgeThread failed : %d", kThreadTrap},
        {kApiErrorSnmpRequestThread, "BeginSnmpRequestsThread failed : %d", kThreadTrap},
        {kApiErrorCompressionThread, "BeginCompressionThread failed : %d", kThreadTrap},
        {kApiErrorPollingThread, "BeginPollingThread failed : %d", kThreadTrap},
        {kApiErrorTransferThread, "BeginTransferThread failed : %d", kThreadTrap},
        {kApiErrorBuffers, "InitializeBufferManager failed : %d", kBuffersTrap},
    };
    // Each step with what a failure of it ends, in that order.
    const struct {
        std::function<int()> begin;
        std::vector<End> unwind;
    } steps[] = {
        {[&] { return workers_.Begin(WorkerThread::Bridge, window, message); }, {}},
        {[&] { return workers_.Begin(WorkerThread::SnmpRequests, window, message); }, {bridge}},
        {[&] { return workers_.Begin(WorkerThread::Compression); }, {snmp, bridge}},
        {[&] { return workers_.Begin(WorkerThread::Polling); }, {snmp, bridge, compression}},
        {[&] { return workers_.Begin(WorkerThread::Transfer); }, {snmp, bridge, compression, polling}},
        {[&] { return InitializeBufferManager(); }, {snmp, bridge, compression, transfer, polling}},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        if (steps[i].begin()) continue;
        for (End end : steps[i].unwind) end(workers_);
        return &kFailures[i];
    }
    return nullptr;
}

int CDeviceCore::EndWorkersAfterPolling() {
    constexpr int32_t kShutdownTrap = 8;
    const struct {
        int (CDeviceWorkers::*end)();
        const char* failure;
    } kSteps[] = {
        {&CDeviceWorkers::EndBridgeThread, "EndBridgeThread failed"},
        {&CDeviceWorkers::EndSnmpRequestsThread, "EndSnmpRequestsThread failed"},
        {&CDeviceWorkers::EndCompressionThread, "EndCompressionThread failed"},
        {&CDeviceWorkers::EndTransferThread, "EndTransferThread failed"},
    };
    int result = 1;
    for (const auto& step : kSteps) {
        if ((workers_.*step.end)()) continue;
        LOG_LINE(LogSerial(), LOG_ERROR, "-%s", step.failure);
        SendSoftwareErrorTrap(kShutdownTrap, step.failure);
        result = 0;
    }
    return result;
}

int CDeviceCore::GetBufferManagerInputLevel() {
    const int level = bufferManager_.GetBusyBufferCount();
    LOG_LINE(LogSerial(), LOG_MESS, "-InputBufferLevel : %d", level);
    return level;
}

// The bridge thread's own events wait in its own list; the others go through the spill.
bool CDeviceCore::PostBridgeEvent(int32_t code, uint32_t id, void* data) {
    // Nothing of a document goes to the host after its end, the exception or completion that
    // is its end aside (CDocumentEnds has them by now).
    if (id && code != CBridgeThread::kException && code != CBridgeThread::kDocCompleted &&
        code != CBridgeThread::kCartridgeMaintenance && bookkeeping_.Ends().Ended(id)) {
        LOG_LINE(LogSerial(), LOG_MESS, "-Bridge event %d ID %u not delivered: the document has ended", code, id);
        return false;
    }
    CBridgeThread* bridge = workers_.Bridge();
    bool put = false;
    if (bridge && bridge->IsCurrentThread()) {
        put = !bridge->HasEnded();
        if (put) bridge->PutOwn(code, id, data);
    } else if (bridge) {
        put = bridge->PutUnlessEnded([&] { bridgeSpill_.Post(code, id, data); });
    }
    if (!put) LOG_LINE(LogSerial(), LOG_ERROR, "-Bridge event %d ID %u not delivered: bridge stopped", code, id);
    return put;
}

int32_t CDeviceCore::CurrentBridgeEvent(uint32_t* documentId) const {
    int32_t code = -1;
    uint32_t id = 0;
    if (workers_.Bridge()) workers_.Bridge()->GetCurrentEvent(&id, &code);
    if (documentId) *documentId = id;
    return code;
}

int CDeviceCore::FeedingUSB() {
    const int result = feeding_.Step();
    if (!result) feeding_.AbandonRun();
    return result;
}

void CDeviceCore::SetPollingPeriod(int ms) {
    if (workers_.Polling()) workers_.Polling()->SetPollingPeriod(ms);
}

int CDeviceCore::PollingPeriod() const { return workers_.Polling() ? workers_.Polling()->PollingPeriod() : 0; }

int CDeviceCore::PollingPowerSlot() const { return workers_.Polling() ? workers_.Polling()->PowerSlot() : -1; }

bool CDeviceCore::WaitForPollingStop(DWORD ms) { return workers_.Polling() && workers_.Polling()->WaitForStop(ms); }

bool CDeviceCore::IsPollingThread() const {
    return workers_.Polling() && workers_.Polling()->ThreadId() == GetCurrentThreadId();
}

bool CDeviceCore::IsTransferBusy() const { return workers_.Transfer() && workers_.Transfer()->IsProcessingEvent(); }

bool CDeviceCore::IsCompressionBusy() const {
    return workers_.Compression() && workers_.Compression()->IsProcessingEvent();
}

bool CDeviceCore::IsBridgeBusy() const { return workers_.Bridge() && workers_.Bridge()->IsProcessingEvent(); }

bool CDeviceCore::IsCompressionWaitingForDocument() const {
    const CCompressionThread* compression = workers_.Compression();
    return compression && (compression->IsWaitingForVirtualEndorsement() || compression->IsWaitingForMicr());
}

bool CDeviceCore::IsPipelineBehind(bool imageSide, std::string* why) {
    return PipelineIsBehind(CurrentPipelineLoad(imageSide), why);
}

PipelineLoad CDeviceCore::CurrentPipelineLoad(bool imageSide) {
    PipelineLoad load;
    load.imageSide = imageSide;
    load.cardTrueColour = CardTrueColour();
    load.busyImageBuffers = bufferManager_.GetBusyBufferCount();
    load.pollingPeriodMs = workers_.Polling() ? workers_.Polling()->PollingPeriod() : 0;
    load.compressionEvents = workers_.CompressionQueue().GetCount();
    load.transferEvents = workers_.TransferQueue().GetCount();
    load.bridgeEvents = workers_.BridgeQueue().GetCount();
    load.micrBlocks = bufferManager_.MICRBuffersCount();
    return load;
}

void CDeviceCore::ForgetEnd(uint32_t documentId) {
    bookkeeping_.Ends().Forget(documentId);
    if (CBridgeThread* bridge = workers_.Bridge()) bridge->ForgetEnd(documentId);
}

uint32_t CDeviceCore::LiveDocumentCount() {
    const std::vector<uint32_t> ids = bookkeeping_.Table().Ids();
    return static_cast<uint32_t>(
        std::count_if(ids.begin(), ids.end(), [&](uint32_t id) { return !bookkeeping_.Ends().Ended(id); }));
}

int CDeviceCore::KillDocument(uint32_t documentId) {
    CDocumentTable::Hold hold(bookkeeping_.Table());
    const DocumentRecord* record = hold.Find(documentId);
    const int removed = bookkeeping_.Table().Remove(documentId, LogSerial()) ? 1 : 0;
    LOG_LINE(LogSerial(), LOG_MESS, "-Kill ID %d (0x%08x,%d)", static_cast<int>(documentId),
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(record)), removed);
    return removed;
}

bool CDeviceCore::IsBygoneDocument(uint32_t documentId, const char* what) {
    if (bookkeeping_.Ends().Ended(documentId)) {
        LOG_LINE(LogSerial(), LOG_MESS, "-%s ID %u: the document has ended, dropped", what, documentId);
        return true;
    }
    if (!feeding_.RunHasFed() && !CDocumentTable::Hold(bookkeeping_.Table()).Find(documentId)) {
        // Announced before this run fed anything: a document of an earlier run, or of an engine
        // loaded before this one.
        bookkeeping_.Ends().End(documentId);
        LOG_LINE(LogSerial(), LOG_MESS, "-%s ID %u: not of this run, dropped", what, documentId);
        return true;
    }
    return false;
}

void CDeviceCore::SetDownstreamComplete() {
    LOG_LINE(LogSerial(), LOG_CALL, "-Feeding Downstream complete");
    feeding_.downstreamComplete = true;
}

int CDeviceCore::SetDocId(uint32_t documentId) {
    if (documentId == 0) return 0;
    feeding_.nextId = documentId;
    return 1;
}

void CDeviceCore::SetHostPocket(uint32_t documentId, uint8_t pocket) {
    feeding_.pocketId = documentId;
    feeding_.pocket = pocket;
    feeding_.pocketSet = true;
}

void CDeviceCore::ReportException(uint32_t code, uint32_t documentId, int32_t trapType, const char* text) {
    LOG_LINE(LogSerial(), LOG_EVENT, "-Start ReportException %u for ID %u", code, documentId);
    if (code == kDeviceErrorSorterErrorPending || code == kDeviceErrorPrinterMovement) ReadSorterError(__LINE__);
    feeding_.stopRequest = true;
    SetDeviceError(code, __LINE__);
    PostException(code, documentId);
    if (trapType != -1) SendDeviceErrorTrap(trapType, text ? text : "");
    LOG_LINE(LogSerial(), LOG_EVENT, "-End ReportException %u for ID %u", code, documentId);
}

void CDeviceCore::SignalException(uint32_t code, uint32_t documentId, int32_t trapType, const char* text) {
    LOG_LINE(LogSerial(), LOG_CALL, "-SignalException (%u, %u)", code, documentId);
    SetDeviceError(code, __LINE__);
    if (!HoldException(code, documentId)) PostException(code, documentId);
    if (trapType != -1) SendDeviceErrorTrap(trapType, text ? text : "");
}

void CDeviceCore::RaiseException(uint32_t code, int32_t trapType, const char* text) {
    ReportException(code, 0, trapType, text);
}

void CDeviceCore::ReportMagneticException(uint32_t documentId) {
    char text[48];
    std::snprintf(text, sizeof text, "MICR Exception ID %u", documentId);
    feeding_.micrExceptionId = documentId;
    feeding_.micrException = true;
    ReportException(kDeviceErrorMicr, documentId, 9, text);
    LOG_LINE(LogSerial(), LOG_ERROR, "-MICR Exception ID %u", documentId);
}

void CDeviceCore::PostException(uint32_t code, uint32_t documentId) {
    if (documentId && !bookkeeping_.Ends().End(documentId)) {
        LOG_LINE(LogSerial(), LOG_WARN, "-Exception %u: ID %u has ended already, the exception names none", code,
                 documentId);
        documentId = 0;
    }
    PostBridgeEvent(CBridgeThread::kException, documentId, reinterpret_cast<void*>(uintptr_t{code}));
}

bool CDeviceCore::HoldException(uint32_t code, uint32_t documentId) {
    if (!documentId || bookkeeping_.Ends().Ended(documentId)) return false;
    CDocumentTable::Hold hold(bookkeeping_.Table());
    DocumentRecord* r = hold.Find(documentId);
    if (!r) return false;
    if (!r->heldException) r->heldException = code;
    LOG_LINE(LogSerial(), LOG_MESS, "-Exception %u held for the end of ID %u", code, documentId);
    return true;
}

int CDeviceCore::CreateNewDoc(uint32_t documentId, uint32_t docType) {
    CDocumentTable::Hold hold(bookkeeping_.Table());
    LOG_LINE(LogSerial(), LOG_CALL, "-CreateNewDoc ID %u", documentId);
    auto record = std::make_unique<DocumentRecord>();
    const ProcessingSettings s = CurrentProcessing();
    record->id = documentId;
    record->docType = docType;
    record->micrRequested = s.micr;
    record->micrOcrRequested = s.micrOcr;
    record->frontImageForMicrOcr = s.frontImageForMicrOcr;
    for (uint32_t side = 0; side < 2; ++side) {
        record->imagesExpected[side] = s.imagesPerSide[side];
        record->imageExpected[side] = s.imagesPerSide[side] != 0;
    }
    record->snippetsExpected[0] = s.frontSnippets != 0;
    record->snippetsExpected[1] = s.rearSnippets != 0;
    record->family.Set(NewDocumentExtension(documentId));
    DocumentRecord* raw = record.get();
    bookkeeping_.Table().Add(std::move(record));
    LOG_LINE(LogSerial(), LOG_CALL, "-CreateNewDoc ID %u end (0x%08x)", documentId,
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(raw)));
    return 1;
}

void CDeviceCore::KillDocuments(bool report, uint32_t unannounced) {
    LOG_LINE(LogSerial(), LOG_MESS, "-KillDocuments");
    struct Unended {
        uint32_t id;
        uint32_t held;
    };
    std::vector<Unended> unended;
    for (;;) {
        CDocumentTable::Hold hold(bookkeeping_.Table());
        const DocumentRecord* record = hold.First();
        if (!record) break;
        const uint32_t id = record->id;
        LOG_LINE(LogSerial(), LOG_MESS, "-Kill ID %u", id);
        if (report && !bookkeeping_.Ends().Ended(id)) unended.push_back({id, record->heldException});
        bookkeeping_.Table().Remove(id, LogSerial());
    }
    if (report && unannounced && !bookkeeping_.Ends().Ended(unannounced)) {
        LOG_LINE(LogSerial(), LOG_MESS, "-Kill ID %u (fed, not announced)", unannounced);
        unended.push_back({unannounced, 0});
    }
    // A document that ends with its run is not lost without a word.
    const uint32_t error = GetDeviceError();
    const uint32_t code =
        error == kDeviceErrorNone || error == kDeviceErrorFeederEmpty ? kDeviceErrorSoftwareOverload : error;
    for (const Unended& u : unended) PostException(u.held ? u.held : code, u.id);
}
