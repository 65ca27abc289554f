// A simulated document's magnetic samples, processed as a device does and read by the engine's
// recogniser: the document's exact code line, in either font.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "documents/DocumentMaker.h"
#include "documents/MagneticSamples.h"
#include "support/recognition/RecognitionTestSupport.h"
#include "support/TestFolders.h"

namespace {

using namespace documents;
using sorvel::test::ReadCmc7Waveform;
using sorvel::test::ReadE13bWaveform;
using sorvel::test::SelectBuiltin;

// The device's processing: the offset is the mean of the whole groups of 64 samples, the
// distance from it times scale / 1000 x 0.25 x gain factor.
std::vector<double> Processed(const std::vector<uint8_t>& bytes, const MicrSettings& settings) {
    const size_t count = bytes.size() / 2 / 64 * 64;
    std::vector<double> samples(count);
    double sum = 0;
    for (size_t i = 0; i < count; ++i) sum += samples[i] = bytes[2 * i] | bytes[2 * i + 1] << 8;
    const double offset = sum / static_cast<double>(count);
    const double scale = settings.scale / 1000.0 * 0.25 * settings.gainFactor;
    for (double& s : samples) s = (s - offset) * scale;
    return samples;
}

std::string Read(const DocumentDescription& d, const MicrSettings& settings) {
    const std::vector<uint8_t> bytes = MagneticSamples(d, settings);
    EXPECT_EQ(bytes.size() % (2 * kMicrSampleGroup), 0u);
    EXPECT_LT(bytes.size() / 2, 19999u) << "more samples than a device takes";
    const std::vector<double> samples = Processed(bytes, settings);
    return d.font == codeline::Font::E13B ? ReadE13bWaveform(SelectBuiltin(settings.family), samples)
                                          : ReadCmc7Waveform(samples);
}

struct ReadCase {
    codeline::Font font;
    uint32_t seed;
    MicrSettings settings;
};

class MagneticSamples : public ::testing::TestWithParam<ReadCase> {};

TEST_P(MagneticSamples, ReadBackAsTheDocumentsCodeline) {
    const sorvel::test::TestFolders folders;
    const ReadCase& c = GetParam();
    const DocumentDescription d = MakeCheque(c.font, c.seed);
    EXPECT_EQ(Read(d, c.settings), d.codeline);
}

// Damaged magnetic ink changes the samples of that character only.
TEST(DamagedMagneticInk, ChangesTheSamplesOfItsCharacter) {
    DocumentDescription d = MakeCheque(codeline::Font::E13B, 7);
    const std::vector<uint8_t> clean = documents::MagneticSamples(d, {});
    d.micrDamage = {{0, 0.35, 0.5, 1}};
    const std::vector<uint8_t> damaged = documents::MagneticSamples(d, {});
    ASSERT_EQ(damaged.size(), clean.size());
    EXPECT_NE(damaged, clean);
    // The first printed character is read last: the samples before its place are the same.
    EXPECT_TRUE(std::equal(clean.begin(), clean.begin() + static_cast<ptrdiff_t>(clean.size() / 2), damaged.begin()));
}

INSTANTIATE_TEST_SUITE_P(Cheques, MagneticSamples,
                         ::testing::Values(ReadCase{codeline::Font::E13B, 1, {}}, ReadCase{codeline::Font::E13B, 2, {}},
                                           ReadCase{codeline::Font::E13B, 3, {}}, ReadCase{codeline::Font::E13B, 4, {}},
                                           ReadCase{codeline::Font::E13B, 5, {4000, 0.5, 3}},
                                           ReadCase{codeline::Font::CMC7, 1, {}}, ReadCase{codeline::Font::CMC7, 2, {}},
                                           ReadCase{codeline::Font::CMC7, 3, {2000, 1.0, 3}}));

// Without a code line under the head (a card, or a cheque fed upside down) nothing is read.
TEST(MagneticSamplesWithoutCodeline, GiveNoCharacters) {
    const sorvel::test::TestFolders folders;
    DocumentDescription upsideDown = MakeCheque(codeline::Font::E13B, 6);
    upsideDown.upsideDown = true;
    upsideDown.micrDamage = {{2, 0.35, 0.5, 1}};  // ink that never passes the head
    for (const DocumentDescription& d : {upsideDown, MakeCard(6)}) {
        const std::string read = Read(d, {});
        EXPECT_TRUE(std::none_of(read.begin(), read.end(), [](char ch) { return std::isdigit(ch); })) << read;
    }
}

}  // namespace
