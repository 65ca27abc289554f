// A short run of the MICR+OCR accuracy tool's decks through the API: simulated cheques, some with
// damaged magnetic ink, read magnetically and optically and combined. The combined line reads no
// character wrong and is exact at least as often as the better of the two readings alone.
#include <gmock/gmock.h>

#include <algorithm>

#include "support/api/MicrOcrDeckHost.h"

namespace sorvel::test {
namespace {

// Seeds of cheques no recogniser was trained on (nor the tool's full run reads).
constexpr uint32_t kE13bSeed = 0x0ace1000, kCmc7Seed = 0x0ace2000;

class MicrOcrAccuracy : public MicrOcrDeckHost {};

TEST_F(MicrOcrAccuracy, TheCombinedLineIsNeverWorseThanTheBetterReadingAndMisreadsNothing) {
    const struct {
        const char* name;
        codeline::Font font;
        uint32_t seed;
    } kFonts[] = {{"E-13B", codeline::Font::E13B, kE13bSeed}, {"CMC-7", codeline::Font::CMC7, kCmc7Seed}};
    for (const auto& f : kFonts) {
        SCOPED_TRACE(f.name);
        const Readings r = Run(f.font, 6, f.seed);
        EXPECT_THAT(r.faults, ::testing::IsEmpty());
        ASSERT_EQ(r.combined.Lines(), 6);
        EXPECT_EQ(r.combined.Substitutions(), 0) << ::testing::PrintToString(r.misread);
        EXPECT_GE(r.combined.ExactLines(), std::max(r.magnetic.ExactLines(), r.optical.ExactLines()));
        EXPECT_GE(r.combined.Right(), std::max(r.magnetic.Right(), r.optical.Right()));
        // The damaged cheques' magnetic lines had rejects for the optical reading to fill.
        EXPECT_GT(r.magnetic.Rejects(), 0);
    }
}

}  // namespace
}  // namespace sorvel::test
