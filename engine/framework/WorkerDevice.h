// What the worker threads of a device ask of it in common: the serial their log lines carry,
// its state, events for the bridge thread, exceptions, a document's end and the SNMP reporting
// object. Each thread's own interface extends it.
#pragma once

#include <cstdint>

class CSnmp;
struct FamilyTraits;

class IWorkerDevice {
public:
    // The device's family: its names, SNMP type, status word and timings.
    virtual const FamilyTraits& Traits() const = 0;
    virtual uint32_t LogSerial() const = 0;
    virtual uint32_t GetDeviceState() const = 0;
    // Puts an event for the bridge thread without waiting; false when it is not delivered.
    virtual bool PostBridgeEvent(int32_t code, uint32_t id, void* data) = 0;
    // An exception that stops the run; with a trap type other than -1, also its SNMP trap.
    virtual void ReportException(uint32_t code, uint32_t documentId, int32_t trapType, const char* text) = 0;
    virtual void SignalSoftwareOverload(uint32_t code, uint32_t unused, uint32_t documentId) = 0;
    // The pipeline gave up a document's images (a side not read, an images record missing):
    // the run ends without waiting for its documents.
    virtual void AbortImages() = 0;
    // True once the document has had its end: its completion, or an exception that named it.
    // Nothing more of it goes to the host.
    virtual bool DocumentEnded(uint32_t documentId) const = 0;
    // The SNMP reporting object; null when the engine reports nothing to an agent.
    virtual CSnmp* Snmp() const = 0;

protected:
    ~IWorkerDevice() = default;
};
