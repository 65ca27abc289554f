// Helpers of the recognition tests: reading model code lines as a device does.
#pragma once

#include <string>
#include <vector>

#include "codeline/MagneticSignal.h"

namespace sorvel::test {

// The training-set selection a device holds, and whether its family's rejects get a retry.
struct Selection {
    uint32_t family = 0;
    uint32_t headVersion = 0;
    uint32_t matrixVersion = 0;
    bool retryRejects = false;
};

// Selects the family's built-in set, as a device without a training file does; the Quirn
// family's device retries rejects.
Selection SelectBuiltin(uint32_t family);

// Reads a processed waveform, in reading order, as a device does (spaces mode 2 unless given,
// reject symbol '?') and turns the result round into printed order; "#<status>" on failure.
std::string ReadE13bWaveform(const Selection& selection, std::vector<double> samples, int spacesMode = 2);
std::string ReadCmc7Waveform(const std::vector<double>& samples, int spacesMode = 2);

// The same for a printed line's model signal.
std::string ReadE13b(const Selection& selection, const std::string& text, const codeline::SignalOptions& options,
                     int spacesMode = 2);
std::string ReadCmc7(const std::string& text, const codeline::SignalOptions& options, int spacesMode = 2);

// Code lines as printed on cheques, for each font.
extern const std::vector<std::string> kE13bLines;
extern const std::vector<std::string> kCmc7Lines;

}  // namespace sorvel::test
