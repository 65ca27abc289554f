// What the bridge thread asks of its device besides the documents' bookkeeping, which it keeps
// itself (CDocumentBookkeeping): the printer around a document's events, the events that waited
// for room, the end of a document, the feeding machine's downstream mark, the SNMP traps and
// the exceptions.
#pragma once

#include "framework/WorkerDevice.h"

class SnmpDevice;

class IBridgeDevice : public virtual IWorkerDevice {
public:
    // The printer around a document's new-document event: its data request before, its
    // endorsement, area jobs and the check for data not given after; and after its
    // set-item-output event, the endorsement and the check again (at lower speeds). A family
    // whose item output waits for the new-document event looks at the document again after it.
    virtual void BeforeNewDocument() = 0;
    virtual void AfterNewDocument(uint32_t documentId) = 0;
    virtual void AfterSetItemOutput() = 0;

    // Moves events that waited for room into the bridge queue.
    virtual void FlushBridgeSpill() = 0;

    virtual void SetDownstreamComplete() = 0;
    virtual int KillDocument(uint32_t documentId) = 0;
    // A document's images event came without images.
    virtual void CountImageError() = 0;

    // The device as the SNMP reporting object knows it, named by the bridge's traps.
    virtual SnmpDevice& SnmpSubject() = 0;
    // The scanner was lost: the SNMP state becomes "starting" and its trap goes at once.
    virtual void SnmpReportStartingUp() = 0;
    virtual int SnmpSendDeviceStateChangeTrap(int check) = 0;

protected:
    ~IBridgeDevice() = default;
};
