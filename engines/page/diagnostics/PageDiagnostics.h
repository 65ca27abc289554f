// The page scanner's service operations over the Halvo branch's requests: its motor test and
// statistics, its four motor-control tables (three on a firmware older than 02.01.00.01), its
// 28-byte CIS test record, its post-acquisition codes 0 to 5, its historical record and rows
// (pages, flips, page jams and, with the automatic document feeder, its jams) and its operations
// flags.
#pragma once

#include <cstdint>

#include "halvo/diag/HalvoDiagnostics.h"
#include "page/params/DocTypeTemplates.h"

namespace page {

inline constexpr uint32_t kPhotocellDacs = 8;
inline constexpr uint32_t kCisRecordBytes = 28;
inline constexpr uint32_t kMaxPostAcquisitionCode = 5;
// The firmware from which the scanner keeps motor-control table 3, the feeder's.
inline constexpr uint32_t kFeederTableFirmware = 0x02010001;

// The motor-control tables the scanner of firmware `version` keeps.
uint32_t MotorTables(uint32_t version);

// The acquisition resolution of a pair of sides: 600 when either asks for more than 300, else
// 300; a side that is not enabled is set to 100 first.
struct SideResolution {
    uint32_t enabled;
    uint32_t resolution;
};
uint32_t GetAcquisitionDpi(SideResolution& front, SideResolution& rear);

class CPageDiagnostics final : public halvo::CHalvoDiagnostics {
public:
    using CHalvoDiagnostics::CHalvoDiagnostics;

    // `packed`: PWM (bits 0-7), control flag (bit 8), timeout flag (bit 9), speed (16-31).
    int TestMotor(uint32_t motor, uint32_t enable, uint32_t forward, uint32_t packed, const uint16_t* profile) override;
    int GetMotorStats(uint32_t* values, uint32_t count, uint32_t* history, uint32_t* historyCount) override;
    void SaveMotorHistory(uint32_t documentId) override;
    int ReadMotorControlParams(uint32_t block, void* buffer, uint32_t words) override;
    // `bytes`: at least 64 for each table the firmware keeps.
    int SendMotorControlParams(const uint32_t* blocks, uint32_t bytes, int persist) override;
    int SendMotorControlParamsIndex(uint32_t block, const uint32_t* data, uint32_t words, int persist) override;
    int CisTest(const uint16_t* record, uint32_t length) override;
    int SendPostAcquisitionCommand(uint32_t code, uint32_t value1, uint32_t value2) override;
    void TraceRomData() override;
    int InitializeHistoricalDataSet(uint32_t set[halvo::kHistoricalSetValues]) override;

    int SendOperationsFlags(const OperationsDocument* document, uint32_t a, uint32_t b, uint32_t c);
    // The scanner reloads its parameters from its flash (request 100 with `value` and `index`),
    // the flash idle before and after and its log traced each time. 1, or 0 with device error 2.
    int SendReloadFlashParams(uint16_t value, uint16_t index);
    // The row map of the historical record: a record-word index for each of the engine's rows (4
    // bytes each); a smaller destination is left as it was, 0.
    static int GetHistoricalDataMap(uint32_t* table, uint32_t bytes);

protected:
    uint32_t HistoricalRows() const override;
    uint32_t HistoricalOffset(uint32_t row) const override;
    // Items 0 to the engine's last of the manufacturing record: 21 to 26 the words from byte 100
    // on, 27 (with the automatic document feeder only) the feeder's word at byte 192.
    uint32_t ManufacturingItems() const override;
    uint32_t ManufacturingOffset(uint32_t item) const override;
    int ReloadAfterManufacturingWrite() override { return SendReloadFlashParams(0, 0); }
    bool WideManufacturingRecord() const override { return true; }

private:
    uint32_t Tables() const { return MotorTables(FirmwareVersion()); }
};

}  // namespace page
