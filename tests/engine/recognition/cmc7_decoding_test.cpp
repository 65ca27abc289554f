// CMC-7 decoding: the bar-gap code table, exact lines from model signals, spaces, rejects,
// the bounds of the line and decoders running at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "support/recognition/RecognitionTestSupport.h"
#include "recognition/Cmc7Decoder.h"
#include "support/TestFolders.h"

namespace {

using codeline::Font;
using codeline::RealisticOptions;
using sorvel::test::kCmc7Lines;
using sorvel::test::ReadCmc7;

// The decoder's named mutex lives in the test's own runtime folder.
class Cmc7Decoding : public ::testing::Test {
protected:
    sorvel::test::TestFolders folders;
};

TEST_F(Cmc7Decoding, TwoLongGapsOfTheSixGiveTheCharacter) {
    struct Case {
        std::vector<int> gaps;
        char character;
    } cases[] = {
        {{10, 20, 10, 10, 20, 10}, '8'}, {{10, 20, 20, 20, 10, 10}, '?'},  // three gaps reach the second-largest length
        {{10, 26, 10, 10, 20, 10}, '?'},                                   // 26 samples is never a long gap
        {{10, 25, 10, 10, 20, 10}, '8'}, {{11, 11, 11, 11, 11, 11}, '?'}, {{19, 19, 11, 12, 11, 10}, '>'},
    };
    for (const Case& c : cases) EXPECT_EQ(VstCmc7CharacterFromGaps(c.gaps.data(), '?'), c.character);

    // Every character of the table, from its two long gaps (counted 1 to 6 in reading order).
    const struct {
        char character;
        int first, second;
    } table[] = {{'1', 2, 6}, {'2', 4, 5}, {'3', 4, 6}, {'4', 3, 6}, {'5', 2, 3}, {'6', 2, 4}, {'7', 5, 6}, {'8', 2, 5},
                 {'9', 3, 5}, {'0', 3, 4}, {':', 1, 6}, {';', 1, 5}, {'<', 1, 4}, {'=', 1, 3}, {'>', 1, 2}};
    for (const auto& row : table) {
        std::vector<int> gaps(6, 11);
        gaps[static_cast<size_t>(row.first - 1)] = gaps[static_cast<size_t>(row.second - 1)] = 19;
        EXPECT_EQ(VstCmc7CharacterFromGaps(gaps.data(), '?'), row.character);
    }
}

TEST_F(Cmc7Decoding, ReadsPrintedLinesExactlyWithEveryHead) {
    for (int family = 0; family <= 2; ++family)
        for (size_t i = 0; i < kCmc7Lines.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "head " << family << " line " << i);
            EXPECT_EQ(ReadCmc7(kCmc7Lines[i], RealisticOptions(Font::CMC7, family, 300 + i * 4 + family)),
                      kCmc7Lines[i]);
        }
}

TEST_F(Cmc7Decoding, EmptyPositionsBecomeSpacesAsTheModeSays) {
    struct Case {
        int mode;
        const char* read;
    } cases[] = {{0, "12>"}, {1, "1 2 >"}, {2, "1  2   >"}};
    for (const Case& c : cases)
        EXPECT_EQ(ReadCmc7("1  2   >", RealisticOptions(Font::CMC7, 0, 8), c.mode), c.read) << c.mode;
}

TEST_F(Cmc7Decoding, InkBridgingALongGapGivesTheRejectSymbol) {
    const std::string text = kCmc7Lines[0];
    codeline::SignalOptions options = RealisticOptions(Font::CMC7, 0, 77);
    options.damage.push_back({3, 0.26, 0.40, 1});  // a smear over the 2's first long gap
    std::string expected = text;
    expected[3] = '?';
    EXPECT_EQ(ReadCmc7(text, options), expected);
}

// A bar printed in light ink gives edges of about a quarter of the line's peak height, their
// tops flattened by the head's blur; each head still reads the line.
TEST_F(Cmc7Decoding, WeakBarsAtAQuarterOfTheLineHeightAreRead) {
    const std::string text = kCmc7Lines[1];
    for (int family = 0; family <= 2; ++family) {
        codeline::SignalOptions options = codeline::VariedOptions(Font::CMC7, family, 5, codeline::Variation{});
        codeline::MagneticSignal signal = codeline::SynthesizeSignal(text, options);
        std::vector<double>& x = signal.samples;
        double height = 0;
        for (double v : x) height = std::max(height, std::abs(v));
        // In each character one bar, a different one from character to character, is weakened:
        // its rising and falling lobes, from zero crossing to zero crossing, are scaled down and
        // their tops cut flat at a quarter of the line's height.
        for (size_t n = 0; n < signal.characters.size(); ++n) {
            const codeline::CharacterSpan& span = signal.characters[n];
            size_t i = span.firstSample;
            while (i > 0 && x[i - 1] > 0) --i;
            for (size_t bar = 0; bar < n % 7; ++bar) {  // past the rising and falling lobes of a bar
                while (i < x.size() && x[i] >= 0) ++i;
                while (i < x.size() && x[i] < 0) ++i;
            }
            size_t end = i;
            while (end < x.size() && x[end] >= 0) ++end;
            while (end < x.size() && x[end] < 0) ++end;
            double peak = 0;
            for (size_t k = i; k < end; ++k) peak = std::max(peak, std::abs(x[k]));
            ASSERT_GT(peak, 0.3 * height);  // a bar, not the gap between two
            for (size_t k = i; k < end; ++k)
                x[k] = std::clamp(x[k] * 0.32 * height / peak, -0.25 * height, 0.25 * height);
        }
        EXPECT_EQ(sorvel::test::ReadCmc7Waveform(x), text) << "head " << family;
    }
}

// A document magnetised weakly (or a head of lower gain) gives a line whose characters' peaks
// average below the usual window level; every head reads it at 70 % of its gain.
TEST_F(Cmc7Decoding, AWeaklyMagnetisedLineIsReadWithEveryHead) {
    for (int family = 0; family <= 2; ++family)
        for (size_t i = 0; i < kCmc7Lines.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "head " << family << " line " << i);
            codeline::SignalOptions options = RealisticOptions(Font::CMC7, family, 300 + i * 4 + family);
            options.head.amplitude *= 0.7;
            EXPECT_EQ(ReadCmc7(kCmc7Lines[i], options), kCmc7Lines[i]);
        }
}

TEST_F(Cmc7Decoding, StatusesAndTheBoundOfTheLine) {
    const std::vector<double> samples =
        codeline::SynthesizeSignal(kCmc7Lines[0], RealisticOptions(Font::CMC7, 0, 1)).samples;
    const auto count = static_cast<uint32_t>(samples.size());
    char line[16];
    std::memset(line, 'Z', sizeof line);
    EXPECT_EQ(VstReadCmc7Codeline(samples.data(), count, line, 6, '?', 0, nullptr, 0, 2, 0, nullptr, 0), 0);
    EXPECT_EQ(std::strlen(line), 5u);
    EXPECT_EQ(line[6], 'Z');
    EXPECT_EQ(VstReadCmc7Codeline(nullptr, count, line, 16, '?', 0, nullptr, 0, 2, 0, nullptr, 0), -1);
    EXPECT_EQ(VstReadCmc7Codeline(samples.data(), count, nullptr, 16, '?', 0, nullptr, 0, 2, 0, nullptr, 0), -1);
    EXPECT_EQ(VstReadCmc7Codeline(samples.data(), 8, line, 16, '?', 0, nullptr, 0, 2, 1, nullptr, 0), -3);
    uint32_t end = 0;
    EXPECT_EQ(VstReadCmc7Codeline(samples.data(), count, line, 16, '?', 0, nullptr, 0, 2, 1, &end, 0), 0);
    const codeline::MagneticSignal signal =
        codeline::SynthesizeSignal(kCmc7Lines[0], RealisticOptions(Font::CMC7, 0, 1));
    EXPECT_NEAR(end, signal.characters.back().lastSample, 4);
}

// Two decoders running at once decode what each decodes alone.
TEST_F(Cmc7Decoding, DecodersRunningAtOnceEachGetTheirOwnLine) {
    auto device = [](size_t lineIndex, std::vector<std::string>* lines) {
        for (int n = 0; n < 15; ++n)
            lines->push_back(ReadCmc7(kCmc7Lines[lineIndex], RealisticOptions(Font::CMC7, 0, 40 + n)));
    };
    std::vector<std::string> aloneA, aloneB, a, b;
    device(0, &aloneA);
    device(1, &aloneB);
    std::thread threadA(device, 0, &a), threadB(device, 1, &b);
    threadA.join();
    threadB.join();
    EXPECT_EQ(a, aloneA);
    EXPECT_EQ(b, aloneB);
    EXPECT_GE(std::count(aloneB.begin(), aloneB.end(), kCmc7Lines[1]), 12);  // readings worth comparing
}

}  // namespace
