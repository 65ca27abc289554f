// What the SNMP reporting reads and keeps of one device: the device object implements this
// interface, and the reporting object knows the device only through it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// The 71 trap counters of a device with their bookkeeping. They live in the device object;
// the reporting object changes and reads them only under its counters mutex.
struct SnmpTrapCounters {
    static constexpr uint32_t kCount = 71;
    std::array<uint32_t, kCount> value{};
    bool changed = false;          // set by every increment since the last complete summary
    uint64_t lastSummaryTick = 0;  // the device's creation, then each complete summary
};

// Counter indices that have names; 8 to 67 are the image-quality runs and failures.
enum SnmpCounter : uint32_t {
    kCounterDocumentsRead = 0,
    kCounterMicrRead = 1,
    kCounterMicrRejects = 2,
    kCounterJams = 3,
    kCounterDocumentsCompleted = 4,
    kCounterImageErrors = 5,
    kCounterDoubleFeeds = 6,
    kCounterFeedErrors = 7,
    kCounterIqaFrontRuns = 8,
    kCounterIqaFrontFailures = 23,
    kCounterIqaRearRuns = 38,
    kCounterIqaRearFailures = 53,
    kCounterOcrRead = 68,
    kCounterOcrWithRejects = 69,
    kCounterOcrRejected = 70,
};

// SNMP device states: 0 shut down, 1 ready, 2 feeding, 3 starting up, 4 exception.
struct SnmpDeviceStates {
    int32_t current = 0;
    int32_t previous = 0;
};

// What the device report and the option records describe, read from the device at once.
struct SnmpDeviceFacts {
    static constexpr uint32_t kFeatures = 62;
    std::string optionSetId;      // identification text of the device's option set
    std::string optionSetSerial;  // its serial text
    std::string modelText;
    uint8_t firmwareVersion[2] = {};
    std::array<uint32_t, kFeatures> feature{};  // the device's answers by feature number
    bool magneticReading = false;
    bool printing = false;
    bool printHeadOption = false;
    bool imageRecognition = false;
    bool qrCodes = false;
    bool optionD = false, optionE = false, optionF = false;
    bool capabilityA = false, capabilityB = false, capabilityC = false;
    uint32_t frontSensorType = 0;
    uint32_t rearSensorType = 0;
    uint32_t illuminationFlags = 0;  // the Lorix scanners' lights
    uint32_t maintenanceCartridgeState = 0;
    uint32_t inkCartridgeId = 0;  // 22 bits, as last read
    bool recognitionStarted = false;
    // The recognition components beside the engine.
    int32_t barcodeOcrVersion = -1;  // the barcode OCR kit's version; -1: not loaded
    bool barcodeLibraryLoaded = false;
    std::string barcodeLibraryVersion;  // empty: its version cannot be read
    bool recognitionFrontEndLoaded = false;
    std::string recognitionFrontEndVersion;
};

class SnmpDevice {
public:
    // The name the family's USB driver version text starts with (its traits row).
    virtual const char* UsbDriverName() const = 0;
    // The serial number as a number: the instance id of the device's records.
    virtual uint32_t SnmpSerialNumber() const = 0;
    virtual SnmpDeviceStates SnmpStates() const = 0;
    // Set once the device report's keep-alive trap was handed over.
    virtual bool IsSnmpAnnounced() const = 0;
    virtual void SetSnmpAnnounced(bool announced) = 0;
    virtual SnmpTrapCounters& SnmpCounters() = 0;
    // The magnetic font of the current device parameters.
    virtual int32_t SnmpMagneticFont() const = 0;
    // A listed document's magnetic code line and the reject symbol of the current parameters;
    // false when the document is not listed.
    virtual bool SnmpCodeline(uint32_t documentId, std::string* line, char* rejectSymbol) = 0;
    // The 15 values of the historical data set, read from the scanner; false when it failed.
    virtual bool SnmpReadHistoricalSet(std::array<uint32_t, 15>& set) = 0;
    virtual SnmpDeviceFacts SnmpFacts() = 0;

protected:
    ~SnmpDevice() = default;
};
