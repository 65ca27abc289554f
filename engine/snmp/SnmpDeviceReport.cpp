// The device report (device build): the keep-alive trap that announces a device, its two
// extended-data traps, the historical-data and sensor traps, and the MIB tables: the device
// table and the historical table.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "common/EventLogger.h"
#include "common/OmnelUtils.h"
#include "common/PerformanceTimer.h"
#include "common/SnmpEngineTypes.h"
#include "snmp/Snmp.h"

namespace {

constexpr uint32_t kVendorTableBytes = 14;  // the vendor text with its terminating zero
constexpr uint32_t kWorkstationIdBytes = 37;
constexpr size_t kDriverTextLimit = 99;
constexpr int32_t kTrue = 1;
constexpr int32_t kFalse = 2;

// One item of an option record.
struct Item {
    enum Kind { Number, Signed, Text } kind = Number;
    uint32_t number = 0;
    std::string text;
};

Item Flag(bool set) { return {Item::Signed, static_cast<uint32_t>(set ? kTrue : kFalse), {}}; }
Item Number(uint32_t value) { return {Item::Number, value, {}}; }
Item Text(std::string text) { return {Item::Text, 0, std::move(text)}; }

void SetItem(SnmpData& record, uint32_t n, const Item& item) {
    if (item.kind == Item::Text) record.SetItemText(n, item.text.c_str());
    else if (item.kind == Item::Signed) record.SetItemInteger(n, static_cast<int32_t>(item.number));
    else record.SetItemUnsigned(n, item.number);
}

// What the option values are read from.
struct OptionInputs {
    const SnmpDeviceFacts& facts;
    int32_t state;
    std::string frontColour, rearColour;
    uint32_t optionSerial;
    std::string workstationId;
    uint32_t macId;
};

// Every option value once, with its place in extended data 1 and 2 (item number, 0: none) and
// in the option group of the device table (entry number, 0: none).
struct OptionRow {
    uint32_t ext1;
    uint32_t ext2;
    uint32_t entry;
    Item (*value)(const OptionInputs&);
};

uint32_t F(const OptionInputs& in, uint32_t feature) { return in.facts.feature[feature]; }

// The barcode library's version text; its name when the version cannot be read.
Item BarcodeLibraryText(const OptionInputs& in) {
    if (!in.facts.barcodeLibraryLoaded) return Text("Not installed");
    return Text(in.facts.barcodeLibraryVersion.empty() ? "SoftekBarcode" : in.facts.barcodeLibraryVersion);
}
std::string TrueFalse(bool set) { return set ? "TRUE" : "FALSE"; }

const OptionRow kOptions[] = {
    {1, 0, 0,
     [](const OptionInputs& in) {
         return Item{Item::Signed, static_cast<uint32_t>(in.state), {}};
     }},
    {2, 0, 2, [](const OptionInputs& in) { return Number(F(in, 5)); }},
    {3, 0, 3, [](const OptionInputs& in) { return Number(F(in, 6)); }},
    {4, 0, 4, [](const OptionInputs& in) { return Number(F(in, 34)); }},
    {5, 0, 5, [](const OptionInputs& in) { return Flag(in.facts.magneticReading); }},
    {6, 0, 6, [](const OptionInputs& in) { return Flag(F(in, 8)); }},
    {7, 0, 7, [](const OptionInputs& in) { return Flag(F(in, 9)); }},
    {8, 0, 8, [](const OptionInputs& in) { return Flag(F(in, 10)); }},
    {9, 0, 9, [](const OptionInputs& in) { return Flag(in.facts.printing); }},
    // The print-head option says 2 when set and 1 when clear.
    {10, 0, 10,
     [](const OptionInputs& in) {
         return Item{Item::Signed, in.facts.printHeadOption ? 2u : 1u, {}};
     }},
    {11, 0, 11, [](const OptionInputs& in) { return Number(F(in, 14)); }},
    {12, 0, 12, [](const OptionInputs& in) { return Flag(F(in, 15)); }},
    {13, 0, 13, [](const OptionInputs& in) { return Flag(F(in, 17)); }},
    {14, 0, 14, [](const OptionInputs& in) { return Text(in.frontColour); }},
    {15, 0, 15, [](const OptionInputs& in) { return Flag(F(in, 18)); }},
    {16, 0, 16, [](const OptionInputs& in) { return Flag(F(in, 20)); }},
    {17, 0, 17, [](const OptionInputs& in) { return Flag(F(in, 19)); }},
    {18, 0, 18, [](const OptionInputs& in) { return Flag(F(in, 23)); }},
    {19, 0, 19, [](const OptionInputs& in) { return Text(in.rearColour); }},
    {20, 0, 20, [](const OptionInputs& in) { return Flag(F(in, 24)); }},
    {21, 0, 21, [](const OptionInputs& in) { return Flag(F(in, 26)); }},
    {22, 0, 22, [](const OptionInputs& in) { return Flag(F(in, 25)); }},
    {0, 1, 23, [](const OptionInputs& in) { return Flag(in.facts.imageRecognition); }},
    {0, 2, 24, [](const OptionInputs& in) { return Flag(F(in, 29)); }},
    {0, 3, 25, [](const OptionInputs& in) { return Flag(F(in, 30)); }},
    {0, 4, 26, [](const OptionInputs& in) { return Flag(F(in, 31)); }},
    {0, 5, 27, [](const OptionInputs& in) { return Flag(F(in, 32)); }},
    {0, 6, 28, [](const OptionInputs& in) { return Flag(F(in, 33)); }},
    {0, 7, 29, [](const OptionInputs& in) { return Flag(F(in, 35)); }},
    {0, 8, 30, [](const OptionInputs& in) { return Flag(F(in, 43)); }},
    {0, 9, 31, [](const OptionInputs& in) { return Flag(F(in, 7)); }},
    {0, 10, 32, [](const OptionInputs& in) { return Flag(F(in, 42)); }},
    {0, 11, 33, [](const OptionInputs& in) { return Flag(F(in, 37)); }},
    {0, 12, 34, [](const OptionInputs& in) { return Flag(in.facts.capabilityA); }},
    {0, 13, 0,
     [](const OptionInputs& in) {
         if (in.facts.barcodeOcrVersion < 0) return Text("Not installed");
         char text[32];
         std::snprintf(text, sizeof text, "Vuvad (v.%d)", static_cast<int>(in.facts.barcodeOcrVersion));
         return Text(text);
     }},
    {0, 14, 0, BarcodeLibraryText},
    {0, 15, 0, BarcodeLibraryText},
    {0, 16, 0,
     [](const OptionInputs& in) {
         return Text(in.facts.recognitionFrontEndLoaded ? in.facts.recognitionFrontEndVersion : "Not installed");
     }},
    {0, 0, 35, [](const OptionInputs& in) { return Text(TrueFalse(in.facts.barcodeOcrVersion >= 0)); }},
    {0, 0, 36, [](const OptionInputs&) { return Text("FALSE"); }},
    {0, 0, 37, [](const OptionInputs&) { return Text("FALSE"); }},
    {0, 0, 38, [](const OptionInputs& in) { return Text(TrueFalse(in.facts.recognitionStarted)); }},
    {0, 17, 39, [](const OptionInputs& in) { return Flag(in.facts.capabilityB); }},
    {0, 18, 40, [](const OptionInputs& in) { return Flag(F(in, 49) || F(in, 50)); }},
    {0, 0, 41, [](const OptionInputs& in) { return Flag(in.facts.capabilityC); }},
    {0, 19, 0, [](const OptionInputs& in) { return Flag(F(in, 44)); }},
    {0, 20, 42, [](const OptionInputs& in) { return Number(in.optionSerial); }},
    {0, 21, 43, [](const OptionInputs& in) { return Number(in.facts.maintenanceCartridgeState); }},
    {0, 22, 44, [](const OptionInputs& in) { return Flag(F(in, 47)); }},
    {0, 23, 45, [](const OptionInputs& in) { return Flag(in.facts.optionD); }},
    {0, 24, 46, [](const OptionInputs& in) { return Text(in.workstationId); }},
    {0, 25, 47, [](const OptionInputs& in) { return Number(in.macId); }},
    {0, 26, 48, [](const OptionInputs& in) { return Flag(in.facts.qrCodes); }},
    {0, 27, 49, [](const OptionInputs& in) { return Flag(in.facts.optionE); }},
    {0, 28, 50, [](const OptionInputs& in) { return Flag(in.facts.optionF); }},
};

// The row with `number` in the column `column` of a row; null when there is none.
const OptionRow* FindOption(uint32_t OptionRow::*column, uint32_t number) {
    for (const OptionRow& row : kOptions)
        if (row.*column == number) return &row;
    return nullptr;
}

// The option set's serial text as a number: the lettered conversion for the engine types whose
// row asks for it, the decimal value for the others.
uint32_t OptionSerialNumber(uint32_t engineType, const std::string& text) {
    const SnmpEngineType* row = FindSnmpEngineType(engineType);
    if (row && row->letteredOptionSerial) return COmnelUtils().SerialNumberToNumber(text.c_str());
    return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
}

std::string Decimal(uint32_t value) { return std::to_string(value); }

// Hands over one MIB-data record of a table: `fill` sets its items after the header.
bool SendEntry(CSnmp& snmp, SnmpDevice& device, const std::string& caller, uint32_t code, uint32_t items,
               int32_t* error, const std::function<void(SnmpData&)>& fill) {
    SnmpData record;
    std::memset(&record, 0, sizeof record);
    record.entity = kSnmpDevice;
    record.instance = device.SnmpSerialNumber();
    record.dataGroup = kSnmpMibData;
    record.objectId = code;
    record.itemCount = items;
    fill(record);
    return snmp.SendDataToAgent(&record, error, caller.c_str()) != 0;
}

bool SendNumberEntry(CSnmp& snmp, SnmpDevice& device, const std::string& caller, uint32_t code, uint32_t value,
                     int32_t* error) {
    return SendEntry(snmp, device, caller, code, 1, error, [&](SnmpData& r) { r.SetItemUnsigned(0, value); });
}

}  // namespace

int CSnmp::SnmpSendDeviceKeepAliveTrap(SnmpDevice* device, uint32_t engineType, const char* modulePath,
                                       const SnmpDeviceFacts& facts, int32_t* error) {
    if (Verbose()) LOG_LINE(0, LOG_CALL, "--SnmpSendDeviceKeepAliveTrap()");
    const std::string name = device ? EngineName(device, engineType) : std::string();
    char version[250] = {};
    if (modulePath) COmnelUtils().GetFileVersionString(version, sizeof version, nullptr, modulePath, name.c_str(), 0);
    char firmware[16];
    std::snprintf(firmware, sizeof firmware, "%u.%u", facts.firmwareVersion[0], facts.firmwareVersion[1]);
    char driver[kDriverTextLimit + 1] = {};
    COmnelUtils().GetUsbDriverVersion(driver, sizeof driver, device ? device->UsbDriverName() : "");
    return DeviceTrap(SnmpTrap::KeepAlive, device, engineType, error, [&](SnmpData& r) {
        r.SetItemText(1, kVendorText);
        r.SetItemUnsigned(2, engineType);
        r.SetItemText(3, Decimal(r.instance).c_str());
        r.SetItemText(4, facts.optionSetId.c_str());
        r.SetItemText(5, version);
        r.SetItemText(6, facts.modelText.c_str());
        r.SetItemText(7, firmware);
        r.SetItemText(8, std::string(driver, strnlen(driver, kDriverTextLimit)).c_str());
        r.SetItemText(9, "-");
    });
}

int CSnmp::SnmpSendDeviceExtData1Trap(SnmpDevice* device, uint32_t engineType, const SnmpDeviceFacts& facts,
                                      int32_t* error) {
    if (Verbose()) LOG_LINE(0, LOG_CALL, "--SnmpSendDeviceExtData1Trap()");
    std::string front, rear;
    if (device) GetDeviceTypeString(device, engineType, nullptr, &front, &rear, &facts);
    const OptionInputs in{facts, device ? device->SnmpStates().current : 0, front, rear, 0, {}, 0};
    return DeviceTrap(SnmpTrap::ExtData1, device, engineType, error, [&](SnmpData& r) {
        for (uint32_t n = 1; n < TrapKind(SnmpTrap::ExtData1).items; ++n)
            SetItem(r, n, FindOption(&OptionRow::ext1, n)->value(in));
    });
}

int CSnmp::SnmpSendDeviceExtData2Trap(SnmpDevice* device, uint32_t engineType, const SnmpDeviceFacts& facts,
                                      int32_t* error) {
    if (Verbose()) LOG_LINE(0, LOG_CALL, "--SnmpSendDeviceExtData2Trap()");
    char workstation[kWorkstationIdBytes] = {};
    if (device) GetWorkstationId(workstation, sizeof workstation);
    const OptionInputs in{
        facts, 0, {}, {}, OptionSerialNumber(engineType, facts.optionSetSerial), workstation, GetMacAddressId()};
    return DeviceTrap(SnmpTrap::ExtData2, device, engineType, error, [&](SnmpData& r) {
        for (uint32_t n = 1; n < TrapKind(SnmpTrap::ExtData2).items; ++n)
            SetItem(r, n, FindOption(&OptionRow::ext2, n)->value(in));
    });
}

int CSnmp::SnmpSendHistoricalDataTrap(SnmpDevice* device, uint32_t engineType, const std::array<uint32_t, 15>& set,
                                      int32_t* error) {
    if (Verbose()) LOG_LINE(0, LOG_CALL, "--SnmpSendHistoricalDataTrap()");
    return DeviceTrap(SnmpTrap::Historical, device, engineType, error, [&](SnmpData& r) {
        for (uint32_t k = 1; k <= 12; ++k) r.SetItemUnsigned(k, set[k - 1]);
        r.SetItemUnsigned(13, set[12] + set[13]);
    });
}

int CSnmp::SnmpSendSensorTrap(SnmpDevice* device, uint32_t engineType, uint32_t index, uint32_t value, uint32_t spare,
                              int32_t* error) {
    if (Verbose()) LOG_LINE(0, LOG_CALL, "--SnmpSendSensorTrap(%u)", index);
    return DeviceTrap(SnmpTrap::Sensor, device, engineType, error, [&](SnmpData& r) {
        r.SetItemUnsigned(1, index);
        r.SetItemUnsigned(2, value);
        r.SetItemUnsigned(3, spare);
    });
}

int CSnmp::SnmpSendDeviceTable(SnmpDevice* device, uint32_t engineType, const SnmpDeviceFacts& facts,
                               const SnmpReportTexts* texts, const std::array<uint32_t, 15>* historical,
                               const SnmpPhotocell* photocells, uint32_t photocellCount, int32_t* error) {
    if (Verbose())
        LOG_LINE(0, LOG_CALL, "--SnmpSendDeviceTable() (%d,%d,%d)", clientLoaded_ ? 1 : 0, started_ ? 1 : 0,
                 IsAgentAvailable());
    PerformanceTimer timer;
    int result = 1;
    if (!error || !device) {
        LOG_LINE(0, LOG_ERROR, "--SnmpSendDeviceTable(): NULL Error or Device pointer");
    } else if (!IsStarted() || !IsAgentAvailable()) {
        if (Verbose())
            LOG_LINE(device->SnmpSerialNumber(), LOG_WARN,
                     "--SnmpSendDeviceTable(), unable to send Device Table, Snmp Client not loaded or properly "
                     "initialized.");
        result = 0;
    } else {
        SnmpDevice& d = *device;
        const uint32_t tag = d.SnmpSerialNumber();
        std::string name, front, rear;
        GetDeviceTypeString(device, engineType, &name, &front, &rear, &facts);
        char workstation[kWorkstationIdBytes] = {};
        GetWorkstationId(workstation, sizeof workstation);
        const OptionInputs in{facts,
                              0,
                              front,
                              rear,
                              OptionSerialNumber(engineType, facts.optionSetSerial),
                              workstation,
                              GetMacAddressId()};
        const auto text = [&](uint32_t group, uint32_t n, const std::string& value, uint32_t fixed = 0) {
            return SendEntry(*this, d, name, SnmpTableCode(group, n), 1, error,
                             [&](SnmpData& r) { r.SetItemText(0, value.c_str(), fixed); });
        };
        // The identity group; its entries 6 to 9 only with the report texts.
        bool ok = text(kSnmpIdentityGroup, 2, kVendorText, kVendorTableBytes) &&
                  SendNumberEntry(*this, d, name, SnmpTableCode(kSnmpIdentityGroup, 3), engineType, error) &&
                  text(kSnmpIdentityGroup, 4, Decimal(tag)) && text(kSnmpIdentityGroup, 5, facts.optionSetId);
        for (uint32_t i = 0; ok && texts && i < 4; ++i)
            ok = text(kSnmpIdentityGroup, 6 + i, (*texts)[i].substr(0, 100));
        ok = ok && text(kSnmpIdentityGroup, 10, "-");
        for (uint32_t n = 2; ok && n <= 50; ++n)
            ok = SendEntry(*this, d, name, SnmpTableCode(kSnmpOptionGroup, n), 1, error,
                           [&](SnmpData& r) { SetItem(r, 0, FindOption(&OptionRow::entry, n)->value(in)); });
        if (ok && historical) {
            LOG_LINE(tag, LOG_MESS, "--SnmpSendDeviceTable(), Historical Data");
            // Values 11 and 12 only on a device with capability C.
            for (uint32_t k = 1; ok && k <= 14; ++k) {
                const uint32_t value = (k == 11 || k == 12) && !facts.capabilityC ? 0 : (*historical)[k - 1];
                ok = SendNumberEntry(*this, d, name, SnmpTableCode(kSnmpHistoricalGroup, k), value, error);
            }
        }
        if (ok && photocells && photocellCount) {
            LOG_LINE(tag, LOG_MESS, "--SnmpSendDeviceTable(), Photocells calibration values (1)");
            for (uint32_t i = 0; ok && i < photocellCount; ++i)
                ok = SendEntry(*this, d, name, kSnmpPhotocellValueCode, 2, error, [&](SnmpData& r) {
                    r.SetItemUnsigned(0, photocells[i].index);
                    r.SetItemUnsigned(1, photocells[i].value);
                });
            LOG_LINE(tag, LOG_MESS, "--SnmpSendDeviceTable(), Photocells calibration values (2)");
            for (uint32_t i = 0; ok && i < photocellCount; ++i)
                ok = SendEntry(*this, d, name, kSnmpPhotocellSpareCode, 2, error, [&](SnmpData& r) {
                    r.SetItemUnsigned(0, photocells[i].index);
                    r.SetItemUnsigned(1, photocells[i].spare);
                });
        }
        result = ok ? 1 : 0;
    }
    if (Verbose()) LOG_LINE(0, LOG_MESS, "--Csnmp::SnmpSendDeviceTable() (%.2f ms)", timer.ElapsedMs());
    return result;
}

int CSnmp::SnmpSendHistoricalDataTable(SnmpDevice* device, uint32_t engineType, const std::array<uint32_t, 15>& set,
                                       int32_t* error) {
    if (Verbose()) LOG_LINE(0, LOG_CALL, "--SnmpSendHistoricalDataTable()");
    if (!error || !device) {
        LOG_LINE(0, LOG_ERROR, "--SnmpSendHistoricalDataTable(): NULL Error or Device pointer");
        return 1;
    }
    if (!IsStarted() || !IsAgentAvailable()) {
        LOG_LINE(device->SnmpSerialNumber(), LOG_WARN,
                 "--SnmpSendHistoricalDataTable(), unable to send HistoricalTable, Snmp Client not loaded or properly "
                 "initialized.");
        return 0;
    }
    const std::string name = EngineName(device, engineType);
    for (uint32_t k = 1; k <= 14; ++k)
        if (!SendNumberEntry(*this, *device, name, SnmpTableCode(kSnmpHistoricalGroup, k), set[k - 1], error)) return 0;
    return 1;
}

int CSnmp::SnmpSendDeviceReport(SnmpDevice* device, uint32_t engineType, const char* modulePath,
                                const SnmpReportTexts* texts, const std::array<uint32_t, 15>* historical,
                                const SnmpPhotocell* photocells, uint32_t photocellCount, int32_t* error, int withTable,
                                int withKeepAlive) {
    if (!device || !error) {
        LOG_LINE(0, LOG_ERROR, "--SnmpSendDeviceReport(): NULL Error or Device pointer");
        return 0;
    }
    const SnmpDeviceFacts facts = device->SnmpFacts();
    const uint32_t tag = device->SnmpSerialNumber();
    const std::string name = EngineName(device, engineType);
    int result = withKeepAlive ? SnmpSendDeviceKeepAliveTrap(device, engineType, modulePath, facts, error) : 1;
    if (result) {
        device->SetSnmpAnnounced(true);
        if (withKeepAlive && Verbose()) LOG_LINE(tag, LOG_MESS, "--Keep Alive trap successful (%s)", name.c_str());
    } else {
        LOG_LINE(tag, LOG_WARN, "--Keep Alive trap failed (%s)", name.c_str());
    }
    const auto logged = [&](int sent, const char* what) {
        if (sent) LOG_LINE(tag, LOG_MESS, "--%s trap successful (%s)", what, name.c_str());
        else LOG_LINE(tag, LOG_WARN, "--%s trap failed (%s)", what, name.c_str());
        return sent;
    };
    logged(SnmpSendDeviceExtData1Trap(device, engineType, facts, error), "Ext Data 1");
    result = logged(SnmpSendDeviceExtData2Trap(device, engineType, facts, error), "Ext Data 2");
    if (historical)
        result = logged(SnmpSendHistoricalDataTrap(device, engineType, *historical, error), "Historical Data");
    if (photocells && photocellCount) {
        result = 1;
        for (uint32_t i = 0; result && i < photocellCount; ++i)
            result = SnmpSendSensorTrap(device, engineType, photocells[i].index, photocells[i].value,
                                        photocells[i].spare, error);
    }
    if (!withTable) return result;
    result = SnmpSendDeviceTable(device, engineType, facts, texts, historical, photocells, photocellCount, error);
    if (result) {
        if (Verbose()) LOG_LINE(tag, LOG_MESS, "--Device Table successfully sent (%s)", name.c_str());
    } else {
        LOG_LINE(tag, LOG_WARN, "--Device Table sending failed (%s)", name.c_str());
    }
    return result;
}
