// Accuracy of the magnetic code-line recognisers over simulated cheques, for every scanner
// family and both fonts: per family the characters substituted (read as another), dropped
// (printed but not read, and no reject in their place) and inserted, side by side with the
// rejects, then exact lines and lines per second.
//
//   codeline_accuracy [--setting=realistic|clean] [--lines=4000] [--seed=1] [--scale=1]
//                     [--glyphs=both|model|held-out]
//                     [--speed=..] [--speed-jitter=..] [--amplitude=..] [--amplitude-spread=..]
//                     [--position-jitter=..] [--ink-spread=..] [--voids=..] [--smears=..]
//                     [--noise=..] [--drift=..]
//
// Each line is a cheque code line with random account data, printed in the code-line model
// and read with the family's head, from seeds that the training tool never uses. The setting
// gives the variation of documents and transports (realistic: what scanners see, calibrated
// against a real training set; clean: none); --scale multiplies all of it, and each knob sets
// one value of it (the Variation fields of codeline/MagneticSignal.h). The lines are printed from
// the glyph model the built-in training sets were made from ("model") and from the held-out
// drawing of the glyphs (codeline/HeldOutGlyphs.h, "held-out"); the character error rate counts
// every character not read right. A misread is worse than a reject: a family whose
// substitutions, drops and insertions outnumber its rejects is marked.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codeline/MagneticSignal.h"
#include "recognition/Trelvin.h"

namespace {

using codeline::Font;

struct Tally {
    long lines = 0, exactLines = 0, characters = 0, substitutions = 0, drops = 0, insertions = 0, rejects = 0,
         spacingErrors = 0;
    double seconds = 0;
};

class LineMaker {
public:
    explicit LineMaker(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}

    std::string E13b() {
        std::string line;
        if (Below(3)) line += Digits(4) + " ";                                   // serial field
        line += ":" + Digits(9) + ": ";                                          // transit
        line += Digits(4 + Below(6)) + (Below(4) ? "=" : "") + Digits(3) + "<";  // on-us
        if (Below(2)) line += "  ;" + Digits(10) + ";";                          // amount
        return line;
    }
    std::string Cmc7() { return Digits(7) + " " + Special() + Digits(12) + Special() + " " + Digits(12) + Special(); }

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
// reject symbol against a printed character is a reject, another character a substitution, a
// printed character without one read a drop and a character read where none is printed an
// insertion.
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
            cost[i][j] =
                std::min({cost[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1), cost[i - 1][j] + 1, cost[i][j - 1] + 1});
    for (size_t i = n, j = m; i > 0 || j > 0;) {
        if (i > 0 && j > 0 && cost[i][j] == cost[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)) {
            if (a[i - 1] != b[j - 1]) ++(b[j - 1] == '?' ? tally.rejects : tally.substitutions);
            --i, --j;
        } else if (i > 0 && cost[i][j] == cost[i - 1][j] + 1) {
            ++tally.drops;
            --i;
        } else {
            ++tally.insertions;
            --j;
        }
    }
    tally.characters += static_cast<long>(n);
    ++tally.lines;
    tally.exactLines += printed == read;
    tally.spacingErrors += a == b && printed != read;
}

Tally Run(Font font, int family, long lines, const codeline::Variation& variation, uint64_t firstSeed, bool heldOut) {
    Tally tally;
    uint32_t matrix = 0, head = 0, selected = 0;
    if (font == Font::E13B)
        VstSetTrainingSet(static_cast<uint32_t>(family), 0, &matrix, nullptr, 0, 0, &head, &selected);
    for (long n = 0; n < lines; ++n) {
        const uint64_t seed = firstSeed + static_cast<uint64_t>(n);
        LineMaker maker(seed * 31 + static_cast<uint64_t>(family));
        const std::string printed = font == Font::E13B ? maker.E13b() : maker.Cmc7();
        codeline::SignalOptions options = codeline::VariedOptions(font, family, seed, variation);
        options.heldOutGlyphs = heldOut;
        codeline::MagneticSignal signal = codeline::SynthesizeSignal(printed, options);
        const auto count = static_cast<uint32_t>(signal.samples.size());
        char line[1000];
        const auto start = std::chrono::steady_clock::now();
        const int status =
            font == Font::E13B
                ? VstReadCodeline(signal.samples.data(), count, line, 1000, '?', 0, nullptr, 0, 2, 0, 0, 0, 0, 1, 1, 1,
                                  0, selected, head, matrix, 0, nullptr, 0, selected == kVstQuirn ? 1 : 0)
                : VstReadCmc7Codeline(signal.samples.data(), count, line, 1000, '?', 0, nullptr, 0, 2, 0, nullptr, 0);
        tally.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::string read = status == 0 ? line : "";
        std::reverse(read.begin(), read.end());
        Score(printed, read, tally);
    }
    if (font == Font::E13B) VstReleaseTrainingSet(selected, head, matrix);
    return tally;
}

// The knobs of the command line, each a field of the variation.
struct Knob {
    const char* name;
    double codeline::Variation::*field;
};
const Knob kKnobs[] = {
    {"speed", &codeline::Variation::speed},
    {"speed-jitter", &codeline::Variation::speedJitter},
    {"amplitude", &codeline::Variation::amplitude},
    {"amplitude-spread", &codeline::Variation::amplitudeSpread},
    {"position-jitter", &codeline::Variation::positionJitter},
    {"ink-spread", &codeline::Variation::inkSpread},
    {"voids", &codeline::Variation::voids},
    {"smears", &codeline::Variation::smears},
    {"noise", &codeline::Variation::noise},
    {"drift", &codeline::Variation::dcDrift},
};

codeline::Variation Scaled(codeline::Variation v, double scale) {
    for (const Knob& k : kKnobs) v.*k.field *= scale;
    return v;
}

int Usage(const char* program) {
    std::fprintf(stderr, "usage: %s [--setting=realistic|clean] [--lines=N] [--seed=N] [--scale=X]", program);
    std::fprintf(stderr, " [--glyphs=both|model|held-out]");
    for (const Knob& k : kKnobs) std::fprintf(stderr, " [--%s=X]", k.name);
    std::fprintf(stderr, "\n");
    return 2;
}

double Rate(long count, long of) { return of ? 100.0 * double(count) / double(of) : 0.0; }

}  // namespace

int main(int argc, char** argv) {
    long lines = 4000;
    uint64_t firstSeed = 1;
    double scale = 1;
    std::string setting = "realistic", glyphs = "both";
    std::vector<std::pair<const Knob*, double>> set;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const char* eq = std::strchr(arg, '=');
        if (std::strncmp(arg, "--", 2) != 0 || !eq) return Usage(argv[0]);
        const std::string key(arg + 2, eq), value(eq + 1);
        char* end = nullptr;
        const double number = std::strtod(value.c_str(), &end);
        const bool numeric = !value.empty() && *end == '\0' && number >= 0;
        if (key == "setting" && (value == "realistic" || value == "clean")) setting = value;
        else if (key == "glyphs" && (value == "both" || value == "model" || value == "held-out")) glyphs = value;
        else if (key == "lines" && numeric && number >= 1) lines = long(number);
        else if (key == "seed" && numeric) firstSeed = uint64_t(number);
        else if (key == "scale" && numeric) scale = number;
        else {
            const Knob* knob = nullptr;
            for (const Knob& k : kKnobs)
                if (key == k.name) knob = &k;
            if (!knob || !numeric) return Usage(argv[0]);
            set.emplace_back(knob, number);
        }
    }
    codeline::Variation variation =
        Scaled(setting == "clean" ? codeline::Variation{} : codeline::RealisticVariation(), scale);
    for (const auto& [knob, value] : set) variation.*knob->field = value;

    struct Family {
        const char* name;
        Font font;
        int family;
    } families[] = {
        {"E-13B Lorix", Font::E13B, 0}, {"E-13B Pemba", Font::E13B, 1}, {"E-13B Halvo", Font::E13B, 2},
        {"E-13B Quirn", Font::E13B, 3}, {"CMC-7 Lorix", Font::CMC7, 0}, {"CMC-7 Pemba", Font::CMC7, 1},
        {"CMC-7 Halvo", Font::CMC7, 2},
    };
    std::printf("%ld lines per family, setting %s x%.2f:", lines, setting.c_str(), scale);
    for (const Knob& k : kKnobs) std::printf(" %s %g", k.name, variation.*k.field);
    for (const bool heldOut : {false, true}) {
        if (glyphs != "both" && (glyphs == "held-out") != heldOut) continue;
        std::printf("\n%s glyphs\n%-12s %10s %20s %20s %20s %20s %8s %8s %8s\n", heldOut ? "held-out" : "model",
                    "family", "characters", "substituted", "dropped", "inserted", "rejected", "CER", "exact",
                    "lines/s");
        for (const Family& f : families) {
            const Tally t = Run(f.font, f.family, lines, variation, firstSeed, heldOut);
            const long misreads = t.substitutions + t.drops + t.insertions;
            std::printf(
                "%-12s %10ld %9ld (%6.4f%%) %9ld (%6.4f%%) %9ld (%6.4f%%) %9ld (%6.4f%%) %7.3f%% %7.2f%% %8.0f%s\n",
                f.name, t.characters, t.substitutions, Rate(t.substitutions, t.characters), t.drops,
                Rate(t.drops, t.characters), t.insertions, Rate(t.insertions, t.characters), t.rejects,
                Rate(t.rejects, t.characters), Rate(misreads + t.rejects, t.characters), Rate(t.exactLines, t.lines),
                t.lines / t.seconds, misreads > t.rejects ? "  misreads above rejects" : "");
            if (t.spacingErrors)
                std::printf("%-12s %ld lines with their characters right but not their spaces\n", "", t.spacingErrors);
        }
    }
    return 0;
}
