// The Halvo device as SNMP reporting knows it: its serial number, its SNMP state with the one
// before it, the trap counters, a document's code line, the historical data set read from the
// scanner and what the report describes it by.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "snmp/SnmpDevice.h"

class CDocumentTable;
class IFeedingDevice;
class IWorkerDevice;

namespace halvo {

class CHalvoDiagnostics;

class CHalvoSnmpSubject final : public SnmpDevice {
public:
    // `parameters`: the device whose record in force gives the magnetic font and reject symbol.
    CHalvoSnmpSubject(IWorkerDevice& device, CDocumentTable& documents, CHalvoDiagnostics& diagnostics,
                      const IFeedingDevice& parameters);
    CHalvoSnmpSubject(const CHalvoSnmpSubject&) = delete;
    CHalvoSnmpSubject& operator=(const CHalvoSnmpSubject&) = delete;

    // The SNMP state of device state `state` becomes the current one: true when it changed.
    bool TakeState(uint32_t state);

    const char* UsbDriverName() const override;
    uint32_t SnmpSerialNumber() const override;
    SnmpDeviceStates SnmpStates() const override;
    bool IsSnmpAnnounced() const override { return announced_; }
    void SetSnmpAnnounced(bool announced) override { announced_ = announced; }
    SnmpTrapCounters& SnmpCounters() override { return counters_; }
    int32_t SnmpMagneticFont() const override;
    bool SnmpCodeline(uint32_t documentId, std::string* line, char* rejectSymbol) override;
    bool SnmpReadHistoricalSet(std::array<uint32_t, 15>& set) override;
    SnmpDeviceFacts SnmpFacts() override;

private:
    IWorkerDevice& device_;
    CDocumentTable& documents_;
    CHalvoDiagnostics& diagnostics_;
    const IFeedingDevice& parameters_;
    std::atomic<bool> announced_{false};
    SnmpTrapCounters counters_;
    mutable std::mutex mutex_;
    SnmpDeviceStates states_;  // under mutex_
};

}  // namespace halvo
