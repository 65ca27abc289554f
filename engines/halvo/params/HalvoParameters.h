// The Halvo device's parameters: the host's device-parameter record checked for this scanner
// with the registry overrides applied, the record in force with the acquisition settings and
// printing switches derived from it, the image counts, the overrides applied when feeding
// starts and the hand-drop delay. A refused record changes nothing of what is in force.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "common/DeviceParameters.h"
#include "common/ParamsOverride.h"
#include "device/DocTypeParameters.h"
#include "halvo/params/HalvoFormatRules.h"

namespace halvo {

// What the checks know of the device when a record comes.
struct ParameterFacts {
    uint32_t maxPacketSize = 64;  // 64 full-speed host, 512 high-speed host
    CisSensor sensor;
    bool printerPresent = false;
    uint32_t printHeadType = 0;  // 1 the head that prints in qualities 1 and 2
    uint32_t pockets = 1;
    int ocrEngineStarted = 0;     // the recognition context's front end
    int modelsState = 0;          // the neural recogniser's model loading; 2 done
    bool fontReplacement = true;  // the MICR+OCR font replacement switch
    uint32_t snippetFrontResolution = 0;
    uint32_t snippetRearResolution = 0;

    bool HighSpeedUsb() const { return maxPacketSize == 512; }
    bool MicrOcrAvailable() const { return ocrEngineStarted != 0 || modelsState == 2; }
};

// The device a parameter set works for.
class ParametersOwner {
public:
    virtual uint32_t LogSerial() const = 0;
    virtual int SetDeviceError(uint32_t code, int line) = 0;
    virtual void SendDeviceErrorTrap(int32_t type, const char* text) = 0;
    virtual ParameterFacts Facts() const = 0;

protected:
    ~ParametersOwner() = default;
};

// The acquisition of each side (front, rear) that the record in force asks of the scanner.
struct Acquisition {
    uint32_t colour[2] = {};
    uint32_t resolution[2] = {kMaxAcquisitionResolution, kMaxAcquisitionResolution};
    uint32_t depth[2] = {8, 8};
};

struct PrintingSwitches {
    bool printerEnabled = false;
    uint32_t quality = 0;
    bool endAligned = false;
    bool perDocument = false;  // print data per document
    bool virtualEndorsement = false;
};

// What the overrides read when feeding starts set in the device.
struct FeedingOverrides {
    std::optional<uint32_t> handDropDelayMs;
    // Brightness and contrast of each side (front, rear), each the entry minus 100, when both
    // entries of the side are present.
    std::optional<std::array<int, 2>> adjustment[2];
    uint8_t destPocket = 0;
    DWORD ocrFont = 0;
    DWORD ocrThreshold = 0;
    int32_t frankingTrailingEdgeAlign = -1;
    DWORD frankingStartPos = 0;
    OverrideEntry pdfFileName{};
    // PrinterText to PrinterFontName, whole.
    std::array<OverrideEntry, 10> printer{};
};

// The hand-drop delay of a device: 25 to 60000 ms, kept in 25-ms polling ticks (0 until set).
class HandDropDelay {
public:
    // 1, or 0 for a delay outside 25 to 60000 ms, which changes nothing.
    int Set(uint32_t milliseconds);
    uint32_t Ticks() const { return ticks_; }

private:
    std::atomic<uint32_t> ticks_{0};
};

// The overrides of feeding read again from `overrides` into `out`, the hand-drop delay put in
// force in `handDrop`. The image adjustments are the four entries from `firstAdjustmentEntry` on:
// front brightness, front contrast, rear brightness, rear contrast. 0 without the override
// object (null).
int LoadFeedingOverrides(CParamsOverride* overrides, uint32_t logSerial, DWORD firstAdjustmentEntry,
                         HandDropDelay& handDrop, FeedingOverrides* out);

// The device-parameter record in force on a device of the branch and what it derives, whichever
// object of its engine holds them: the branch's device and its feeding read them here.
class ParametersInForce {
public:
    // Checks the host's record and, accepted, puts it in force: 1. Refused: 0 with the device
    // error set, nothing in force changed.
    virtual int SetDeviceParameters(_DeviceParameters record) = 0;
    // The checks of going on line: 1 when the device may go on line, else 0 with the device
    // error set, nothing in force changed.
    virtual int OnLine() = 0;
    virtual _DeviceParameters Current() const = 0;
    virtual Acquisition CurrentAcquisition() const = 0;
    virtual PrintingSwitches Printing() const = 0;
    virtual bool MicrOcr() const = 0;
    // The overrides of feeding, read again; the hand-drop delay goes in force. 0 without the
    // override object.
    virtual int LoadOverrides(FeedingOverrides* out) = 0;
    virtual int SetHandDropDelay(uint32_t milliseconds) = 0;
    virtual uint32_t HandDropDelayTicks() const = 0;

protected:
    ~ParametersInForce() = default;
};

class CHalvoParameters final : public ParametersInForce {
public:
    // `overrides` may be null: the device then has no override object.
    CHalvoParameters(ParametersOwner& owner, CParamsOverride* overrides);
    CHalvoParameters(const CHalvoParameters&) = delete;
    CHalvoParameters& operator=(const CHalvoParameters&) = delete;

    // Checks `record` with the overrides applied and, accepted, puts it in force with what it
    // derives: 1. Refused: 0, device error 37 and the SNMP device-error trap with the reason.
    int SetDeviceParameters(_DeviceParameters record) override;
    // The Halvo record has nothing left to check at going on line: 1.
    int OnLine() override { return 1; }
    int CheckParametersRange(const _DeviceParameters& record) const;
    ImageCounts CountImages(const _DeviceParameters& record) const;
    int LoadDevParamsOverrides(_DeviceParameters& record);
    int LoadOverrides(FeedingOverrides* out) override;
    int SetHandDropDelay(uint32_t milliseconds) override { return handDrop_.Set(milliseconds); }
    uint32_t HandDropDelayTicks() const override { return handDrop_.Ticks(); }

    // The state a feeding step goes on with for this host's speed: `a` on a full-speed host
    // (`b` when the record in force has no image), on a high-speed host `a` with a true-colour
    // acquisition, else `c`; none for another packet size.
    std::optional<uint32_t> SelectFeedingStateForSpeed(uint32_t a, uint32_t b, uint32_t c) const;

    _DeviceParameters Current() const override;
    Acquisition CurrentAcquisition() const override;
    PrintingSwitches Printing() const override;
    bool MicrOcr() const override;

private:
    struct Accepted {
        bool micrOcr = false;
        PrintingSwitches printing;
        Acquisition acquisition;
    };
    // Why a record was refused: the log line's text (without its dash) and the trap's text
    // where it differs.
    struct Refusal {
        std::string log;
        std::string trap = {};
    };
    // The checks from the MICR+OCR rule on, deriving what `record` puts in force.
    std::optional<Refusal> Derive(_DeviceParameters& record, bool fontReplaced, const ParameterFacts& facts,
                                  Accepted& accepted) const;
    int Refuse(const Refusal& refusal) const;

    ParametersOwner& owner_;
    CParamsOverride* overrides_;
    mutable std::mutex mutex_;
    _DeviceParameters current_;  // under mutex_
    Accepted accepted_;          // under mutex_
    HandDropDelay handDrop_;
};

}  // namespace halvo
