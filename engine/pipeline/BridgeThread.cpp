// The bridge thread's loop: each event of the device becomes the host's one window message,
// sent (the bridge waits for the host) or posted, with the document bookkeeping around it.
#include "pipeline/BridgeThread.h"

#include <cstdio>
#include <cstring>

#include "common/EventLogger.h"
#include "framework/FamilyTraits.h"
#include "device/DocumentRecord.h"
#include "device/DocumentTable.h"
#include "device/ErrorCodes.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "pipeline/EngineMemory.h"
#include "platform/window_messages.h"
#include "snmp/Snmp.h"

namespace {

// The values of the host's connection events.
constexpr LPARAM kConnectedValue = 11;
constexpr LPARAM kDisconnectedValue = 22;

}  // namespace

int CBridgeThread::InitInstance() {
    LOG_LINE(device_->LogSerial(), LOG_EVENT, "Bridge Thread InitInstance completed");
    return 1;
}

int CBridgeThread::ExitInstance() {
    LOG_LINE(device_->LogSerial(), LOG_EVENT, "Bridge Thread ExitInstance completed");
    return 0;
}

int CBridgeThread::Run() {
    Loop();
    {
        // From here on the device puts no more events: what the ring and the spill hold is all
        // there is.
        std::lock_guard<std::mutex> lock(endMutex_);
        ended_ = true;
    }
    DrainAfterStop();
    EndUnendedDocuments();
    return Finish();
}

void CBridgeThread::EndUnendedDocuments() {
    CDocumentTable& table = documents_->Table();
    for (const uint32_t id : table.Ids()) {
        if (delivered_.Ended(id)) continue;
        uint32_t held = 0;
        bool completed = false;
        {
            CDocumentTable::Hold hold(table);
            const DocumentRecord* r = hold.Find(id);
            if (!r) continue;
            held = r->heldException;
            completed = r->messageComplete[kHostDocCompleted];
        }
        documents_->Ends().End(id);
        delivered_.End(id);
        // A completion that came too late for the queue is still the document's end.
        if (completed && !held) {
            const BOOL sent = Post(kHostDocCompleted, static_cast<LPARAM>(id));
            LOG_LINE(device_->LogSerial(), LOG_MESS, "MSG of DOC COMPLETED(%u) Ret %d, after the bridge stopped", id,
                     sent);
            continue;
        }
        const uint32_t code = held ? held : kDeviceErrorSoftwareOverload;
        LOG_LINE(device_->LogSerial(), LOG_WARN, "BRIDGE ID %u ends with exception %u: the bridge has stopped", id,
                 code);
        PostException(id, code);
    }
}

void CBridgeThread::DrainAfterStop() {
    const platform::Signal never;
    for (;;) {
        QueuedEvent event;
        {
            std::lock_guard<std::mutex> lock(ownMutex_);
            if (!own_.empty()) {
                event = own_.front();
                own_.pop_front();
            }
        }
        if (event.code == 0) {
            // Events that waited for room come after those queued.
            device_->FlushBridgeSpill();
            if (queue_->GetCount() == 0) return;
            event = queue_->Get(never);
        }
        const BridgeRoute* route = RouteOf(event.code);
        if (route && route->delivery == BridgeDelivery::Post) {
            Deliver(event);
        } else {
            LOG_LINE(device_->LogSerial(), LOG_WARN, "BRIDGE EVENT %d ID %u released: the bridge has stopped",
                     event.code, event.id);
            Release(event);
        }
    }
}

bool CBridgeThread::IsCurrentThread() const { return ThreadId() == GetCurrentThreadId(); }

void CBridgeThread::PutOwn(int32_t code, uint32_t id, void* data) {
    std::lock_guard<std::mutex> lock(ownMutex_);
    own_.push_back({code, id, data});
}

int CBridgeThread::GetCurrentEvent(uint32_t* id, int32_t* code) const {
    const int32_t current = currentCode_;
    if (id) *id = currentId_;
    if (code) *code = current;
    return current;
}

void CBridgeThread::LogEvent(const QueuedEvent& event) {
    LOG_LINE(device_->LogSerial(), LOG_EVENT, "BRIDGE EVENT %d, ID 0x%08x, Data 0x%08x", event.code, event.id,
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(event.data)));
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
LRESULT CBridgeThread::Tell(const BridgeRoute& route, LPARAM value, const char* format, uint32_t id) {
    double delay = 0;
    const LRESULT result = Notify(route, value, &delay);
    LOG_LINE(device_->LogSerial(), LOG_MESS, format, id, static_cast<int>(result), delay);
    return result;
}
#pragma GCC diagnostic pop

const BridgeRoute* CBridgeThread::RouteOf(int32_t code) const {
    const std::span<const BridgeRoute> routes = device_->Traits().bridgeRoutes;
    return FindBridgeRoute(routes.empty() ? std::span<const BridgeRoute>(kEveryBridgeRoute) : routes, code);
}

LRESULT CBridgeThread::Notify(const BridgeRoute& route, LPARAM value, double* delayMs) {
    const uint64_t start = platform::GetClock().NowMs();
    const NotifyTarget target = Target();
    LRESULT result = 0;
    if (route.delivery == BridgeDelivery::Send)
        result = SendMessage(target.window, target.message, route.hostEvent, value);
    else if (route.delivery == BridgeDelivery::Post)
        result = PostMessage(target.window, target.message, route.hostEvent, value);
    if (delayMs) *delayMs = static_cast<double>(platform::GetClock().NowMs() - start);
    return result;
}

BOOL CBridgeThread::Post(WPARAM code, LPARAM value) {
    const NotifyTarget target = Target();
    return PostMessage(target.window, target.message, code, value);
}

void CBridgeThread::HandleEvent(const QueuedEvent& event) {
    // The event taken freed room for one that waited.
    device_->FlushBridgeSpill();
    Deliver(event);
    for (;;) {
        QueuedEvent own;
        {
            std::lock_guard<std::mutex> lock(ownMutex_);
            if (own_.empty()) break;
            own = own_.front();
            own_.pop_front();
        }
        LogEvent(own);
        Deliver(own);
    }
}

void CBridgeThread::ImageError(uint32_t id, bool decision) {
    device_->CountImageError();
    device_->AbortImages();
    char text[80];
    std::snprintf(text, sizeof text,
                  decision ? "Event Compression for Decision Error (DocID=%u)"
                           : "Event Bridge Compression Complete Error (DocID=%u)",
                  id);
    device_->ReportException(kDeviceErrorCompression, id, 10, text);
}

void CBridgeThread::ReportCodeline(uint32_t id) {
    IBridgeDevice& d = *device_;
    CSnmp* snmp = d.Snmp();
    if (!snmp) return;
    SnmpDevice& subject = d.SnmpSubject();
    snmp->SnmpSendMicrReadingTrap(&subject, d.Traits().snmpType, id, subject.SnmpMagneticFont(), &snmpError_);
    char line[kCodelineAreaBytes] = {};
    if (!documents_->Codelines().ReturnMICRCodeline(id, line, sizeof line)) {
        LOG_LINE(d.LogSerial(), LOG_ERROR, "Error while retrieving Codeline Length");
        return;
    }
    snmp->SnmpSendMicrRejectTrap(&subject, d.Traits().snmpType, id, 0,
                                 static_cast<uint32_t>(strnlen(line, sizeof line)), &snmpError_);
}

LPARAM ExceptionEventValue(uint32_t documentId, uint32_t code) {
    const uint32_t named = documentId <= 0xFFFF ? documentId : 0;
    return static_cast<LPARAM>((named << 16) | (code & 0xFFFF));
}

void CBridgeThread::PostException(uint32_t id, uint32_t code) {
    if (id > 0xFFFF)
        LOG_LINE(
            device_->LogSerial(), LOG_WARN,
            "BRIDGE EXCEPTION %u ID %u: the identifier is wider than the event's 16 bits, the exception names none",
            code, id);
    const LPARAM value = ExceptionEventValue(id, code);
    const BOOL sent = Post(kHostException, value);
    device_->SnmpSendDeviceStateChangeTrap(1);
    LOG_LINE(device_->LogSerial(), LOG_MESS, "MSG of EXCEPTION (0x%08x) Ret %d", static_cast<unsigned>(value), sent);
}

int CBridgeThread::SendDocInPocketMessage(uint32_t id) {
    if (const BridgeRoute* route = RouteOf(kDocInPocket))
        Tell(*route, static_cast<LPARAM>(id), "MSG of DOC IN POCKET(%u) Ret %d, Dly %.3f ms", id);
    return documents_->Pockets().CheckDocCompleted(id, __LINE__);
}

bool CBridgeThread::PassesEnd(QueuedEvent& event) {
    // Their identifier is no document's.
    if (event.code == kCartridgeMaintenance || event.code == kPrintQuality) return true;
    if (!delivered_.Ended(event.id)) return true;
    const uint32_t tag = device_->LogSerial();
    if (event.code == kException) {
        LOG_LINE(tag, LOG_WARN, "BRIDGE EVENT %d ID %u: the document has ended, the exception names none", event.code,
                 event.id);
        event.id = 0;
        return true;
    }
    LOG_LINE(tag, LOG_WARN, "BRIDGE EVENT %d ID %u dropped: the document has ended", event.code, event.id);
    Release(event);
    return false;
}

void CBridgeThread::Release(const QueuedEvent& event) {
    switch (event.code) {
        case kImages:
        case kImageForDecision:
            // The record holds the document's buffers: they are no longer the document's.
            documents_->Images().NullifyImagePointers(event.id);
            FreeImagesRecord(static_cast<_ImagesStruct*>(event.data), kImageSlots);
            break;
        case kFrontSnippets:
        case kRearSnippets: FreeImagesRecord(static_cast<_ImagesStruct*>(event.data), kSnippetSlots); break;
        default: break;
    }
}

void CBridgeThread::Deliver(const QueuedEvent& queued) {
    QueuedEvent event = queued;
    const BridgeRoute* found = RouteOf(event.code);
    if (!found) {
        LOG_LINE(device_->LogSerial(), LOG_WARN, "BRIDGE EVENT %d ID %u ignored: the engine has no such event",
                 event.code, event.id);
        Release(event);
        return;
    }
    const BridgeRoute& route = *found;
    if (event.id && !PassesEnd(event)) return;
    currentCode_ = event.code;
    currentId_ = event.id;
    const uint32_t tag = device_->LogSerial();
    const uint32_t id = event.id;
    IBridgeDevice& d = *device_;
    switch (event.code) {
        case kConnected: {
            const LRESULT sent = Notify(route, kConnectedValue);
            LOG_LINE(tag, LOG_MESS, "MSG of SORTER CONNECTED(%u) Ret %d", static_cast<unsigned>(kConnectedValue),
                     static_cast<int>(sent));
            break;
        }
        case kDisconnected: {
            d.SnmpReportStartingUp();
            const LRESULT sent = Notify(route, kDisconnectedValue);
            // The device's disconnection waits for this.
            disconnectDelivered_.Set();
            LOG_LINE(tag, LOG_MESS, "MSG of SORTER DISCONNECTED(%u) Ret %d", static_cast<unsigned>(kDisconnectedValue),
                     static_cast<int>(sent));
            break;
        }
        case kNewDocument:
            d.BeforeNewDocument();
            Tell(route, static_cast<LPARAM>(id), "MSG of NEW DOCUMENT(%u) Ret %d, Dly %.3f ms", id);
            documents_->Progress().SetMessage(id, kHostNewDocument);
            d.AfterNewDocument(id);
            if (d.Snmp()) d.Snmp()->SnmpSendNewDocTrap(&d.SnmpSubject(), d.Traits().snmpType, id, &snmpError_);
            break;
        case kMicrAvailable:
            documents_->Progress().SetMessage(id, kHostMicrAvailable);
            documents_->Pockets().IsUpStreamCompleted(id);
            ReportCodeline(id);
            Tell(route, static_cast<LPARAM>(id), "MSG of MICR AVAILABLE(%u) Ret %d, Dly %.3f ms", id);
            break;
        case kImages:
        case kImageForDecision: {
            auto* images = static_cast<_ImagesStruct*>(event.data);
            const bool decision = event.code == kImageForDecision;
            if (!images) {
                ImageError(id, decision);
                break;
            }
            uint32_t upstream = 0;
            if (!decision) documents_->Pockets().GetUpStreamCompletedStatus(id, &upstream);
            // The analysis's verdicts stay in the document's record; they never hold the delivery.
            int32_t analysed = 0;
            documents_->ImageQuality().IQAProcessing(id, &analysed);
            Tell(route, reinterpret_cast<LPARAM>(images),
                 decision ? "MSG of COMPRESSED FOR DECISION (%u) Ret %d, Dly %.3f ms"
                          : "MSG of IMAGES(%u) Ret %d, Dly %.3f ms",
                 id);
            documents_->Progress().SetMessage(id, decision ? kHostImageForDecision : kHostImages);
            if (!decision) {
                documents_->Progress().SetCompImageComplete(id, 1);
                documents_->Progress().SetCompImageComplete(id, 0);
            }
            documents_->Pockets().IsUpStreamCompleted(id);
            if (!decision) {
                documents_->Pockets().CheckDocCompleted(id, __LINE__);
                documents_->Images().NullifyImagePointers(id);
            }
            break;
        }
        case kFrontSnippets:
        case kRearSnippets: {
            const bool front = event.code == kFrontSnippets;
            Tell(route, reinterpret_cast<LPARAM>(event.data),
                 front ? "MSG of FRONT SNIPPET(%u) Ret %d, Dly %.3f ms" : "MSG of REAR SNIPPET(%u) Ret %d, Dly %.3f ms",
                 id);
            documents_->Progress().SetMessage(id, kHostSnippets);
            documents_->Progress().CompleteSnippets(id, front ? 1 : 0);
            break;
        }
        case kSetItemOutput: {
            Tell(route, static_cast<LPARAM>(id), "MSG of SET ITEM OUTPUT(%u) Ret %d, Dly %.3f ms", id);
            documents_->Progress().SetMessage(id, kHostSetItemOutput);
            d.AfterSetItemOutput();
            documents_->Pockets().CheckPocketSetting(id);
            documents_->Progress().SetMessageComplete(id, kHostSetItemOutput);
            int inPocket = 0;
            if (documents_->Progress().GetMessageComplete(id, kHostDocInPocket, &inPocket) && inPocket) {
                LOG_LINE(tag, LOG_MESS, "Document Inside Pocket from SetItemOutput ID %d", static_cast<int>(id));
                if (!SendDocInPocketMessage(id)) documents_->Pockets().CheckDocCompleted(id, __LINE__);
            } else {
                documents_->Pockets().CheckDocCompleted(id, __LINE__);
            }
            break;
        }
        case kDocInPocket: {
            int itemOutput = 0;
            if (!documents_->Progress().GetMessageComplete(id, kHostSetItemOutput, &itemOutput)) {
                LOG_LINE(tag, LOG_ERROR, "OVERLOAD DOCUMENT_INSIDE_POCKET ID %d", static_cast<int>(id));
                d.SignalSoftwareOverload(kDeviceErrorSoftwareOverload, 14, 0);
                break;
            }
            documents_->Progress().SetMessageComplete(id, kHostDocInPocket);
            if (itemOutput) SendDocInPocketMessage(id);
            else LOG_LINE(tag, LOG_MESS, "Document Inside Pocket delayed ID %d", static_cast<int>(id));
            break;
        }
        case kException:
            PostException(id, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(event.data)));
            delivered_.End(id);
            break;
        case kDocCompleted: {
            // A document that an exception named on its way ends with that exception.
            const uint32_t held = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(event.data));
            delivered_.End(id);
            if (held) {
                PostException(id, held);
                d.KillDocument(id);
                break;
            }
            double delay = 0;
            const LRESULT sent = Notify(route, static_cast<LPARAM>(id), &delay);
            d.KillDocument(id);
            if (d.Snmp()) d.Snmp()->SnmpSendDocCompletedTrap(&d.SnmpSubject(), d.Traits().snmpType, id, &snmpError_);
            LOG_LINE(tag, LOG_MESS, "MSG of DOC COMPLETED(%u) Ret %d, Dly %.3f ms", id, static_cast<int>(sent), delay);
            break;
        }
        case kMicroPerforation:
            Tell(route, static_cast<LPARAM>(id), "MSG of UPERF STRING AVAILABLE(%u) Ret %d, Dly %.3f ms", id);
            break;
        case kPrintQuality: {
            double delay = 0;
            const LRESULT sent = Notify(route, static_cast<LPARAM>(id), &delay);
            LOG_LINE(tag, LOG_MESS, "MSG of PRINTER ANALYSIS AVAILABLE(%u) Ret %d, Dly %.3f ms", id,
                     static_cast<int>(sent), delay);
            break;
        }
        case kCartridgeMaintenance: {
            const auto type = static_cast<LPARAM>(reinterpret_cast<uintptr_t>(event.data));
            const LRESULT sent = Notify(route, type);
            LOG_LINE(tag, LOG_MESS, "MSG of CARTRIDGE MAINTENANCE REQUEST(%u) Ret %d", static_cast<unsigned>(type),
                     static_cast<int>(sent));
            break;
        }
        case kDownstreamOptions:
            documents_->Progress().SetMessage(id, kHostDownstreamOptions);
            // A family whose host does not hear the event only logs it.
            Tell(route, static_cast<LPARAM>(id), "MSG of SET DOWNSTREAM OPTIONS(%u) Ret %d, Dly %.3f ms", id);
            d.SetDownstreamComplete();
            documents_->Pockets().IsUpStreamCompleted(id);
            break;
        case kStandByEntered:
        case kStandByLeft: {
            const LPARAM entered = event.code == kStandByEntered ? 1 : 0;
            const LRESULT sent = Notify(route, entered);
            LOG_LINE(tag, LOG_MESS, "MSG of STAND-BY(%d) Ret %d", static_cast<int>(entered), static_cast<int>(sent));
            break;
        }
        default: break;
    }
    currentCode_ = -1;
    currentId_ = 0;
}
