// A device as the SNMP reporting object sees it: its states, counters, code line, usage
// counters and options are the test's to set.
#pragma once

#include <array>
#include <string>

#include "snmp/SnmpDevice.h"

namespace sorvel::test {

class FakeSnmpDevice final : public SnmpDevice {
public:
    static constexpr uint32_t kSerial = 123456789;

    const char* UsbDriverName() const override { return usbDriverName; }
    uint32_t SnmpSerialNumber() const override { return kSerial; }
    SnmpDeviceStates SnmpStates() const override { return states; }
    bool IsSnmpAnnounced() const override { return announced; }
    void SetSnmpAnnounced(bool a) override { announced = a; }
    SnmpTrapCounters& SnmpCounters() override { return counters; }
    int32_t SnmpMagneticFont() const override { return 3; }
    bool SnmpCodeline(uint32_t id, std::string* line, char* reject) override {
        *reject = '?';
        if (id != documentId) return false;
        *line = codeline;
        return true;
    }
    bool SnmpReadHistoricalSet(std::array<uint32_t, 15>& set) override {
        set = historical;
        return true;
    }
    SnmpDeviceFacts SnmpFacts() override { return facts; }

    const char* usbDriverName = "Fk";
    SnmpDeviceStates states{1, 1};
    bool announced = true;
    SnmpTrapCounters counters;
    uint32_t documentId = 5;
    std::string codeline = "<123456789<12?4;";
    std::array<uint32_t, 15> historical{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    SnmpDeviceFacts facts;
};

}  // namespace sorvel::test
