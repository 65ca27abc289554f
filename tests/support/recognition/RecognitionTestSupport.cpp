// Reading model code lines through the recognisers.
#include "support/recognition/RecognitionTestSupport.h"

#include <algorithm>

#include "recognition/Trelvin.h"

namespace sorvel::test {

namespace {

std::string Printed(int status, const char* line) {
    if (status != 0) return "#" + std::to_string(status);
    std::string text(line);
    std::reverse(text.begin(), text.end());
    return text;
}

}  // namespace

Selection SelectBuiltin(uint32_t family) {
    Selection s;
    VstSetTrainingSet(family, 0, &s.matrixVersion, nullptr, 0, 0, &s.headVersion, &s.family);
    s.retryRejects = family == kVstQuirn;
    return s;
}

std::string ReadE13bWaveform(const Selection& selection, std::vector<double> samples, int spacesMode) {
    char line[1000];
    const int status =
        VstReadCodeline(samples.data(), static_cast<uint32_t>(samples.size()), line, 1000, '?', 0, nullptr, 0,
                        spacesMode, 0, 0, 0, 0, 1, 1, 1, 0, selection.family, selection.headVersion,
                        selection.matrixVersion, 0, nullptr, 0, selection.retryRejects ? 1 : 0);
    return Printed(status, line);
}

std::string ReadCmc7Waveform(const std::vector<double>& samples, int spacesMode) {
    char line[1000];
    const int status = VstReadCmc7Codeline(samples.data(), static_cast<uint32_t>(samples.size()), line, 1000, '?', 0,
                                           nullptr, 0, spacesMode, 0, nullptr, 0);
    return Printed(status, line);
}

std::string ReadE13b(const Selection& selection, const std::string& text, const codeline::SignalOptions& options,
                     int spacesMode) {
    return ReadE13bWaveform(selection, codeline::SynthesizeSignal(text, options).samples, spacesMode);
}

std::string ReadCmc7(const std::string& text, const codeline::SignalOptions& options, int spacesMode) {
    return ReadCmc7Waveform(codeline::SynthesizeSignal(text, options).samples, spacesMode);
}

const std::vector<std::string> kE13bLines = {
    ":021000021: 1234567890< 0123",     ":111000025:  000123456789<  ;0000012550;",
    "<0071<  :063100277: 4381=2209< 4", ":322271627: 0083 11 <  ;0000150000;",
    "1052 :041215663:  1000 =23 8976<",
};

const std::vector<std::string> kCmc7Lines = {
    "0012345 >000001234567< 3000000123:",
    "1234567 <011002345678> 000123456789;",
    "9876543 =30004< 00099887766= 5",
    ":1054321 ;8000500010> 77",
};

}  // namespace sorvel::test
