// The page scanner's tone settings and device description, as its manufacturing record gives
// them: the GVLBC post-processing values of grey (GL) and true-colour (TC) images (vertical
// streaks, gamma, brightness and contrast), and the sensors, start pixels and mechanical
// values the feeding, printing and cropping use.
#pragma once

#include <cstddef>
#include <cstdint>

#include "halvo/documents/ScannerFranking.h"

namespace page {

inline constexpr size_t kManufacturingRecordBytes = 528;

// One set of GVLBC values with the steps they switch on.
struct GvlbcSet {
    bool enabled = false;
    bool streaks = false;
    bool gammaOn = false;
    bool brightnessContrast = false;
    uint32_t window = 10;
    uint32_t darkThreshold = 40;
    uint32_t tolerance = 30;
    float gamma = 1.8f;
    float brightness = 0.0f;
    float contrast = 0.8f;
};

struct GvlbcSettings {
    GvlbcSet colour;  // TC
    GvlbcSet grey;    // GL
    bool fromRecord = false;
};

// The defaults of both sets (grey gamma 1.8, colour gamma 1.6), their steps derived.
GvlbcSettings DefaultGvlbc();
// The steps a set's values switch on: streaks when any streak value is not 0, gamma when the
// gamma is not 0, brightness and contrast when either is not 0; enabled when any is.
void DeriveGvlbcSteps(GvlbcSet& set);

struct DeviceDescription {
    char serialNumber[11] = {};  // nine decimal digits
    uint8_t boardMajor = 0;
    uint8_t boardMinor = 0;
    uint8_t mechanicalReversibility = 1;  // snippets for the pocket decision need it
    uint8_t secondFeature = 1;
    uint32_t micrHead = 1;
    bool cisG = false;
    bool cisGIr = false;
    bool cisRgbIr = false;
    bool pixelInterleaved[2] = {};
    halvo::ScannerFranking franking;
    uint32_t clock1 = 66000000;
    uint32_t clock2 = 66000000;
    uint32_t encoderFilter = 8;
    uint32_t word76 = 0;
    uint32_t words80To88[3] = {};
    uint32_t startPixel300 = 0;
    uint32_t startPixel600 = 0;
    uint32_t startPixel600Rigid = 0;
};

// What a record read gives: the description, the printer's minimum trail offset (0 for none)
// and the GVLBC mode word.
struct RecordReading {
    DeviceDescription description;
    uint32_t minimumTrailOffset = 0;
    uint32_t gvlbcMode = 0;
};

// The description of the record (null when it could not be read: every field its default). A
// defaulted field takes the record's word only when that is neither 0 nor 0xFFFFFFFF.
RecordReading ReadRecord(const uint8_t* record);

// The GVLBC settings after a record's mode word: 0 both default sets, not from the record; 1
// the twelve values of the record (whole numbers, taken as they are), from the record; any
// other mode leaves `settings` as they were. The steps are derived again either way.
void ApplyGvlbcMode(const uint8_t* record, uint32_t mode, GvlbcSettings& settings);

}  // namespace page
