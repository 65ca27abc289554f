// Accuracy of MICR+OCR through the engine: decks of simulated cheques fed by a simulated
// scanner to the real engine, loaded by the API library as a host loads it, with the code line
// read magnetically and from the front image and the two readings combined. Per font, the
// magnetic, optical and combined lines: exact lines, characters read right, rejected and
// substituted (a wrong, missing or extra character, each listed as truth -> read: a misread is
// worse than a reject).
//
//   micr_ocr_accuracy [--cheques=N (350 per font: more than 10,000 characters)] [--seed=N]
//
// Every third cheque has two characters of damaged magnetic ink. The cheques' seeds start far
// from those the recognisers were trained on and from those of the tests. Time is virtual: the
// run takes as long as the engine's work.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/api/MicrOcrDeckHost.h"

namespace {

uint32_t g_cheques = 350;
uint32_t g_firstSeed = 0x0ace8000;

using sorvel::test::CodelineScore;

void PrintReading(const char* name, const CodelineScore& s) {
    const double characters = s.Characters() ? double(s.Characters()) : 1;
    std::printf(
        "  %-9s %6ld lines %7.2f%% exact  %7ld chars  right %7.3f%%  rejected %6ld (%6.3f%%)  "
        "substituted %4ld (%6.3f%%)%s\n",
        name, s.Lines(), 100.0 * double(s.ExactLines()) / double(s.Lines() ? s.Lines() : 1), s.Characters(),
        100.0 * double(s.Right()) / characters, s.Rejects(), 100.0 * double(s.Rejects()) / characters,
        s.Substitutions(), 100.0 * double(s.Substitutions()) / characters, s.SubstitutionList().c_str());
}

class MicrOcrAccuracyRun : public sorvel::test::MicrOcrDeckHost {};

TEST_F(MicrOcrAccuracyRun, PerFont) {
    const struct {
        const char* name;
        codeline::Font font;
        uint32_t seedOffset;
    } kFonts[] = {{"E-13B", codeline::Font::E13B, 0}, {"CMC-7", codeline::Font::CMC7, 0x100000}};
    std::printf("%u cheques per font, seeds from %u\n", g_cheques, g_firstSeed);
    for (const auto& f : kFonts) {
        const Readings r = Run(f.font, g_cheques, g_firstSeed + f.seedOffset);
        std::printf("\n%s: %ld cheques, %ld with damaged magnetic ink, %ld without an optical line\n", f.name,
                    r.combined.Lines(), r.damaged, r.withoutOptical);
        PrintReading("magnetic", r.magnetic);
        PrintReading("optical", r.optical);
        PrintReading("combined", r.combined);
        const long better = std::max(r.magnetic.ExactLines(), r.optical.ExactLines());
        if (r.combined.ExactLines() < better)
            std::printf("  combined worse than the better reading: %ld exact lines for %ld\n", r.combined.ExactLines(),
                        better);
        if (r.combined.Substitutions() > r.combined.Rejects()) std::printf("  misreads above rejects\n");
        for (const std::string& line : r.misread) std::printf("  misread %s\n", line.c_str());
        for (const std::string& fault : r.faults) std::printf("  fault: %s\n", fault.c_str());
        std::fflush(stdout);
        EXPECT_TRUE(r.faults.empty());
    }
}

int Usage(const char* program) {
    std::fprintf(stderr, "usage: %s [--cheques=N] [--seed=N]\n", program);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        char* end = nullptr;
        if (std::strncmp(argv[i], "--cheques=", 10) == 0) {
            const unsigned long n = std::strtoul(argv[i] + 10, &end, 10);
            if (*end || n == 0 || n > 100000) return Usage(argv[0]);
            g_cheques = static_cast<uint32_t>(n);
        } else if (std::strncmp(argv[i], "--seed=", 7) == 0) {
            const unsigned long n = std::strtoul(argv[i] + 7, &end, 10);
            if (*end || n > 0xF0000000ul) return Usage(argv[0]);
            g_firstSeed = static_cast<uint32_t>(n);
        } else {
            return Usage(argv[0]);
        }
    }
    return RUN_ALL_TESTS();
}
