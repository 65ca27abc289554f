// The Halvo scanner's vendor-request commands over the device's transport: each checks its
// arguments, takes the command mutex for its exchange, builds the setup packet, and reports a
// failed transfer in its request's way (device error 2; with the SNMP USB-driver trap naming the
// call, or with a log line). Refused arguments send nothing; some also set device error 37.
// The device object owns one and reaches the scanner through it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "halvo/protocol/HalvoCommandOwner.h"
#include "platform/wintypes.h"
#include "transport/LinkChannel.h"

class CHalvoCommands {
public:
    // How a failed transfer is reported.
    enum class Failure : uint8_t {
        None,   // only the result
        Error,  // device error 2
        Trap,   // device error 2 and the USB-driver trap with the call text
        Log,    // device error 2 and an error line with the call text
    };

    explicit CHalvoCommands(HalvoCommandOwner& owner) : owner_(owner), link_(owner) {}
    CHalvoCommands(const CHalvoCommands&) = delete;
    CHalvoCommands& operator=(const CHalvoCommands&) = delete;

    // The link's carriers, requests 19 and 20.
    CLinkChannel& Link() { return link_; }

    int FPGACheck(uint8_t* status);
    int FPGASendProgramming(const void* data, uint32_t length);
    int WriteE2Prom(uint32_t address, const void* data, uint32_t length);
    int ReadE2Prom(uint32_t address, void* buffer, uint32_t length);
    // The 24-bit status word (its upper byte 0).
    int ReadSorterStatus(uint32_t* word);
    int SetImageLeds(const void* data, uint32_t length);
    int SetImageLeds2(const void* data, uint32_t length);
    // The photocell word, of the settings' photocellBytes.
    int GetPhotosStatus(uint16_t* status);
    int SetADGains(const void* data, uint32_t length);
    int SetADOffsets(const void* data, uint32_t length);
    // One data set (kind 0 magnetic samples, 1 front, 2 rear, 3 motor history) of `length`
    // bytes, a multiple of 128; `received` (or null) gets the bytes kept in `buffer`.
    int ReadAcquiredData(uint32_t kind, uint32_t logArgument, void* buffer, uint32_t length, uint32_t* received,
                         int selectorBit);
    // The direct form: at most 254 whole blocks of 512 bytes after a 3-byte header.
    int SendInkjetData(int first, int second, const void* data, uint32_t length);
    // A print job: its header (request 40), then `length` bytes (whole blocks) on the bulk OUT
    // pipe, in one hold of the command mutex; a failure is reported with `callText`.
    int SendInkjetJob(const uint8_t* header, uint32_t headerLength, const void* data, uint32_t length,
                      const char* callText);
    void SetPrintHeadPulse(int on);
    int SendDeviceFeatures();
    int SendHWAcquisitionDPI(uint32_t front1, uint32_t front2, uint32_t rear1, uint32_t rear2);
    int SendHWAcquisitionDPI2(uint32_t front1, uint32_t front2, uint32_t rear1, uint32_t rear2);
    // A scanner that keeps numbered acquisition settings (0 the current one, 1 to 10 those of
    // its passes; requests 53 and 129 with the number in wIndex): the resolution codes of the
    // first front and rear resolutions (600 dpi too; the second ones only checked), and the scan
    // colour codes of both sides. 1 when sent; 0 with device error 37 for a value without a code
    // (nothing sent), or with device error 2 (and for the resolutions the USB-driver trap) when
    // the transfer failed.
    int SendSettingDpi(uint32_t front1, uint32_t front2, uint32_t rear1, uint32_t rear2, uint16_t setting);
    int SendSettingScanColour(uint32_t frontMode, uint32_t rearMode, uint16_t setting);
    static uint8_t AcquisitionResolutionCode(uint32_t dpi);
    int DoubleFeedingDetection(int setting);
    int DoubleFeedingDetectionResult(uint8_t* result);
    int GetUltrasoundDfdResult(void* buffer, uint32_t length);
    int FPGARs232Write(const void* data, uint32_t length);
    int FPGARs232GetLen(uint8_t* waiting);
    int FPGARs232Read(void* buffer, uint32_t length);
    int RebootBoard();
    int ReadPrinterStatus(void* buffer, uint32_t length);
    int EnableQvtWarming(uint32_t enable);
    int ReadQvtTemperature(void* out, uint32_t length);
    int SetQvtWarmingTargetTemperature(uint32_t target);
    int GetMagCardData(void* buffer, uint32_t length);
    int EnableMagcardPolling(int on);
    // The photocell DAC table (as many levels as the settings' photocellDacs).
    int ReadPhotocellDacs(uint8_t* levels, uint32_t length);
    int GetPhotocellByte(uint32_t photocell, uint8_t* level);
    int SetPhotocellDac(uint32_t photocell, uint32_t level);
    int ReadDocumentLength(uint32_t* length);
    // The sorter error code and its three data words.
    int ReadSorterError(uint32_t words[4]);
    // The 8-byte size record of a data selector.
    int ReadImageSize(uint16_t selector, uint8_t reply[8]);
    // The two 32-bit sizes of the scanner's own JPEG encoding of a side (wValue 1 front, 2 rear).
    int ReadJpegSizes(uint16_t value, uint8_t reply[8]);
    int SendFrankingSensorPWM(uint32_t level);
    int SendFrankingParam1(uint32_t level);
    // The firmware log or the motor history: the byte count of request 89, then as many bytes
    // on read selector 6.
    int ReadServiceLog(std::vector<uint8_t>* log);
    int BinarizationTest();
    int BinarizationTest(const uint16_t* settings);
    int BinarizationReadParams(void* buffer, uint32_t length);
    // `switches` are a document's four switch words, or null.
    int SendOperationsFlags(const uint32_t* switches, uint32_t first, uint32_t second, uint32_t third);
    // Request 96 as it stands: the operations flags for the document type of that code.
    int SendOperationsFlagsWord(uint16_t flags, uint16_t docTypeCode);
    int ReadJamDetails(uint8_t details[4]);
    int SendReloadFlashParams();
    // The same with the wValue and wIndex of a scanner that reloads one part of its parameters.
    int SendReloadFlashParams(uint16_t value, uint16_t index);
    // Request 100 alone, without the pause before it.
    int ReloadFlashParamsRequest(uint16_t value, uint16_t index);
    // A scanner that describes its flash: resource `resource`'s 12-byte entry (request 101; 1, or
    // 0 with device error 2) and the 128-byte layout block (request 102; 0 without an error).
    int ReadFlashResource(uint16_t resource, uint8_t reply[12]);
    int ReadFlashLayoutBlock(uint8_t block[128]);
    // wValue 0xFFFF reads the 64-byte block, any other value sends it.
    int GenericDiagCmd(uint16_t value, uint16_t index, uint8_t* block);
    int SendCompressionSettings(uint32_t front, uint32_t rear);
    static uint8_t GetScanColourCode(uint32_t colourMode);
    int SendScanColour(uint32_t frontMode, uint32_t rearMode);
    // Settings: three switch words and a 16-bit value, or null for the one-byte record.
    struct PauseSettings {
        uint32_t switches[3];
        uint16_t value;
    };
    int SendPause(uint32_t pause, const PauseSettings* settings);
    int SendPostAcquisitionCommand(uint32_t code, uint8_t value1, uint8_t value2);
    int EnableFeeder(int enable);
    // Feeder `feeder` (0 the track's, 1 the automatic document feeder's) on or off: request 132
    // with wIndex the feeder.
    int EnableFeeder(int enable, uint16_t feeder);
    // The automatic document feeder's command byte with its parameter (request 190), and its
    // reply (request 191): {non-zero once it answered, its status, its result character}.
    int SendAdfCommand(uint8_t command, uint8_t parameter);
    int ReadAdfReply(uint8_t reply[3]);
    // The version word (request 223) and the description text (request 225; empty when it
    // cannot be read), `text` with room for 65 characters.
    int ReadFwVersion(uint32_t* version, char* text);
    int GrabMicr(uint16_t value, uint16_t index);
    // Mode 0 uses request 233, any other 229.
    int TestMotor(uint32_t mode, uint16_t pwm, uint16_t motor, const uint8_t profile[16]);
    int GetMotorStats(uint8_t stats[22]);
    int CisTest(const uint8_t parameters[16]);
    // The first `length` bytes (1 to 255) of a CIS parameter record.
    int CisTest(const uint8_t* parameters, uint32_t length);
    int TestPrintHead();
    int TestJpegEncode();
    int SendMotorControlParams(uint32_t table, int storeInFlash, const uint8_t data[64]);
    int ReadMotorControlParams(uint32_t table, uint8_t data[64]);
    int GetMICRFifoSizes(uint32_t sizes[8]);
    int SolenoidCommand();
    int LedToggle(uint32_t request);
    int SendTestMode(uint32_t mode, const void* data, uint32_t length);
    // The bytes of 16-bit magnetic samples waiting (twice the scanner's count).
    int ReadMicrSize(uint32_t* bytes);
    // The captured magnetic samples, at most `capacity` bytes.
    int ReadMicrWaveform(uint32_t value, void* buffer, uint32_t capacity, uint32_t* received);

    // The flash blocks on read selector 5: the 2112-byte historical block (request 208) and the
    // 528-byte manufacturing block (211); request 209 resets one counter group; request 210
    // and the block on the bulk OUT pipe replace the manufacturing block, then the PROM status
    // is polled every 250 ms until it is 0 (at most `kPromPolls` polls).
    int ReadHistoricalBlock(uint8_t block[2112]);
    int ResetHistoricalGroup(uint32_t group);
    int ReadManufacturingBlock(uint8_t block[528]);
    int WriteManufacturingBlock(const uint8_t block[528]);
    static constexpr uint32_t kPromPolls = 120;

    // The flash: a flash command of request 212, 226, 227 or 236 with `value` as wValue
    // (`extra` is only logged; any other request sends nothing and fails); the flash from
    // `firstPage` on, request 212 announcing `pages` from `firstPage` (wIndex) and `size` bytes
    // on read selector 5; a write, request 226 announcing `pages`
    // and `sent` bytes on the bulk OUT pipe from a copy of the `size` bytes of `data` padded with
    // zeros, so that no byte past the caller's is read; the PROM status byte (request 237).
    int SendFlashCommand(uint32_t command, uint32_t value, uint32_t extra);
    int ReadFlashImage(uint8_t* buffer, uint32_t size, uint16_t pages, uint16_t firstPage);
    int SendFlashData(const uint8_t* data, uint32_t size, uint16_t pages, uint32_t sent);
    int ReadPromStatus(uint8_t* status);
    // The PROM status polled every `pollMs` until it is `status`, under the command mutex; a
    // scanner that never reaches it is given up after as long as `kPromPolls` polls of the
    // branch's 250 ms take. 1, or 0 with device error 2.
    int FlashWaitForStatus(uint8_t status, DWORD pollMs);

    // The CIS values (request 80, wIndex `mode`): a record of 18 or 22 bytes; the mini CIS
    // calibration (request 82, wValue the mode, wIndex the target level). The caller holds the
    // command mutex when it reads the values in a loop.
    int ReadCisValues(uint8_t* record, uint32_t length, uint16_t mode);
    int StartMiniCisCalibration(uint16_t mode, uint16_t target);
    // The compensation tables: request 98 and `length` bytes read on selector 5, request 99
    // with `value` and `length` bytes (none for 0) on the bulk OUT pipe.
    int ReadCompensationTables(uint8_t* tables, uint32_t length);
    int WriteCompensationTables(uint16_t value, const uint8_t* tables, uint32_t length);
    // A scanner that keeps a stored compensation set per resolution and a working set per
    // acquisition setting: the stored set of `value` (request 98 with `value` and `length` bytes
    // on selector 5, once the caller had the parameters reloaded from flash with `value` and
    // index 1), and
    // the working set of setting `setting` (request 99 with `value` and the setting, then
    // `length` bytes on the bulk OUT pipe, then with `programmed` the PROM status polled until
    // the scanner has put the set into its flash). 1, or 0 with device error 2.
    int ReadStoredCompensationSet(uint16_t value, uint8_t* set, uint32_t length);
    int WriteCompensationSet(uint16_t value, uint16_t setting, const uint8_t* set, uint32_t length,
                             bool programmed = false);

    HalvoCommandOwner& Owner() { return owner_; }

    // The requests, one row each of one table: its number, direction and way of reporting a
    // failure.
    enum class Row : uint8_t;

private:
    // One request of `row`; the caller holds the command mutex and reports a failure. An IN
    // request must bring its whole reply unless `received` takes the count.
    bool Send(Row row, uint16_t value, uint16_t index, void* data, uint32_t length, uint32_t* received = nullptr);
    // One request of `row` under the command mutex, reported in the row's way when it fails.
    bool Exchange(Row row, uint16_t value, uint16_t index, void* data, uint32_t length, const char* callText,
                  uint32_t* received = nullptr);
    void Report(Failure failure, const char* callText);
    int Refuse(int line);
    // The photocell DACs of the settings, at most kMaxPhotocellDacs.
    static constexpr uint32_t kMaxPhotocellDacs = 8;
    uint32_t PhotocellDacs() const;
    // A request of `row` without data: 1 when it went through.
    int Signal(Row row, uint16_t value = 0, uint16_t index = 0, const char* callText = "");
    // Request `row`, then `length` bytes of its block on read selector 5; the caller holds the
    // command mutex.
    bool ReadBlock(Row row, uint8_t* block, uint32_t length, uint16_t value = 0);
    // The resolution record of the four resolutions (600 dpi with `highResolution`) and the scan
    // colour record of both modes, with `setting`: nullopt when a value has no code, else whether
    // the request went through.
    std::optional<bool> ExchangeDpi(const uint32_t (&dpi)[4], uint16_t setting, bool highResolution);
    std::optional<bool> ExchangeScanColour(uint32_t frontMode, uint32_t rearMode, uint16_t setting);
    // The PROM status polled every `pollMs` until it is `status`; the caller holds the command
    // mutex.
    bool WaitForPromStatus(uint8_t status, DWORD pollMs = kBranchPromPollMs);
    static constexpr DWORD kBranchPromPollMs = 250;

    HalvoCommandOwner& owner_;
    CLinkChannel link_;
};
