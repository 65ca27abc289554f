// The traps of a device (device build): engine names and colour texts, states, documents, code
// lines, jams and errors.
#include <cstring>

#include "common/EventLogger.h"
#include "common/OmnelUtils.h"
#include "common/SnmpEngineTypes.h"
#include "platform/clock.h"
#include "snmp/Snmp.h"

namespace {

constexpr DWORD kShutDownTrapWaitMs = 200;
constexpr size_t kDriverTextLimit = 99;
constexpr int32_t kErrorFeeding = 4;
constexpr int32_t kErrorImage = 10;
constexpr int32_t kPaperDoubleFeed = 5;
constexpr int32_t kStateShutDown = 0;
constexpr int32_t kStateFeeding = 2;
constexpr int32_t kStateStartingUp = 3;
constexpr uint32_t kRgbIrSensor = 15;

std::string Cut(const char* text, size_t limit) { return text ? std::string(text, strnlen(text, limit)) : ""; }

}  // namespace

int CSnmp::GetDeviceTypeString(SnmpDevice* device, uint32_t engineType, std::string* name, std::string* front,
                               std::string* rear, const SnmpDeviceFacts* facts) {
    const SnmpEngineType* row = FindSnmpEngineType(engineType);
    if (!row) {
        LOG_LINE(0, LOG_ERROR, "--GetDeviceTypeString(), device type not found (%u)", engineType);
        return 0;
    }
    if (name) *name = row->name;
    if (!front && !rear) return 1;
    std::string frontText = "RGB", rearText = "RGB";
    const bool byDevice =
        row->colours == SnmpSensorColours::ByLights || row->colours == SnmpSensorColours::BySensorType;
    const SnmpDeviceFacts read = byDevice && !facts && device ? device->SnmpFacts() : SnmpDeviceFacts();
    const SnmpDeviceFacts& f = facts ? *facts : read;
    switch (row->colours) {
        case SnmpSensorColours::Rgb: break;
        case SnmpSensorColours::Grey: frontText = rearText = "G"; break;
        case SnmpSensorColours::ByLights: {
            const uint32_t light = f.illuminationFlags;
            frontText = rearText = (light & 0x30) == 0x30 ? "RGB-UV" : (light & 0x10) ? "RGB-G" : "RGB-IR";
            break;
        }
        case SnmpSensorColours::BySensorType:
            if ((f.frontSensorType & 0x1F) == kRgbIrSensor) frontText = "RGB-IR";
            if ((f.rearSensorType & 0x1F) == kRgbIrSensor) rearText = "RGB-IR";
            break;
    }
    if (front) *front = frontText;
    if (rear) *rear = rearText;
    return 1;
}

std::string CSnmp::EngineName(SnmpDevice* device, uint32_t engineType) {
    std::string name;
    GetDeviceTypeString(device, engineType, &name, nullptr, nullptr);
    return name;
}

int CSnmp::SnmpSendGenericInfoTrap(SnmpDevice* device, uint32_t engineType, const char* text1, const char* text2,
                                   const char* text3, int32_t* error) {
    if (Verbose()) LOG_LINE(0, LOG_CALL, "--SnmpSendGenericInfoTrap()");
    return DeviceTrap(SnmpTrap::GenericInfo, device, engineType, error, [&](SnmpData& r) {
        r.SetItemText(1, text1);
        r.SetItemText(2, text2);
        r.SetItemText(3, text3);
    });
}

int CSnmp::SnmpSendIqaTestTrap(SnmpDevice* device, uint32_t engineType, uint32_t test, uint32_t runs, uint32_t failures,
                               uint32_t side, const char* text, int32_t* error) {
    if (Verbose())
        LOG_LINE(0, LOG_CALL, "--SnmpSendIqaTestTrap(IQA#%u Run:%u Fail:%u FrontRear:%u)", test, runs, failures, side);
    return DeviceTrap(SnmpTrap::IqaTest, device, engineType, error, [&](SnmpData& r) {
        r.SetItemUnsigned(1, test);
        r.SetItemUnsigned(2, runs);
        r.SetItemUnsigned(3, failures);
        r.SetItemUnsigned(4, runs ? failures * 1000u / runs : 0);
        r.SetItemUnsigned(5, side);
        r.SetItemText(6, text);
    });
}

int CSnmp::SnmpSendJobEndTrap(SnmpDevice* device, uint32_t engineType, uint32_t value, int32_t* error) {
    if (Verbose()) LOG_LINE(0, LOG_CALL, "--SnmpSendJobEndTrap(%u)", value);
    return DeviceTrap(SnmpTrap::JobEnd, device, engineType, error, [&](SnmpData& r) { r.SetItemUnsigned(1, value); });
}

int CSnmp::SnmpSendMicrRejectTrap(SnmpDevice* device, uint32_t engineType, uint32_t documentId, uint32_t value,
                                  uint32_t codelineLength, int32_t* error) {
    if (Verbose()) LOG_LINE(0, LOG_CALL, "--SnmpSendMicrRejectTrap(): check if there's a MICR reject");
    if (!device || !error) {
        LOG_LINE(0, LOG_ERROR, "--SnmpSendMicrRejectTrap(): NULL Error or Device pointer");
        return 0;
    }
    const uint32_t tag = device->SnmpSerialNumber();
    std::string line;
    char reject = 0;
    if (!device->SnmpCodeline(documentId, &line, &reject)) {
        LOG_LINE(tag, LOG_ERROR, "--SnmpSendMicrRejectTrap(), unable to retrieve Doc's info from docs list.");
        return 0;
    }
    if (line.empty() || reject == 0 || line.find(reject) == std::string::npos) return 0;
    const int32_t font = device->SnmpMagneticFont();
    return DeviceTrap(SnmpTrap::MicrReject, device, engineType, error, [&](SnmpData& r) {
        r.SetItemInteger(1, font);
        r.SetItemUnsigned(2, value);
        r.SetItemUnsigned(3, codelineLength);
    });
}

int CSnmp::SnmpSendDeviceStateChangeTrap(SnmpDevice* device, uint32_t engineType, int32_t* error, int sendStatus) {
    if (!device || !error) {
        LOG_LINE(0, LOG_ERROR, "--SnmpSendDeviceStateChangeTrap(): NULL Error or Device pointer");
        return 0;
    }
    const SnmpDeviceStates states = device->SnmpStates();
    if (Verbose())
        LOG_LINE(device->SnmpSerialNumber(), LOG_CALL, "--SnmpSendDeviceStateChangeTrap(%d)", states.current);
    // Moves into and out of feeding, and the start-up, are not reported.
    if (states.current == kStateStartingUp || states.current == kStateFeeding || states.previous == kStateFeeding)
        return 0;
    const std::string caller = EngineName(device, engineType);
    SnmpData record;
    std::memset(&record, 0, sizeof record);
    const int result = Trap(
        SnmpTrap::StateChange, device, caller.c_str(), error,
        [&](SnmpData& r) {
            r.SetItemInteger(1, states.current);
            r.SetItemUnsigned(2, engineType);
            record = r;
        },
        TrapOptions{true, false});
    if (!result && record.objectId == 0) return 0;  // not built
    if (states.current == kStateShutDown) Sleep(kShutDownTrapWaitMs);
    if (!sendStatus) return result;
    // The same record, as the device's status entry of the MIB.
    record.dataGroup = kSnmpMibData;
    record.objectId = kSnmpDeviceStatusCode;
    record.itemCount = 1;
    std::memset(record.itemData, 0, sizeof record.itemData);
    record.SetItemInteger(0, states.current);
    const int sent = SendDataToAgent(&record, error, caller.c_str());
    if (Verbose())
        LOG_LINE(device->SnmpSerialNumber(), LOG_MESS,
                 "--SnmpSendDeviceStateChangeTrap(), Device Status sent (Cur %d, %s, Ret %u)", states.current,
                 caller.c_str(), static_cast<unsigned>(sent));
    return sent;
}

int CSnmp::SnmpSendJamTrap(SnmpDevice* device, uint32_t engineType, uint32_t documentId, int32_t* error) {
    if (Verbose()) LOG_LINE(0, LOG_CALL, "--CSnmp::SnmpSendJamTrap(%u,%u)", engineType, documentId);
    return DeviceTrap(SnmpTrap::Jam, device, engineType, error, [](SnmpData&) {});
}

int CSnmp::SnmpSendNewDocTrap(SnmpDevice* device, uint32_t engineType, uint32_t documentId, int32_t* error) {
    if (Verbose()) LOG_LINE(0, LOG_CALL, "--SnmpSendNewDocTrap(%u)", documentId);
    return DeviceTrap(SnmpTrap::NewDoc, device, engineType, error, [](SnmpData&) {});
}

int CSnmp::SnmpSendDocCompletedTrap(SnmpDevice* device, uint32_t engineType, uint32_t documentId, int32_t* error) {
    if (Verbose()) LOG_LINE(0, LOG_CALL, "--SnmpSendDocCompletedTrap(%u)", documentId);
    return DeviceTrap(
        SnmpTrap::DocCompleted, device, engineType, error, [](SnmpData&) {}, TrapOptions{false, true});
}

int CSnmp::SnmpSendMicrReadingTrap(SnmpDevice* device, uint32_t engineType, uint32_t /*documentId*/,
                                   int32_t magneticFont, int32_t* error) {
    if (Verbose()) LOG_LINE(0, LOG_CALL, "--SnmpSendMicrReadingTrap()");
    return DeviceTrap(SnmpTrap::MicrReading, device, engineType, error,
                      [&](SnmpData& r) { r.SetItemInteger(1, magneticFont); });
}

int CSnmp::SnmpSendPrinterCartridgeEmptyTrap(SnmpDevice* device, uint32_t engineType, uint32_t drops, int32_t threshold,
                                             int32_t* error) {
    if (Verbose())
        LOG_LINE(0, LOG_CALL, "--SnmpSendPrinterCartridgeEmptyTrap(%u/%u)", drops, static_cast<unsigned>(threshold));
    const uint32_t cartridge = device ? device->SnmpFacts().inkCartridgeId : 0;
    return DeviceTrap(SnmpTrap::CartridgeEmpty, device, engineType, error, [&](SnmpData& r) {
        r.SetItemUnsigned(1, cartridge);
        r.SetItemUnsigned(2, drops);
        r.SetItemInteger(3, threshold);
    });
}

int CSnmp::SnmpSendSummaryOpDataTrap(SnmpDevice* device, uint32_t engineType, const uint32_t* c, int32_t* error) {
    if (Verbose()) LOG_LINE(0, LOG_CALL, "--SnmpSendSummaryOpDataTrap()");
    const auto rate = [](uint32_t part, uint32_t whole) { return whole ? part * 1000u / whole : 0u; };
    return DeviceTrap(SnmpTrap::SummaryOpData, device, engineType, c ? error : nullptr, [&](SnmpData& r) {
        const uint32_t items[13] = {c[0],
                                    c[1],
                                    c[2],
                                    c[3],
                                    c[4],
                                    rate(c[2], c[1]),
                                    rate(c[3], c[0]),
                                    c[5],
                                    rate(c[5], c[0]),
                                    c[6],
                                    rate(c[6], c[0]),
                                    c[7],
                                    rate(c[7], c[0])};
        for (uint32_t i = 0; i < 13; ++i) r.SetItemUnsigned(i + 1, items[i]);
    });
}

int CSnmp::SnmpSendSummaryOcrCodelineDataTrap(SnmpDevice* device, uint32_t engineType, const uint32_t* c,
                                              int32_t* error) {
    if (Verbose()) LOG_LINE(0, LOG_CALL, "--SnmpSendSummaryOcrCodelineDataTrap()");
    return DeviceTrap(SnmpTrap::OcrSummary, device, engineType, c ? error : nullptr, [&](SnmpData& r) {
        for (uint32_t i = 0; i < 3; ++i) r.SetItemUnsigned(i + 1, c[i]);
    });
}

int CSnmp::SnmpSendDeviceErrorTrap(SnmpDevice* device, uint32_t engineType, int32_t type, const char* text,
                                   int32_t* error) {
    if (Verbose()) LOG_LINE(0, LOG_CALL, "--SnmpSendDeviceErrorTrap(%u)", static_cast<unsigned>(type));
    const int32_t counter = type == kErrorFeeding ? int32_t{kCounterFeedErrors}
                            : type == kErrorImage ? int32_t{kCounterImageErrors}
                                                  : -1;
    return DeviceTrap(
        SnmpTrap::DeviceError, device, engineType, error,
        [&](SnmpData& r) {
            r.SetItemInteger(1, type);
            r.SetItemText(2, text);
        },
        TrapOptions{true, false}, counter);
}

int CSnmp::SnmpSendSwErrorTrap(SnmpDevice* device, uint32_t engineType, int32_t code, const char* text,
                               int32_t* error) {
    if (Verbose()) LOG_LINE(0, LOG_CALL, "--SnmpSendSwErrorTrap(%u) DEVICE", static_cast<unsigned>(code));
    return DeviceTrap(SnmpTrap::SwError, device, engineType, error, [&](SnmpData& r) {
        r.SetItemInteger(1, code);
        r.SetItemText(2, text);
    });
}

int CSnmp::SnmpSendUsbDriverErrorTrap(SnmpDevice* device, uint32_t engineType, const char* callText, int32_t code,
                                      const char* message, int32_t* error) {
    if (Verbose()) LOG_LINE(0, LOG_CALL, "--SnmpSendUsbDriverErrorTrap(%u)", static_cast<unsigned>(code));
    char driver[kDriverTextLimit + 1] = {};
    COmnelUtils().GetUsbDriverVersion(driver, sizeof driver, device ? device->UsbDriverName() : "");
    return DeviceTrap(SnmpTrap::UsbDriverError, device, engineType, error, [&](SnmpData& r) {
        r.SetItemInteger(1, code);
        r.SetItemText(2, Cut(driver, kDriverTextLimit).c_str());
        r.SetItemText(3, callText);
        r.SetItemText(4, message);
    });
}

int CSnmp::SnmpSendPaperErrorTrap(SnmpDevice* device, uint32_t engineType, int32_t kind, uint32_t sorterError,
                                  int32_t* error) {
    if (Verbose()) LOG_LINE(0, LOG_CALL, "--SnmpSendPaperErrorTrap(%u,%u)", static_cast<unsigned>(kind), sorterError);
    return DeviceTrap(
        SnmpTrap::PaperError, device, engineType, error,
        [&](SnmpData& r) {
            r.SetItemInteger(1, kind);
            r.SetItemUnsigned(2, sorterError);
        },
        {}, kind == kPaperDoubleFeed ? int32_t{kCounterDoubleFeeds} : -1);
}
