// E-13B recognition of model signals: exact lines, spaces, rejects and their report, the
// retries of rejected frames, statuses, result details and the bounds of the line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "support/recognition/RecognitionTestSupport.h"
#include "support/LogCapture.h"
#include "support/TestFolders.h"
#include "recognition/E13bRecognizer.h"
#include "recognition/TrainingSets.h"
#include "recognition/WaveformFilters.h"

namespace {

using codeline::Font;
using codeline::RealisticOptions;
using sorvel::test::kE13bLines;
using sorvel::test::LogCapture;
using sorvel::test::ReadE13b;
using sorvel::test::SelectBuiltin;
using sorvel::test::Selection;
using sorvel::test::TestFolders;

// Seeds of the test documents; the training tool uses seeds from 2^62 up.
uint64_t Seed(size_t line, uint32_t family) { return 500 + line * 8 + family; }

int Read(std::vector<double> samples, char* line, uint32_t maxFrames = 1000, int reportMode = 0, int highPass = 0,
         int smoothing = 1) {
    const Selection lorix = SelectBuiltin(0);
    return VstReadCodeline(samples.empty() ? nullptr : samples.data(), static_cast<uint32_t>(samples.size()), line,
                           maxFrames, '?', reportMode, nullptr, 0, 2, highPass, 0, 0, 0, 1, 1, smoothing, 0,
                           lorix.family, lorix.headVersion, lorix.matrixVersion, 0, nullptr, 0, 0);
}

std::vector<double> Signal(const std::string& text, uint64_t seed = 1) {
    return codeline::SynthesizeSignal(text, RealisticOptions(Font::E13B, 0, seed)).samples;
}

TEST(E13bRecognition, ReadsPrintedLinesExactlyForEveryFamily) {
    for (uint32_t family = 0; family <= 3; ++family) {
        const Selection selection = SelectBuiltin(family);
        for (size_t i = 0; i < kE13bLines.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "family " << family << " line " << i);
            EXPECT_EQ(ReadE13b(selection, kE13bLines[i], RealisticOptions(Font::E13B, family, Seed(i, family))),
                      kE13bLines[i]);
        }
    }
}

TEST(E13bRecognition, EmptyPositionsBecomeSpacesAsTheModeSays) {
    struct Case {
        int mode;
        const char* read;
    } cases[] = {{0, "12:"}, {1, "1 2 :"}, {2, "1  2   :"}};
    const Selection lorix = SelectBuiltin(0);
    for (const Case& c : cases)
        EXPECT_EQ(ReadE13b(lorix, "1  2   :", RealisticOptions(Font::E13B, 0, 3), c.mode), c.read) << c.mode;
}

// A character printed so faintly that the framing passes over it leaves a gap of two pitches
// between its neighbours: it is a reject in every spaces mode (a line one character short that
// looks whole would be a corrupted line), while a blank position stays a space.
TEST(E13bRecognition, ACharacterTheFramingPassesOverIsARejectNotAGap) {
    LogCapture log;
    codeline::SignalOptions options = RealisticOptions(Font::E13B, 0, 21);
    options.damage.push_back({3, 0, 1, -0.75});  // the '0' at a quarter of its ink
    const Selection lorix = SelectBuiltin(0);
    for (const int mode : {0, 1, 2}) EXPECT_EQ(ReadE13b(lorix, "12305678", options, mode), "123?5678") << mode;
    EXPECT_FALSE(log.Matching("TRELVIN - Character passed over at sample ").empty());
    EXPECT_EQ(ReadE13b(lorix, "123 5678", RealisticOptions(Font::E13B, 0, 21), 2), "123 5678");
    EXPECT_EQ(ReadE13b(lorix, "123 5678", RealisticOptions(Font::E13B, 0, 21), 0), "1235678");
}

TEST(E13bRecognition, ADamagedCharacterIsRejectedAndReported) {
    TestFolders folders;
    LogCapture log;
    const std::string text = kE13bLines[0];
    codeline::SignalOptions options = RealisticOptions(Font::E13B, 0, 11);
    options.damage.push_back({14, 0.35, 0.5, 1});  // a smear across the '3'
    std::string expected = text;
    expected[14] = '?';
    EXPECT_EQ(ReadE13b(SelectBuiltin(0), text, options), expected);
    const std::vector<LogCapture::Line> reports = log.Matching("MICR REJECT:\n", "MESS");
    ASSERT_EQ(reports.size(), 1u);
    const std::string& report = reports[0].text;
    EXPECT_NE(report.find("FRAME LIMITS : "), std::string::npos);
    EXPECT_NE(report.find("RESULTS      : '"), std::string::npos);
    EXPECT_NE(report.find("'X' 0\n"), std::string::npos);  // the pair that is never filled
    EXPECT_EQ(std::count(report.begin(), report.end(), '\t'), 100);
}

TEST(E13bRecognition, EvaluationFilesGoBesideTheDebugFileOnly) {
    TestFolders folders;
    LogCapture log;
    const std::string debugFile = folders.Root() + "/MICR Library Debug/Doc000001 MICR Debug.txt";
    std::filesystem::create_directories(std::filesystem::path(debugFile).parent_path());
    std::vector<double> samples = Signal("0123");
    const Selection lorix = SelectBuiltin(0);
    char line[200];
    auto read = [&](const char* debug) {
        std::vector<double> copy = samples;
        return VstReadCodeline(copy.data(), static_cast<uint32_t>(copy.size()), line, 1000, '?', 4, debug, 0, 2, 0, 0,
                               1, 0, 1, 1, 1, 0, lorix.family, lorix.headVersion, lorix.matrixVersion, 0, nullptr, 0,
                               0);
    };
    ASSERT_EQ(read(debugFile.c_str()), 0);
    const std::filesystem::path folder = std::filesystem::path(debugFile).parent_path();
    const std::string terms = sorvel::test::ReadFile(folder / "valutazioni.txt");
    EXPECT_EQ(std::count(terms.begin(), terms.end(), '='), 4);  // one block of Gaussian terms per frame
    EXPECT_TRUE(std::filesystem::exists(folder / "frame.txt"));
    EXPECT_TRUE(std::filesystem::exists(folder / "Frame_4.txt"));
    EXPECT_FALSE(log.Matching("ErrorFrameFiles ").empty());

    std::filesystem::remove_all(folder);
    ASSERT_EQ(read(nullptr), 0);
    EXPECT_FALSE(std::filesystem::exists("valutazioni.txt"));
    EXPECT_FALSE(std::filesystem::exists("frame.txt"));
}

// The retry is the caller's choice, whichever family's set reads: the Quirn set without it
// rejects what the retry reads.
TEST(E13bRecognition, AFrameRejectedAtAnOddDocumentSpeedIsRetriedWhenTheCallerAsks) {
    TestFolders folders;
    LogCapture log;
    const std::string text = "0123456789:;<=";
    codeline::SignalOptions options = RealisticOptions(Font::E13B, 0, 1);
    options.speed = 1.10;  // a document beyond the speeds the set was trained on
    Selection quirn = SelectBuiltin(kVstQuirn);
    ASSERT_TRUE(quirn.retryRejects);
    quirn.retryRejects = false;
    EXPECT_NE(ReadE13b(quirn, text, options).find('?'), std::string::npos);
    EXPECT_TRUE(log.Matching("Modification STR").empty());
    Selection lorix = SelectBuiltin(kVstLorix);
    lorix.retryRejects = true;
    EXPECT_EQ(ReadE13b(lorix, text, options), text);
    EXPECT_FALSE(log.Matching("Modification STR L char : ").empty());
    EXPECT_FALSE(log.Matching("Modification STR S char : ").empty());
}

TEST(E13bRecognition, StatusesOfBadAndEmptyInput) {
    struct Case {
        const char* name;
        std::function<int(char*)> call;
        int status;
    } cases[] = {
        {"quiet signal", [](char* l) { return Read(std::vector<double>(5000, 59.0), l); }, 0},
        {"no samples", [](char* l) { return Read({}, l); }, -1},
        {"no line", [](char*) { return Read(Signal("1"), nullptr); }, -1},
        {"zero samples",
         [](char* l) {
             double x = 0;
             const Selection s = SelectBuiltin(0);
             return VstReadCodeline(&x, 0, l, 1000, '?', 0, nullptr, 0, 2, 0, 0, 0, 0, 1, 1, 1, 0, s.family,
                                    s.headVersion, s.matrixVersion, 0, nullptr, 0, 0);
         },
         -10},
        {"8 samples to smooth", [](char* l) { return Read(std::vector<double>(8, 100.0), l); }, -3},
        {"8 samples to filter", [](char* l) { return Read(std::vector<double>(8, 100.0), l, 1000, 0, 1, 0); }, -3},
        {"more frames than allowed", [](char* l) { return Read(Signal("0123"), l, 3); }, -1},
        {"switched off",
         [](char* l) {
             double x = 0;
             return VstReadCodelineDisabled(&x, 1, l, 1000, '?', 0, nullptr, 0, 2, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0,
                                            nullptr, 0, 0);
         },
         -13},
    };
    for (const Case& c : cases) {
        char line[200] = "unchanged";
        EXPECT_EQ(c.call(line), c.status) << c.name;
        if (c.status == 0) {
            EXPECT_STREQ(line, "") << c.name;
        }
    }
}

TEST(E13bRecognition, ResultDetailsFollowTheReportMode) {
    char gaussian[kVstMaxDetailFrames], nearest[kVstMaxDetailFrames], line[200];
    int32_t gaussianScores[kVstMaxDetailFrames], nearestScores[kVstMaxDetailFrames], count = -1;
    ASSERT_EQ(Read(Signal(kE13bLines[1]), line, 1000, 2), 0);
    ASSERT_EQ(VstGetLastResultDetails(gaussian, gaussianScores, nearest, nearestScores, &count), 0);
    std::string printed = kE13bLines[1];
    printed.erase(std::remove(printed.begin(), printed.end(), ' '), printed.end());
    ASSERT_EQ(count, static_cast<int32_t>(printed.size()));
    std::string read(nearest, static_cast<size_t>(count));
    std::reverse(read.begin(), read.end());
    EXPECT_EQ(read, printed);
    EXPECT_GE(*std::min_element(nearestScores, nearestScores + count), 0);
    EXPECT_EQ(VstGetLastResultDetails(gaussian, gaussianScores, nullptr, nearestScores, &count), -1);

    ASSERT_EQ(Read(Signal(kE13bLines[1]), line, 1000, 0), 0);
    EXPECT_EQ(VstGetLastResultDetails(gaussian, gaussianScores, nearest, nearestScores, &count), -11);
}

TEST(E13bRecognition, AVeryLongLineStaysInsideTheLineAndDetailBuffers) {
    std::string text;
    for (int i = 0; i < 26; ++i) text += "0123456789";
    char line[260];
    std::memset(line, 'Z', sizeof line);
    codeline::SignalOptions options = RealisticOptions(Font::E13B, 0, 5);
    options.documentInches = 34;
    std::vector<double> samples = codeline::SynthesizeSignal(text, options).samples;
    ASSERT_EQ(Read(samples, line, 1000, 2), 0);
    EXPECT_EQ(std::strlen(line), kVstMaxCodelineLength);
    EXPECT_EQ(std::count(line + kVstMaxCodelineLength + 1, line + sizeof line, 'Z'), 60);
    char gaussian[kVstMaxDetailFrames], nearest[kVstMaxDetailFrames];
    int32_t gaussianScores[kVstMaxDetailFrames], nearestScores[kVstMaxDetailFrames], count = 0;
    ASSERT_EQ(VstGetLastResultDetails(gaussian, gaussianScores, nearest, nearestScores, &count), 0);
    EXPECT_EQ(count, static_cast<int32_t>(kVstMaxDetailFrames));
}

// Two devices reading at once read what each reads alone.
TEST(E13bRecognition, DevicesRecognisingAtOnceEachGetTheirOwnLine) {
    auto device = [](uint32_t family, size_t lineIndex, std::vector<std::string>* lines) {
        const Selection selection = SelectBuiltin(family);
        for (int n = 0; n < 15; ++n)
            lines->push_back(
                ReadE13b(selection, kE13bLines[lineIndex], RealisticOptions(Font::E13B, family, Seed(n, family))));
    };
    std::vector<std::string> aloneA, aloneB, a, b;
    device(0, 0, &aloneA);
    device(2, 3, &aloneB);
    std::thread threadA(device, 0, 0, &a), threadB(device, 2, 3, &b);
    threadA.join();
    threadB.join();
    EXPECT_EQ(a, aloneA);
    EXPECT_EQ(b, aloneB);
    EXPECT_GE(std::count(aloneA.begin(), aloneA.end(), kE13bLines[0]), 12);  // readings worth comparing
}

TEST(E13bRecognition, HighPassFilterTakesTheRunningMeanOff) {
    std::vector<double> constant(3000, 1000.0);
    ASSERT_EQ(VstHighPassFilter(constant.data(), 3000), 0);
    EXPECT_EQ(constant.front(), 1000 - 3);  // 1000 >> 8
    EXPECT_LT(std::fabs(constant.back()), 5);
}

TEST(E13bRecognition, MeanPeakLevelCountsOnlyStrongSamples) {
    const double samples[] = {100, 300, -500, 200, 201.5};
    int32_t level = -1;
    EXPECT_EQ(VstGetMeanPeakLevel(samples, 5, &level), 333);  // (300 + 500 + 201.5) / 3, truncated
    EXPECT_EQ(level, 333);
    EXPECT_EQ(VstGetMeanPeakLevel(samples, 1, &level), 0);
    EXPECT_EQ(VstGetMeanPeakLevel(nullptr, 5, &level), 0);
}

}  // namespace
