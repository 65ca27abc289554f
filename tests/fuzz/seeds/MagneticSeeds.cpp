// Seeds of the magnetic recogniser's readers: a small training set written by the set writer
// from the built-in tables, and the scanner's raw sample blocks of simulated cheques in both
// fonts.
#include "documents/DocumentMaker.h"
#include "documents/MagneticSamples.h"
#include "recognition/BuiltinTrainingSets.h"
#include "recognition/TrainingFile.h"
#include "seeds/Seeds.h"

namespace fuzz {

void WriteTrainingFileSeeds(const SeedFolder& folder) {
    // Two samples of each class of the built-in Lorix set, with its identity.
    const trelvin::BuiltinFile builtin = trelvin::BuiltinTrainingFile(0);
    const trelvin::TrainingTables& all = *trelvin::BuiltinTables(0);
    trelvin::TrainingFileHeader header = trelvin::ReadHeader(builtin.bytes);
    header.samplesPerClass = 2;
    std::vector<int32_t> samples, labels;
    for (uint32_t label = 1; label <= trelvin::kClassCount; ++label) {
        uint32_t taken = 0;
        for (uint32_t t = 0; t < all.samples && taken < header.samplesPerClass; ++t) {
            if (all.labels[t] != static_cast<int32_t>(label)) continue;
            samples.insert(samples.end(), all.dataFast + size_t{t} * all.components,
                           all.dataFast + size_t{t + 1} * all.components);
            labels.push_back(static_cast<int32_t>(label));
            ++taken;
        }
    }
    trelvin::TrainingTables small = all;
    small.samples = static_cast<uint32_t>(labels.size());
    small.dataFast = samples.data();
    small.labels = labels.data();
    header.samplesPerClass = small.samples / trelvin::kClassCount;
    folder.Add("lorix-small.dat", trelvin::BuildTrainingFile(header, small));
}

void WriteMagneticBlockSeeds(const SeedFolder& folder) {
    const struct {
        const char* name;
        uint8_t font;  // the reader's font: 0 CMC-7, 1 E-13B, 2 automatic
        codeline::Font printed;
    } cheques[] = {
        {"e13b.raw", 1, codeline::Font::E13B},
        {"cmc7.raw", 0, codeline::Font::CMC7},
        {"automatic.raw", 2, codeline::Font::E13B},
    };
    for (const auto& c : cheques) {
        std::vector<uint8_t> block{c.font};
        const std::vector<uint8_t> samples = documents::MagneticSamples(documents::MakeCheque(c.printed, 3), {});
        block.insert(block.end(), samples.begin(), samples.end());
        folder.Add(c.name, block);
    }
}

}  // namespace fuzz
