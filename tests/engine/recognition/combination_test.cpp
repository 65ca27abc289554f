// Alignment of a magnetic and an optical reading, filling of reject runs, and masked code lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "recognition/CodelineCombiner.h"
#include "recognition/CodelineMask.h"

namespace {

std::string Combine(std::string magnetic, std::string optical, int largestRun = 10, std::string reference = "") {
    if (reference.empty()) reference = magnetic;
    magnetic.resize(200);
    optical.resize(200);
    reference.resize(200);
    char combined[kVstCombinedSize];
    VstCombineCodelines(magnetic.data(), optical.data(), '?', combined, largestRun, reference.data());
    return combined;
}

TEST(CodelineCombination, RejectRunsAreFilledWhereTheContextAgrees) {
    struct Case {
        const char* magnetic;
        const char* optical;
        int largestRun;
        const char* combined;
    } cases[] = {
        {"12?45678", "12345678", 10, "12345678"},
        {"12??5678", "19345678", 10, "12??5678"},                          // the character before the run differs
        {"12??5678", "12349678", 10, "12??5678"},                          // the one after it differs
        {"12???????????890", "1234567890123890", 10, "12???????????890"},  // 11 rejects
        {"12??????????7890", "1234567890127890", 10, "1234567890127890"},  // 10 rejects
        {"1234567?", "12345678", 10, "12345678"},                          // at the end: four before
        {"1239567?", "12345678", 10, "1239567?"},
        {"?2345678", "12345678", 10, "12345678"},  // at the start: only the two after
        {"12?4?678", "12345678", 10, "12345678"},  // a lone character between rejects is not trusted
        {"12?45678", "1245678", 10, "12?45678"},   // the optical reading has nothing there
        {"12?45678", "12?45678", 10, "12?45678"},  // nor does it know better
        {"12:45<78", "12:45<78", 10, "12:45<78"},
        // A character the magnetic reading lost without a reject is one too.
        {"1245678", "12345678", 10, "12345678"},
        {"1234678", "12945678", 10, "1234?678"},
        {"2345678", "12345678", 10, "12345678"},
        {"1234567", "12345678", 10, "12345678"},
        {"", "12345678", 10, ""},
        {"1234567", "1234567?", 10, "1234567"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Combine(c.magnetic, c.optical, c.largestRun), c.combined) << c.magnetic << " + " << c.optical;
}

TEST(CodelineCombination, TheCombinedLineTakesTheSpacingOfTheDeliveredLine) {
    EXPECT_EQ(Combine("12?45678", "12345678", 10, "12 ?4  5678"), "12 34  5678");
}

TEST(CodelineCombination, AlignmentPutsASpaceAtEveryGap) {
    struct Case {
        const char* first;
        const char* second;
        const char* alignedFirst;
        const char* alignedSecond;
    } cases[] = {
        {"1235", "12345", "123 5", "12345"},
        {"12345", "1245", "12345", "12 45"},
        {"12?45", "12345", "12?45", "12345"},
        {"", "12", "  ", "12"},
    };
    for (const Case& c : cases) {
        char a[81], b[81];
        std::strcpy(a, c.first);
        std::strcpy(b, c.second);
        EXPECT_EQ(VstAlignCodelines(a, b), 0);
        EXPECT_STREQ(a, c.alignedFirst) << c.first << " / " << c.second;
        EXPECT_STREQ(b, c.alignedSecond) << c.first << " / " << c.second;
    }
}

TEST(CodelineCombination, LinesLongerThanEightyCharactersAreNotAligned) {
    std::string a(81, '1'), b(80, '1');
    b[3] = '2';
    const std::string before = a, other = b;
    EXPECT_EQ(VstAlignCodelines(a.data(), b.data()), 0);
    EXPECT_EQ(a, before);
    EXPECT_EQ(b, other);
    EXPECT_EQ(VstAlignCodelines(nullptr, b.data()), 0);
}

TEST(CodelineMask, OnlyTheFirstAndLastCharactersShowUnlessAskedFor) {
    EXPECT_EQ(MaskCodeline(":021000021: 1234567890<", false), ":*********************<");
    EXPECT_EQ(MaskCodeline(":021000021: 1234567890<", true), ":021000021: 1234567890<");
    EXPECT_EQ(MaskCodeline("12", false), "12");
    EXPECT_EQ(MaskCodeline("", false), "");
}

}  // namespace
