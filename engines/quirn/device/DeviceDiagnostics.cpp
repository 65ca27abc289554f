// The diagnostic and test commands: double-feed detection, the ultrasonic detector's set-up and
// tests, the interface test, motors and their statistics, LEDs, solenoid, photocell DACs, the
// CIS test and calibration values, the test mode and the board revision.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/EventLogger.h"
#include "quirn/device/DeviceDiagnostics.h"

#include "device/ErrorCodes.h"
#include "platform/clock.h"
#include "quirn/protocol/CommandRecords.h"
#include "quirn/protocol/Requests.h"
#include "quirn/protocol/StatusBits.h"
#include "transport/MutexHold.h"

namespace {

constexpr uint32_t kDfdTestFirmware = 0x02010005;
constexpr uint32_t kDfdTestFourFirmware = 0x0201000A;
constexpr uint32_t kBoardRevisionFirmware = 0x0202010D;
constexpr uint32_t kPhotocellDacs = 9;
constexpr uint32_t kUltrasoundRecordBytes = 40;
constexpr uint32_t kUltrasoundResultBytes = 2 * kUltrasoundRecordBytes;
constexpr uint32_t kTestBlockBytes = 8;
constexpr uint32_t kCisTestBytes = 16;
constexpr uint32_t kMaxTestMode = 4;
constexpr uint32_t kMotorStatsTriple = 12;
constexpr DWORD kShortDetectorWaitMs = 200;
constexpr DWORD kDetectorWaitMs = 500;
constexpr DWORD kTestBulkTimeoutMs = 5000;
// The detector's sample block is read once the track is idle; a scanner that never gets there
// ends the wait after this long.
constexpr DWORD kIdleWaitLimitMs = 5000;
constexpr DWORD kIdlePollMs = 10;
// The CIS calibration values are read at most this many times, this far apart, while running.
constexpr uint32_t kCisValueReads = 100;
constexpr DWORD kCisValuePollMs = 20;

// The test-interface sub-commands, by the exchange they make.
enum class InterfaceExchange { None, WriteBlock, ReadLength, ReadBulk, ReadBlock, Command };

InterfaceExchange ExchangeOf(uint16_t subCommand) {
    switch (subCommand) {
        case 1: return InterfaceExchange::WriteBlock;
        case 2: return InterfaceExchange::ReadLength;
        case 3: return InterfaceExchange::ReadBulk;
        case 5:
        case 7:
        case 17: return InterfaceExchange::ReadBlock;
        case 4:
        case 6:
        case 8:
        case 16:
        case 19: return InterfaceExchange::Command;
        default: return InterfaceExchange::None;
    }
}

// The length that sub-command 2 reports in byte 7 of its reply.
uint32_t InterfaceLength(const uint8_t (&reply)[kTestBlockBytes]) {
    switch (reply[7]) {
        case 255: return 0xFFFFFFFF;
        case 0: return 0;
        case 31: return (reply[0] * 256u + reply[1]) * 4;
        default: return 1;
    }
}

}  // namespace

int CDeviceDiagnostics::DoubleFeedingDetection(uint32_t setting, uint32_t shortWait, uint32_t third) {
    LOG_LINE(commands_.LogSerial(), LOG_CALL, "-DoubleFeedingDetection(%08x,%u,%u)", setting, shortWait, third);
    const uint32_t pulses = setting >> 8 & 0xFF;
    if (ultrasound_.present) LOG_LINE(commands_.LogSerial(), LOG_MESS, "-US DFD Pulses = %u", pulses);
    uint8_t value = static_cast<uint8_t>(setting);
    char text[64];
    std::snprintf(text, sizeof text, "DoubleFeedingDetection(%08x,%u,%u)", setting, shortWait, third);
    if (!commands_.VendorCommand(true, quirn::kDoubleFeedSetting, 0, 0, &value, 1, text)) return 0;
    if (ultrasound_.present) {
        Sleep(shortWait ? kShortDetectorWaitMs : kDetectorWaitMs);
        if (pulses >= 1 && pulses <= 15) {
            ultrasound_.pulse = static_cast<uint16_t>(pulses);
            if (!SendUltrasoundCfgData()) return 0;
        }
    }
    return 1;
}

int CDeviceDiagnostics::DoubleFeedingDetectionResult(uint8_t* result) {
    if (!result) {
        commands_.SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    // The request announces 4 bytes: they come into a buffer of that size.
    uint8_t reply[4] = {};
    if (!commands_.VendorCommand(false, quirn::kDoubleFeedResult, 0, 0, reply, sizeof reply)) return 0;
    *result = reply[0];
    return 1;
}

int CDeviceDiagnostics::GetUltrasoundDfdResult(uint8_t* buffer, uint32_t size) {
    LOG_LINE(commands_.LogSerial(), LOG_CALL, "-GetUltrasoundDfdResult(0x%p,%u)", static_cast<void*>(buffer), size);
    if (!buffer || size < kUltrasoundResultBytes) return 0;
    bool any = false;
    {
        MutexHold command(commands_.CommandMutex());
        for (uint32_t record = 0; record < 2; ++record)
            any = commands_.VendorRequest(false, quirn::kDoubleFeedResult, 0, record,
                                          buffer + record * kUltrasoundRecordBytes, kUltrasoundRecordBytes) ||
                  any;
    }
    if (any) return 1;
    char text[64];
    std::snprintf(text, sizeof text, "US DFD GetResult(0x%p,%u)", static_cast<void*>(buffer), size);
    commands_.CommandFailed(text);
    return 0;
}

int CDeviceDiagnostics::EnableUltrasoundDfdLogging(int flag) {
    ultrasoundDfdLogging_ = flag != 0;
    return 1;
}

int CDeviceDiagnostics::TestDfd(uint32_t subCommand, uint8_t* data, uint32_t* length) {
    if (commands_.FirmwareVersion() < kDfdTestFirmware) {
        LOG_LINE(commands_.LogSerial(), LOG_ERROR, "-TestDfd: FW does not support this command");
        return 0;
    }
    LOG_LINE(commands_.LogSerial(), LOG_CALL, "-TestDfd(%u,%p,%p)", subCommand, static_cast<void*>(data),
             static_cast<void*>(length));
    const uint32_t size = length ? *length : 0;
    if (size > 0xFFFF || (size > 0 && !data)) return 0;
    switch (subCommand) {
        case 1: {
            MutexHold command(commands_.CommandMutex());
            return commands_.VendorRequest(true, quirn::kTestDoubleFeed, 1, 0, nullptr, 0) ? 1 : 0;
        }
        case 2: {
            if (!length) return 0;
            MutexHold command(commands_.CommandMutex());
            MutexHold bulk(commands_.BulkDataMutex());
            // The sample block is there once the track is idle.
            const DWORD start = GetTickCount();
            while (true) {
                uint32_t status = 0;
                if (!commands_.ReadSorterStatus(__LINE__, &status)) return 0;
                if (status & quirn::kStatusIdle) break;
                if (GetTickCount() - start >= kIdleWaitLimitMs) {
                    LOG_LINE(commands_.LogSerial(), LOG_ERROR, "-TestDfd: the track did not get idle within %u ms",
                             kIdleWaitLimitMs);
                    return 0;
                }
                Sleep(kIdlePollMs);
            }
            DWORD got = 0;
            if (!commands_.VendorRequest(true, quirn::kTestDoubleFeed, 2, 0, nullptr, 0) ||
                !commands_.ReadBulkInto(data, size, size, kTestBulkTimeoutMs, &got))
                return 0;
            *length = got;
            return 1;
        }
        case 4:
            if (commands_.FirmwareVersion() < kDfdTestFourFirmware) return 0;
            [[fallthrough]];
        case 3:
        case 5:
        case 6:
        case 7: {
            MutexHold command(commands_.CommandMutex());
            return commands_.VendorRequest(true, quirn::kTestDoubleFeed, subCommand, 0, data, size) ? 1 : 0;
        }
        default: return 0;
    }
}

int CDeviceDiagnostics::TestInterfaceCommand(uint16_t subCommand, uint8_t* data, uint32_t* length) {
    const InterfaceExchange exchange = ExchangeOf(subCommand);
    if (exchange == InterfaceExchange::None) {
        commands_.SetDeviceError(kDeviceErrorUsbCommunication, __LINE__);
        return 0;
    }
    const bool needsData = exchange == InterfaceExchange::WriteBlock || exchange == InterfaceExchange::ReadBulk;
    const bool needsLength = exchange != InterfaceExchange::WriteBlock && exchange != InterfaceExchange::Command;
    if ((needsData && !data) || (needsLength && !length)) {
        commands_.SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    uint8_t reply[kTestBlockBytes] = {};
    switch (exchange) {
        case InterfaceExchange::WriteBlock:
            return commands_.VendorCommand(true, quirn::kTestInterface, 1, data[0] * 256u + data[1], data,
                                           kTestBlockBytes)
                       ? 1
                       : 0;
        case InterfaceExchange::ReadLength:
            if (!commands_.VendorCommand(false, quirn::kTestInterface, 2, 0, reply, kTestBlockBytes)) return 0;
            *length = InterfaceLength(reply);
            return 1;
        case InterfaceExchange::ReadBulk: {
            DWORD got = 0;
            if (!commands_.RequestBulkRead(quirn::kTestInterface, 3, 0, data, *length, kTestBulkTimeoutMs, nullptr,
                                           &got))
                return 0;
            *length = got;
            return 1;
        }
        case InterfaceExchange::ReadBlock:
            if (!commands_.VendorCommand(false, quirn::kTestInterface, subCommand, 0, reply, kTestBlockBytes)) return 0;
            if (std::all_of(reply, reply + kTestBlockBytes, [](uint8_t b) { return b == 0; })) *length = 0;
            else if (*length == kTestBlockBytes && data) std::memcpy(data, reply, kTestBlockBytes);
            return 1;
        case InterfaceExchange::Command:
            return commands_.VendorCommand(true, quirn::kTestInterface, subCommand, 0, nullptr, 0) ? 1 : 0;
        case InterfaceExchange::None: break;
    }
    return 0;
}

int CDeviceDiagnostics::TestMotor(uint32_t motor, int direction, int value, uint32_t parameter) {
    const auto byte = [](uint32_t word, int n) { return static_cast<unsigned>(word >> (8 * n) & 0xFF); };
    LOG_LINE(commands_.LogSerial(), LOG_CALL, "-TestMotor(%08x (%u, %u, %u), %u, %u, %08x (%u, %u, %u, %u) )", motor,
             byte(motor, 0), byte(motor, 1), byte(motor, 2), static_cast<unsigned>(direction),
             static_cast<unsigned>(value), parameter, byte(parameter, 0), byte(parameter, 1), byte(parameter, 2),
             byte(parameter, 3));
    uint16_t words[8] = {static_cast<uint16_t>(byte(parameter, 0)),
                         static_cast<uint16_t>(byte(parameter, 1)),
                         static_cast<uint16_t>(byte(parameter, 2)),
                         static_cast<uint16_t>(byte(parameter, 3)),
                         static_cast<uint16_t>(byte(motor, 2)),
                         static_cast<uint16_t>(value & 0xFFFF),
                         0,
                         0};
    const BYTE request = direction ? quirn::kMotorForward : quirn::kMotorBackward;
    return commands_.VendorCommand(true, request, byte(motor, 0), byte(motor, 1), words, sizeof words) ? 1 : 0;
}

int CDeviceDiagnostics::GetMotorStats(uint32_t* samples, uint32_t* count) {
    LOG_LINE(commands_.LogSerial(), LOG_CALL, "-GetMotorStats(%p,%p)", static_cast<void*>(samples),
             static_cast<void*>(count));
    // The count and the samples it counts, with no other command in between.
    MutexHold command(commands_.CommandMutex());
    uint32_t reported = 0;
    if (!commands_.VendorCommand(false, quirn::kMotorStatsCount, 0, 0, &reported, 4)) return 0;
    if (!samples || !count) return 1;
    uint32_t received = 0;
    const int ok = commands_.ReadAcquiredData(3, 0, samples, kMotorStatsBytes, &received);
    // Never more triples than the read brought.
    *count = ok ? std::min(reported, received / kMotorStatsTriple) : 0;
    return ok;
}

int CDeviceDiagnostics::LedToggle(uint32_t request) {
    LOG_LINE(commands_.LogSerial(), LOG_CALL, "-LedToggle(%u)", request);
    if (request < quirn::kFirstLed || request > quirn::kLastLed) {
        LOG_LINE(commands_.LogSerial(), LOG_ERROR, "-LedToggle: invalid parameter (%u)", request);
        commands_.SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    return commands_.VendorCommand(true, static_cast<BYTE>(request), 0, 0, nullptr, 0) ? 1 : 0;
}

int CDeviceDiagnostics::SolenoidCommand() {
    return commands_.VendorCommand(true, quirn::kSolenoid, 0, 0, nullptr, 0) ? 1 : 0;
}

int CDeviceDiagnostics::ReadPhotocellDacTable(uint8_t* buffer, uint32_t size) {
    if (!buffer || size < kPhotocellDacs) {
        commands_.SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    return commands_.VendorCommand(false, quirn::kReadPhotocellDacs, 0, 0, buffer, kPhotocellDacs) ? 1 : 0;
}

int CDeviceDiagnostics::GetPhotocellDac(uint32_t index, uint8_t* value) {
    if (index >= kPhotocellDacs || !value) {
        commands_.SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    uint8_t table[kPhotocellDacs];
    if (!ReadPhotocellDacTable(table, kPhotocellDacs)) return 0;
    *value = table[index];
    return 1;
}

int CDeviceDiagnostics::SetPhotocellDac(uint32_t index, uint8_t value) {
    if (index >= kPhotocellDacs) {
        commands_.SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    // The table is read and written back whole, with no other command in between.
    MutexHold command(commands_.CommandMutex());
    uint8_t table[kPhotocellDacs];
    if (!ReadPhotocellDacTable(table, kPhotocellDacs)) return 0;
    table[index] = value;
    return commands_.VendorCommand(true, quirn::kWritePhotocellDacs, 0, 0, table, kPhotocellDacs) ? 1 : 0;
}

int CDeviceDiagnostics::CisTest(const uint16_t* record, uint32_t size) {
    LOG_LINE(commands_.LogSerial(), LOG_CALL, "-CisTest(0x%p,%u)", static_cast<const void*>(record), size);
    if (!record || size < kCisTestBytes) {
        commands_.SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    LOG_LINE(commands_.LogSerial(), LOG_CALL,
             "-Cis Params: Flags %04X Lights %u, %u, %u, %u AFE %04X Lines %u Timing %u", record[0], record[1],
             record[2], record[3], record[4], record[5], record[6], record[7]);
    return commands_.VendorCommand(true, quirn::kCisTest, 0, 0, const_cast<uint16_t*>(record), kCisTestBytes) ? 1 : 0;
}

int CDeviceDiagnostics::MiniUploadCISValues(CisCalibrationValues* record, int reportErrors) {
    LOG_LINE(commands_.LogSerial(), LOG_CALL, "-MiniUploadCISValues(0x%08x,%u)",
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(record)), static_cast<unsigned>(reportErrors));
    if (!record) {
        commands_.SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    *record = {};
    // The scanner reports the calibration running in the first value: the read is repeated, the
    // command mutex taken for each read only, a while at most.
    bool ok = false;
    for (uint32_t read = 0; read < kCisValueReads; ++read) {
        ok = commands_.VendorCommand(false, quirn::kCisValues, 0, 0, record->values, sizeof record->values);
        if (!ok || record->values[0] == 0 || !commands_.PauseUnlessShutDown(kCisValuePollMs)) break;
    }
    if (!ok) return 0;
    const uint16_t* v = record->values;
    if (v[0] != 0) {
        LOG_LINE(commands_.LogSerial(), LOG_ERROR, "-MiniUploadCISValues: calibration still running");
        commands_.SetDeviceError(kDeviceErrorUsbCommunication, __LINE__);
        return 0;
    }
    if (reportErrors && v[8])
        LOG_LINE(commands_.LogSerial(), LOG_ERROR, "-CIS Calib error %x Gain Range = %x", v[8], v[7]);
    LOG_LINE(commands_.LogSerial(), LOG_MESS,
             "-CIS Values:\nRunning %u\nR %4u, G %4u, B %4u, Ir %4u\nAfe Ch %02X, Shading %u,\nGain Range %04X\nErr %u",
             v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
    return 1;
}

int CDeviceDiagnostics::SendTestMode(uint32_t mode, const void* data, uint32_t length) {
    LOG_LINE(commands_.LogSerial(), LOG_CALL, "-SendTestMode(%u, %p, %u)", mode, data, length);
    if (mode > kMaxTestMode || (length > 0 && !data) || length > 0xFFFF) {
        LOG_LINE(commands_.LogSerial(), LOG_ERROR, "-SendTestMode: invalid parameter");
        commands_.SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    return commands_.VendorCommand(true, quirn::kTestMode, mode, 0, const_cast<void*>(data), length) ? 1 : 0;
}

int CDeviceDiagnostics::ReadBoardRevision() {
    LOG_LINE(commands_.LogSerial(), LOG_CALL, "-ReadBoardRevision()");
    if (commands_.FirmwareVersion() < kBoardRevisionFirmware) {
        LOG_LINE(commands_.LogSerial(), LOG_ERROR, "-ReadBoardRevision: FW does not support this command");
        return 0;
    }
    boardRevision_ = 0;
    uint32_t revision = 0;
    if (!commands_.VendorCommand(false, quirn::kBoardRevision, 0, 0, &revision, 4)) return 0;
    boardRevision_ = revision;
    LOG_LINE(commands_.LogSerial(), LOG_MESS, "-Board Revision. %d", static_cast<int>(revision));
    return 1;
}

int CDeviceDiagnostics::SendUltrasoundCfgData() {
    if (ultrasound_.present) {
        namespace layout = quirn::ultrasound_configuration;
        uint8_t record[layout::kBytes];
        const uint16_t tag = layout::kTagValue;
        std::memcpy(record + layout::kTag, &tag, 2);
        std::memcpy(record + layout::kConfiguration, &ultrasound_.configuration, 4);
        std::memcpy(record + layout::kPulse, &ultrasound_.pulse, 2);
        record[layout::kParameter] = ultrasound_.parameter;
        if (commands_.FPGARs232Write(record, sizeof record)) return 1;
    }
    commands_.CommandFailed("SendUltrasoundCfgData()");
    return 0;
}
