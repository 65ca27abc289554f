#include "page/images/ToneSettings.h"

#include "transport/SerialNumber.h"

namespace page {
namespace {

// Byte offsets of the record's words.
constexpr uint32_t kSerialWord = 0;
constexpr uint32_t kHardwareLevel = 8;
constexpr uint32_t kSensorFlags = 12;
constexpr uint32_t kClock1 = 56;
constexpr uint32_t kClock2 = 60;
constexpr uint32_t kMicrHead = 64;
constexpr uint32_t kEncoderFilter = 72;
constexpr uint32_t kWord76 = 76;
constexpr uint32_t kWord80 = 80;
constexpr uint32_t kStartPixel300 = 112;
constexpr uint32_t kStartPixel600 = 116;
constexpr uint32_t kStartPixel600Rigid = 120;
constexpr uint32_t kGvlbcMode = 140;
constexpr uint32_t kGreyValues = 144;
constexpr uint32_t kColourValues = 168;
constexpr uint32_t kMinimumTrailOffset = 196;

// The record's words, read as every scanner of the branch reads them.
constexpr auto& Word = halvo::RecordWord;
constexpr auto& WordOr = halvo::RecordWordOr;

void ReadSet(const uint8_t* record, uint32_t offset, GvlbcSet& set) {
    set.window = Word(record, offset);
    set.darkThreshold = Word(record, offset + 4);
    set.tolerance = Word(record, offset + 8);
    set.gamma = float(Word(record, offset + 12));
    set.brightness = float(Word(record, offset + 16));
    set.contrast = float(Word(record, offset + 20));
}

}  // namespace

void DeriveGvlbcSteps(GvlbcSet& set) {
    set.streaks = set.window != 0 || set.darkThreshold != 0 || set.tolerance != 0;
    set.gammaOn = set.gamma != 0.0f;
    set.brightnessContrast = set.brightness != 0.0f || set.contrast != 0.0f;
    set.enabled = set.streaks || set.gammaOn || set.brightnessContrast;
}

GvlbcSettings DefaultGvlbc() {
    GvlbcSettings settings;
    settings.colour.gamma = 1.6f;
    DeriveGvlbcSteps(settings.colour);
    DeriveGvlbcSteps(settings.grey);
    return settings;
}

RecordReading ReadRecord(const uint8_t* record) {
    RecordReading reading;
    DeviceDescription& d = reading.description;
    if (record) {
        FormatSerialNumber(d.serialNumber, sizeof d.serialNumber, Word(record, kSerialWord));
        const uint32_t level = Word(record, kHardwareLevel);
        d.boardMajor = uint8_t(level >> 16);
        d.boardMinor = uint8_t(level);
    }
    const uint32_t sensors = Word(record, kSensorFlags);
    d.cisG = (sensors >> 2) & 1;
    d.cisGIr = sensors & 1;
    d.cisRgbIr = (sensors >> 1) & 1;
    d.pixelInterleaved[0] = (sensors >> 3) & 1;
    d.pixelInterleaved[1] = (sensors >> 4) & 1;
    d.micrHead = WordOr(record, kMicrHead, d.micrHead);
    d.franking = halvo::ReadScannerFranking(record);
    d.clock1 = WordOr(record, kClock1, d.clock1);
    d.clock2 = WordOr(record, kClock2, d.clock2);
    d.encoderFilter = WordOr(record, kEncoderFilter, d.encoderFilter);
    d.word76 = WordOr(record, kWord76, d.word76);
    for (uint32_t i = 0; i < 3; ++i) d.words80To88[i] = Word(record, kWord80 + 4 * i);
    d.startPixel300 = Word(record, kStartPixel300);
    d.startPixel600 = Word(record, kStartPixel600);
    d.startPixel600Rigid = Word(record, kStartPixel600Rigid);
    reading.minimumTrailOffset = Word(record, kMinimumTrailOffset);
    reading.gvlbcMode = Word(record, kGvlbcMode);
    return reading;
}

void ApplyGvlbcMode(const uint8_t* record, uint32_t mode, GvlbcSettings& settings) {
    if (mode == 0) {
        settings = DefaultGvlbc();
    } else if (mode == 1 && record) {
        ReadSet(record, kGreyValues, settings.grey);
        ReadSet(record, kColourValues, settings.colour);
        settings.fromRecord = true;
    }
    DeriveGvlbcSteps(settings.grey);
    DeriveGvlbcSteps(settings.colour);
}

}  // namespace page
