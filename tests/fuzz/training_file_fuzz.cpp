// The magnetic recogniser's training-set reader on any file, with its CRC made to fit so that
// the checks behind it are reached: a set it accepts is used to read a realistic E-13B line
// and released again.
#include <cstring>
#include <vector>

#include "codeline/MagneticSignal.h"
#include "common/Crc32Static.h"
#include "recognition/Trelvin.h"
#include "recognition/TrainingFile.h"

namespace {

const std::vector<double>& LineSamples() {
    static const std::vector<double> samples =
        codeline::SynthesizeSignal(":021000021: 1234567890< 0123",
                                   codeline::RealisticOptions(codeline::Font::E13B, kVstQuirn, 5))
            .samples;
    return samples;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < trelvin::kHeaderSize + 4 || size > (size_t{1} << 24)) return -1;
    std::vector<uint8_t> file(data, data + size);
    uint32_t crc = 0;
    CCrc32Static::ComputeCrc32(file.data(), static_cast<uint32_t>(size - 4), crc);
    std::memcpy(file.data() + size - 4, &crc, 4);

    const trelvin::TrainingFileHeader header = trelvin::ReadHeader(file.data());
    uint32_t matrixVersion = 0;
    if (VstReadTrainingFile(file.data(), nullptr, header.family, &matrixVersion, header.headVersion, size) != 1)
        return 0;
    std::vector<double> samples = LineSamples();
    char line[kVstMaxCodelineLength + 1];
    uint32_t end = 0;
    VstReadCodeline(samples.data(), static_cast<uint32_t>(samples.size()), line, 1000, '?', 2, nullptr, 0, 2, 0, 0, 0,
                    0, 1, 1, 1, 0, header.family, header.headVersion, matrixVersion, 0, &end, 0,
                    header.family == kVstQuirn ? 1 : 0);
    VstReleaseTrainingSet(header.family, header.headVersion, matrixVersion);
    return 0;
}
