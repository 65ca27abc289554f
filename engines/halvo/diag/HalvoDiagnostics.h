// The Halvo device's service operations over its vendor-request commands: the firmware
// identity and trace log, the historical and manufacturing records of the scanner's flash, the
// motor tests, statistics and control tables, the CIS and binarisation tests, the
// post-acquisition command, freeing the track, the diagnostic block and the ultrasonic
// configuration. What only passes a request through is the command set's own. An engine built
// on the branch whose scanner differs overrides the operations marked virtual.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

#include "halvo/protocol/HalvoCommands.h"

namespace halvo {

inline constexpr uint32_t kHistoricalRows = 40;
inline constexpr uint32_t kHistoricalSetValues = 15;
inline constexpr uint32_t kManufacturingItems = 21;
inline constexpr uint32_t kMotorTableWords = 16;  // 32-bit words of one 64-byte table
inline constexpr uint32_t kMotorHistoryPairs = 32768;

// The device's stored motor-control values (flash parameters): the three tables' words and the
// switches folded into word 14 of table 0.
struct MotorControlValues {
    std::array<std::array<uint32_t, kMotorTableWords>, 3> tables{};
    bool p1StopAfter = false;
    bool p2StopAfter = false;
    bool flipScanner = false;
    bool storeMotorStats = false;
    bool p1StopFromFrontNip = true;
    uint16_t p1FullSpeed = 0;
    // Kp, Ki, Kd, Kavg of table 1 (their low 16 bits travel in the motor test block).
    std::array<uint32_t, 4> table1Gains{};
};

struct UltrasonicSettings {
    uint32_t option = 0;  // the ultrasonic option word; 0 without the detector
    uint32_t word = 0;
    uint16_t half = 0;
    uint8_t byte = 0;
};

// What the operations read of the device and its settings.
struct DiagnosticsSettings {
    bool saveEncoderHistory = false;  // SaveEncoderHistory
    uint32_t postAcqDelayMs = 0;      // PostAcqDelay
    MotorControlValues motor;
    UltrasonicSettings ultrasonic;
    std::string historyFolder;  // where encoder histories are written
};

class DiagnosticsOwner {
public:
    // The status word as the last poll read it.
    virtual uint32_t StatusWord() const = 0;
    virtual void ClearSoftwareOverload() = 0;
    virtual DiagnosticsSettings Settings() const = 0;

protected:
    ~DiagnosticsOwner() = default;
};

class CHalvoDiagnostics {
public:
    CHalvoDiagnostics(CHalvoCommands& commands, DiagnosticsOwner& owner) : commands_(commands), owner_(owner) {}
    virtual ~CHalvoDiagnostics() = default;
    CHalvoDiagnostics(const CHalvoDiagnostics&) = delete;
    CHalvoDiagnostics& operator=(const CHalvoDiagnostics&) = delete;

    // The firmware version word and its text; the firmware generation follows from it.
    int ReadFwVersion();
    uint32_t FirmwareVersion() const;
    std::string FirmwareText() const;
    bool FirmwareGeneration() const;
    int TraceFwLogInfo();
    virtual void TraceRomData();

    // The flash blocks with their argument checks.
    int FlashReadHistoricalData(uint8_t* buffer, uint32_t length);
    int FlashResetHistoricalData(uint32_t selector);
    // A record read is traced field by field ("-MANUFACTURING DATA").
    int FlashReadManufacturingData(uint8_t* buffer, uint32_t length);
    int FlashSendManufacturingData(const uint8_t* record, uint32_t length);

    // Row 0 the whole record, 1 to 39 one counter.
    virtual int GetHistoricalData(uint32_t row, void* buffer, uint32_t size);
    int ResetHistoricalData(uint32_t group);
    virtual int InitializeHistoricalDataSet(uint32_t set[kHistoricalSetValues]);
    // Item 0 the whole record, 1 to the last item one word (item 1 read only).
    int GetManufacturingData(uint32_t item, void* buffer, uint32_t size);
    int SetManufacturingData(uint32_t item, const void* values, uint32_t size);

    // `packed`: level (bits 0-7), direction (8-15), speed (16-31); `profile` null or 7 words.
    virtual int TestMotor(uint32_t motor, uint32_t mode, uint32_t index, uint32_t packed, const uint16_t* profile);
    virtual int GetMotorStats(uint32_t* values, uint32_t count, uint32_t* history, uint32_t* historyCount);
    virtual void SaveMotorHistory(uint32_t documentId);
    virtual int ReadMotorControlParams(uint32_t table, void* buffer, uint32_t words);
    virtual int SendMotorControlParams(const uint32_t* tables, uint32_t words, int store);
    virtual int SendMotorControlParamsIndex(uint32_t table, const uint32_t* buffer, uint32_t words, int store);
    virtual int UpdateMotorControlParams(int store);

    // `block` holds at least `length` bytes; the Halvo scanner takes its first 16.
    virtual int CisTest(const uint16_t* block, uint32_t length);
    // Six 32-bit switches.
    int BinarizationTest(const uint32_t* settings);
    virtual int SendPostAcquisitionCommand(uint32_t code, uint32_t value1, uint32_t value2);
    int FreeTrack(int32_t value);
    int GenericDiagCmd(uint32_t value, uint32_t index, uint8_t* block);
    int SendUltrasoundCfgData();

protected:
    // The historical rows run from 0 to this less 1.
    virtual uint32_t HistoricalRows() const { return kHistoricalRows; }
    // The record offset of historical row 1 to 39.
    virtual uint32_t HistoricalOffset(uint32_t row) const;
    // The manufacturing record's items (0 the whole record) and the record offset of the word
    // of item 1 to the last: on the branch items 2 to 20 are the record's first words.
    virtual uint32_t ManufacturingItems() const { return kManufacturingItems; }
    virtual uint32_t ManufacturingOffset(uint32_t item) const;
    // The scanner's reload of its parameters once a new manufacturing record is in its flash.
    virtual int ReloadAfterManufacturingWrite();
    // Whether the manufacturing record also holds sensor PWM 6 to 8 (bytes 100 to 108), the
    // start pixels, the tone settings of grey and colour images, the printer's minimum trail
    // offset and the feeder word, which its trace then shows.
    virtual bool WideManufacturingRecord() const { return false; }
    int Refuse(int line);
    int RefuseWithTrap(int line, const char* text);
    uint32_t Tag() const { return commands_.Owner().LogSerial(); }
    void TraceManufacturingRecord(const uint8_t* record);

    CHalvoCommands& commands_;
    DiagnosticsOwner& owner_;

private:
    mutable std::mutex mutex_;
    uint32_t firmwareVersion_ = 0;  // under mutex_
    std::string firmwareText_;      // under mutex_
    bool generation_ = false;       // under mutex_
};

}  // namespace halvo
