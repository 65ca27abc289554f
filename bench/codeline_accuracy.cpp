// Accuracy of the magnetic code-line recognisers over simulated cheques: character errors,
// rejects and lines per second, for every scanner family and both fonts.
//
//   codeline_accuracy [lines per family (10000)] [variation scale (1.0)] [first seed (1)]
//
// Each line is a cheque code line with random account data, printed in the code-line model
// and read with the family's head with the variation of real documents (scaled by the second
// argument), from seeds that the training tool never uses. A substitution (a wrong character,
// or one too many or too few) is worse than a reject: the recognisers aim at none at all.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "codeline/MagneticSignal.h"
#include "recognition/Trelvin.h"

namespace {

using codeline::Font;

struct Tally {
    long lines = 0, exactLines = 0, characters = 0, substitutions = 0, rejects = 0, spacingErrors = 0;
    double seconds = 0;
};

class LineMaker {
public:
    explicit LineMaker(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}

    std::string E13b() {
        std::string line;
        if (Below(3)) line += Digits(4) + " ";                            // serial field
        line += ":" + Digits(9) + ": ";                                   // transit
        line += Digits(4 + Below(6)) + (Below(4) ? "=" : "") + Digits(3) + "<";  // on-us
        if (Below(2)) line += "  ;" + Digits(10) + ";";                   // amount
        return line;
    }
    std::string Cmc7() {
        return Digits(7) + " " + Special() + Digits(12) + Special() + " " + Digits(12) + Special();
    }

private:
    uint64_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    uint64_t Below(uint64_t n) { return Next() % n; }
    std::string Digits(uint64_t count) {
        std::string text;
        for (uint64_t i = 0; i < count; ++i) text += static_cast<char>('0' + Below(10));
        return text;
    }
    char Special() { return ":;<=>"[Below(5)]; }

    uint64_t state_;
};

// Compares the characters read with those printed (spaces aside): an edit alignment in which a
// reject symbol against a printed character is a reject, anything else that differs an error.
void Score(const std::string& printed, const std::string& read, Tally& tally) {
    std::string a, b;
    std::copy_if(printed.begin(), printed.end(), std::back_inserter(a), [](char c) { return c != ' '; });
    std::copy_if(read.begin(), read.end(), std::back_inserter(b), [](char c) { return c != ' '; });
    const size_t n = a.size(), m = b.size();
    std::vector<std::vector<int>> cost(n + 1, std::vector<int>(m + 1));
    for (size_t i = 0; i <= n; ++i) cost[i][0] = static_cast<int>(i);
    for (size_t j = 0; j <= m; ++j) cost[0][j] = static_cast<int>(j);
    for (size_t i = 1; i <= n; ++i)
        for (size_t j = 1; j <= m; ++j)
            cost[i][j] = std::min({cost[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1), cost[i - 1][j] + 1,
                                   cost[i][j - 1] + 1});
    for (size_t i = n, j = m; i > 0 || j > 0;) {
        if (i > 0 && j > 0 && cost[i][j] == cost[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)) {
            if (a[i - 1] != b[j - 1]) ++(b[j - 1] == '?' ? tally.rejects : tally.substitutions);
            --i, --j;
        } else if (i > 0 && cost[i][j] == cost[i - 1][j] + 1) {
            ++tally.substitutions;  // a printed character that was not read
            --i;
        } else {
            ++tally.substitutions;  // a character read where none is printed
            --j;
        }
    }
    tally.characters += static_cast<long>(n);
    ++tally.lines;
    tally.exactLines += printed == read;
    tally.spacingErrors += a == b && printed != read;
}

codeline::SignalOptions Options(Font font, int family, uint64_t seed, double scale) {
    codeline::SignalOptions options = codeline::RealisticOptions(font, family, seed);
    options.speed = 1 + (options.speed - 1) * scale;
    options.speedJitter *= scale;
    options.amplitudeSpread *= scale;
    options.positionJitter *= scale;
    options.noise *= scale;
    options.dcDrift *= scale;
    return options;
}

Tally Run(Font font, int family, long lines, double scale, uint64_t firstSeed) {
    Tally tally;
    uint32_t matrix = 0, head = 0, selected = 0;
    if (font == Font::E13B) VstSetTrainingSet(static_cast<uint32_t>(family), 0, &matrix, nullptr, 0, 0, &head, &selected);
    for (long n = 0; n < lines; ++n) {
        const uint64_t seed = firstSeed + static_cast<uint64_t>(n);
        LineMaker maker(seed * 31 + static_cast<uint64_t>(family));
        const std::string printed = font == Font::E13B ? maker.E13b() : maker.Cmc7();
        codeline::MagneticSignal signal = codeline::SynthesizeSignal(printed, Options(font, family, seed, scale));
        const auto count = static_cast<uint32_t>(signal.samples.size());
        char line[1000];
        const auto start = std::chrono::steady_clock::now();
        const int status =
            font == Font::E13B
                ? VstReadCodeline(signal.samples.data(), count, line, 1000, '?', 0, nullptr, 0, 2, 0, 0, 0, 0, 1, 1, 1,
                                  0, selected, head, matrix, 0, nullptr, 0)
                : VstReadCmc7Codeline(signal.samples.data(), count, line, 1000, '?', 0, nullptr, 0, 2, 0, nullptr, 0);
        tally.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::string read = status == 0 ? line : "";
        std::reverse(read.begin(), read.end());
        Score(printed, read, tally);
    }
    if (font == Font::E13B) VstReleaseTrainingSet(selected, head, matrix);
    return tally;
}

}  // namespace

int main(int argc, char** argv) {
    const long lines = argc > 1 ? std::atol(argv[1]) : 10000;
    const double scale = argc > 2 ? std::atof(argv[2]) : 1.0;
    const uint64_t firstSeed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
    if (lines <= 0 || scale < 0) {
        std::fprintf(stderr, "usage: %s [lines per family] [variation scale] [first seed]\n", argv[0]);
        return 2;
    }
    struct Family {
        const char* name;
        Font font;
        int family;
    } families[] = {
        {"E-13B Lorix", Font::E13B, 0}, {"E-13B Pemba", Font::E13B, 1}, {"E-13B Halvo", Font::E13B, 2},
        {"E-13B Quirn", Font::E13B, 3}, {"CMC-7 Lorix", Font::CMC7, 0}, {"CMC-7 Pemba", Font::CMC7, 1},
        {"CMC-7 Halvo", Font::CMC7, 2},
    };
    std::printf("%ld lines per family, variation x%.2f\n", lines, scale);
    std::printf("%-12s %10s %12s %12s %12s %12s %12s\n", "family", "characters", "char errors", "error rate",
                "reject rate", "exact lines", "lines/s");
    for (const Family& f : families) {
        const Tally t = Run(f.font, f.family, lines, scale, firstSeed);
        std::printf("%-12s %10ld %12ld %11.4f%% %11.4f%% %11.2f%% %12.0f\n", f.name, t.characters, t.substitutions,
                    100.0 * t.substitutions / t.characters, 100.0 * t.rejects / t.characters,
                    100.0 * t.exactLines / t.lines, t.lines / t.seconds);
        if (t.spacingErrors) std::printf("%-12s %ld lines with their characters right but not their spaces\n", "",
                                         t.spacingErrors);
    }
    return 0;
}
