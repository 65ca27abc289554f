// The device-parameter cases of the Halvo checks as a host sees them: each case's record as its
// bytes, with what a device with the given facts does with it. A program that speaks the device
// API's own record types includes this header, not the engine's.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace sorvel::test {

inline constexpr size_t kParameterRecordBytes = 520;
using ParameterRecordBytes = std::array<unsigned char, kParameterRecordBytes>;

struct ParameterCaseRecord {
    const char* name;
    ParameterRecordBytes record;
    const char* refusal;  // the trap's text; null: accepted
    uint32_t colour[2];
    uint32_t resolution[2];
};

// The cases whose device is a full-speed Halvo scanner without printer, with one pocket, no
// kind of CIS told, and the magnetic-plus-optical reading available or not (which only a
// record that reads the code line sees).
std::vector<ParameterCaseRecord> FullSpeedScannerCases(bool micrOcrAvailable);
ParameterRecordBytes BaseRecordBytes();

}  // namespace sorvel::test
