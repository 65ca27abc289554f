// What the Halvo feeding step asks of its device: the framework's face of a feeding device,
// the feeding machine whose states and shared words the step runs over, the documents, the
// Halvo commands and readings, and the settings of the run.
#pragma once

#include <cstdint>

#include "halvo/device/HalvoReadings.h"
#include "halvo/documents/HalvoDocProcessing.h"
#include "halvo/documents/ScannerFranking.h"
#include "pipeline/PipelineThrottle.h"

class CDocumentBookkeeping;
class CFeedingStateMachine;
class CHalvoCommands;
class IFeedingDevice;

namespace halvo {

class CHalvoDiagnostics;

// The settings of the device a feeding step reads.
struct HalvoRunSettings {
    uint32_t pockets = 2;
    bool printerEnabled = false;
    bool perDocumentPrinting = false;
    bool virtualEndorsement = false;
    bool micrOcr = false;              // magnetic-plus-optical reading asked for
    uint32_t feedingDelaySeconds = 0;  // FeedingDelay
    bool saveEncoderHistory = false;   // SaveEncoderHistory
    uint32_t handDropTicks = 0;        // the stored hand-drop delay in 25 ms units
    uint32_t snmpType = 0;             // the family's SNMP engine type
    ScannerFranking franking;          // the scanner's franking geometry
};

class HalvoFeedingDevice {
public:
    virtual IFeedingDevice& Core() = 0;
    virtual CFeedingStateMachine& Feeding() = 0;
    virtual CDocumentBookkeeping& Bookkeeping() = 0;
    virtual CHalvoCommands& Commands() = 0;
    // The jam details, read from the scanner (as they were when the read failed).
    virtual CHalvoReadings::JamDetails ReadJam() = 0;
    // The length in millimetres of the document in the track; 0 when the read failed.
    virtual int ReadLength(uint32_t documentId, uint32_t* length) = 0;
    virtual CHalvoDiagnostics& Diagnostics() = 0;
    virtual HalvoRunSettings RunSettings() const = 0;
    // The fill levels of the device's pipeline now.
    virtual PipelineLoad CurrentPipelineLoad(bool imageSide) = 0;
    // The run's document processing, derived from the parameters in force, put in force for
    // the documents fed from now on.
    virtual DocProcessing BeginDocProcessing() = 0;
    // The parameters of the type of the document just found made current: true when the device
    // keeps parameters per type, so that the run's processing is derived again.
    virtual bool SelectDocumentType(uint32_t docType) = 0;
    // Request 96 with the operations flags of `processing` (none: nothing of a record) and the
    // caller's three flags; 0 when it failed.
    virtual int SendRunOperationsFlags(const DocProcessing* processing, uint32_t first, uint32_t second,
                                       uint32_t third) = 0;
    virtual void SignalException(uint32_t code, uint32_t documentId, int32_t trapType, const char* text) = 0;

protected:
    ~HalvoFeedingDevice() = default;
};

}  // namespace halvo
