// Magnetic code lines through the engine and the simulated scanner: decks of realistic cheques
// fed to the end, the host reading each document's line while its MICR event is delivered;
// damaged ink, the reject limit, a corrupt training file and the masked log lines.
#include <gmock/gmock.h>

#include <filesystem>
#include <functional>

#include "support/engine/CodelineHost.h"
#include "device/DeviceState.h"
#include "device/DocumentRecord.h"
#include "device/ErrorCodes.h"
#include "platform/folders.h"
#include "platform/sync.h"
#include "support/settings/SettingsTestSupport.h"

namespace sorvel::test {
namespace {

// The code-line host, with the engine's "Trelvin" settings.
class Codelines : public CodelineHost {
protected:
    // One value of the engine's "Trelvin" settings, read when the device starts.
    void SetTrelvin(const char* name, uint32_t value) {
        WriteMachineHive(folders_,
                         {{kEngineKey, {}}, kWithoutRecognition, {kEngineKey + "\\Trelvin", {{name, value}}}});
    }
};

// A code line as the log shows it: its first and last characters.
std::string Masked(const std::string& line) {
    return line.size() <= 2 ? line : line.front() + std::string(line.size() - 2, '*') + line.back();
}

// The read lines against the printed ones: each as printed, a character the head could not be
// sure of as the reject symbol but never another character; the rejects counted.
void ExpectPrintedOrRejected(const std::vector<std::string>& read, const std::vector<std::string>& printed,
                             size_t mostRejects) {
    ASSERT_EQ(read.size(), printed.size());
    size_t rejects = 0;
    for (size_t i = 0; i < read.size(); ++i) {
        ASSERT_EQ(read[i].size(), printed[i].size()) << read[i] << " for " << printed[i];
        for (size_t k = 0; k < read[i].size(); ++k) {
            if (read[i][k] == '?' && printed[i][k] != ' ') ++rejects;
            else EXPECT_EQ(read[i][k], printed[i][k]) << read[i] << " for " << printed[i];
        }
    }
    EXPECT_LE(rejects, mostRejects);
}

std::string Deck(int count, const std::string& row) {
    std::string deck;
    for (int i = 0; i < count; ++i) deck += row + "\n";
    return deck;
}

TEST_F(Codelines, FiftyE13bChequesGiveTheirLinesInTheMicrEvent) {
    const auto printed = Feed(Deck(50, "cheque plain font=e13b"), 300, 1);
    ASSERT_EQ(printed.size(), 50u);
    const std::vector<std::string> read = LinesRead('E');
    ExpectPrintedOrRejected(read, printed, 3);
    // Each line is in the log only masked.
    for (const std::string& line : read) {
        EXPECT_FALSE(Logged(line)) << line;
        EXPECT_TRUE(Logged("-MICR Codeline \"" + Masked(line) + "\""));
    }
    EXPECT_TRUE(Logged("-MicrProcessing ID 50 end ("));
}

TEST_F(Codelines, CmcSevenChequesGiveTheirLines) {
    const auto printed = Feed(Deck(12, "cheque plain font=cmc7"), 400, 0);
    ASSERT_EQ(printed.size(), 12u);
    ExpectPrintedOrRejected(LinesRead('C'), printed, 1);
}

// The CMC-7 decoder is shared by every process through its named mutex: one that another
// process keeps is waited for a while only, the line then counts as not read and the run goes
// on to its end; nothing waits for it with the document list held.
TEST_F(Codelines, ACmcSevenDecoderKeptElsewhereIsWaitedForAWhileOnly) {
    WriteMachineHive(folders_, {{kEngineKey, {{"Cmc7WaitLimit", 300u}}}, kWithoutRecognition});
    const HANDLE decoder = CreateMutex(nullptr, FALSE, "CorvanCMC7");
    ASSERT_NE(decoder, nullptr);
    ASSERT_EQ(WaitForSingleObject(decoder, 0), WAIT_OBJECT_0);
    Feed("cheque plain font=cmc7\n", 420, 0);
    EXPECT_EQ(State(), kDeviceStateOnLine);
    EXPECT_TRUE(Logged("-MICR CMC-7 decoder busy (300 ms)"));
    ReleaseMutex(decoder);
    CloseHandle(decoder);
}

TEST_F(Codelines, AutomaticFontTellsTheFamilies) {
    const auto printed = Feed("cheque plain font=cmc7\ncheque plain font=e13b\ncheque plain font=cmc7\n", 410, 2);
    const auto reads = Reads();
    ASSERT_EQ(reads.size(), 3u);
    for (size_t i = 0; i < reads.size(); ++i) {
        EXPECT_EQ(reads[i].line, printed[i]);
        EXPECT_EQ(reads[i].type, i == 1 ? 'E' : 'C');
    }
}

// The rows' seeds, font and damaged characters give a clean reject of the damaged character.
constexpr const char* kDamagedDeck =
    "cheque plain font=e13b codeline=\":021000021: 1234567890< 0123\"\n"
    "cheque plain font=cmc7 codeline=\"0012345 >000001234567< 3000000123:\"\n"
    "cheque plain font=e13b codeline=\":021000021: 1234567890< 0123\" damage=14\n"
    "cheque plain font=cmc7 codeline=\"0012345 >000001234567< 3000000123:\" damage=6\n";

TEST_F(Codelines, ADamagedCharacterGivesTheRejectSymbolAndItsReport) {
    Feed(kDamagedDeck, 90, 2);
    const auto reads = Reads();
    ASSERT_EQ(reads.size(), 4u);
    EXPECT_EQ(reads[2].line, ":021000021: 12?4567890< 0123");
    EXPECT_EQ(reads[2].type, 'E');
    EXPECT_EQ(reads[3].line, "001234? >000001234567< 3000000123:");
    EXPECT_EQ(reads[3].type, 'C');
    EXPECT_TRUE(Logged("MICR REJECT:"));
}

TEST_F(Codelines, TheRejectLimitEmptiesALineThatReachesIt) {
    SetTrelvin("MicrMaxAllowedRejects", 1);
    Feed(kDamagedDeck, 90, 2);
    const auto reads = Reads();
    ASSERT_EQ(reads.size(), 4u);
    EXPECT_EQ(reads[0].line, ":021000021: 1234567890< 0123");
    EXPECT_EQ(reads[0].type, 'E');
    for (size_t i : {2, 3}) {
        EXPECT_EQ(reads[i].result, 1);
        EXPECT_EQ(reads[i].line, "");
        EXPECT_EQ(reads[i].type, 'V');
    }
    EXPECT_TRUE(Logged("-MicrProcessing rejects  1/1"));
    EXPECT_TRUE(Logged("-MicrProcessing codeline \"" + Masked(":021000021: 12?4567890< 0123") + "\""));
    EXPECT_FALSE(Logged("-MicrProcessing codeline \":021000021: 12?4567890< 0123\""));
}

TEST_F(Codelines, TheWholeLineIsLoggedOnlyWhenTheDebugSettingAsks) {
    SetTrelvin("LogWholeCodelines", 1);
    const auto printed = Feed("cheque plain font=e13b\n", 500, 1);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_TRUE(Logged("-MICR Codeline \"" + printed[0] + "\""));
}

TEST_F(Codelines, WaveformFilesGoToTheDeviceFolderWithTheLineMasked) {
    const auto printed = Feed("cheque plain font=e13b\n", 510, 1, [](_DeviceParameters& r) { r.MicrSaveSamples = 1; });
    ASSERT_EQ(printed.size(), 1u);
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(platform::CommonAppDataFolder()))
        if (entry.is_regular_file() && entry.path().parent_path().filename() == "MICR Waveforms")
            files.push_back(entry.path());
    ASSERT_EQ(files.size(), 2u);  // the original and the processed samples
    for (const auto& file : files) {
        if (file.filename().string().find("OriginalWaveform.txt") != std::string::npos) continue;
        EXPECT_EQ(file.filename().string().rfind("Doc000001 ", 0), 0u) << file;
        // The line as the head read it, right to left.
        const std::string read(printed[0].rbegin(), printed[0].rend());
        EXPECT_EQ(ReadFile(file.string()).substr(0, read.size() + 1), Masked(read) + "\n");
    }
}

TEST_F(Codelines, ATrainingFileWithABadCrcFallsBackToTheBuiltInSet) {
    // A file of the right layout for the scanner's head 1 (one component, one sample per
    // class) whose CRC is wrong, where the connection looks for it.
    constexpr uint32_t kClasses = 14, kFrame = 100, kComponents = 1, kPerClass = 1;
    constexpr uint32_t kSamples = kClasses * kPerClass;
    constexpr uint32_t kSize = 256 + 2 * kClasses * kFrame * 8 + kFrame * kComponents * 8 + kComponents * 8 +
                               kSamples * kComponents * 4 + kSamples * 4 + 4;
    std::vector<uint32_t> header{kSize, 3, 0, 1, 0, kComponents, kFrame, kPerClass};
    std::string file(kSize, '\0');
    std::memcpy(file.data(), header.data(), header.size() * 4);
    for (uint32_t i = 0; i < kSamples; ++i) file[kSize - 4 - 4 * (kSamples - i)] = static_cast<char>(1 + i % kClasses);
    file[kSize - 1] = 0x5A;
    ASSERT_TRUE(WriteFile(platform::JoinPath(platform::CommonAppDataFolder(), "MTRv01.dat"), file));
    const auto printed = Feed(Deck(3, "cheque plain font=e13b"), 600, 1);
    EXPECT_TRUE(Logged("Checksum failed"));
    EXPECT_TRUE(Logged("MTRv01.dat\""));
    EXPECT_EQ(LinesRead('E'), printed);
}

TEST_F(Codelines, GetMicrCodelineNeedsAMicrEventAndRoomForTheLineAndItsType) {
    hostBufferSize_ = 10;
    Feed("cheque plain font=e13b codeline=\"12345678\"\ncheque plain font=e13b codeline=\"1234567\"\n", 700, 1);
    const auto reads = Reads();
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].result, 0);
    EXPECT_EQ(reads[0].line, "");
    EXPECT_TRUE(Logged("-GetMicrCodeline Dest buffer short 10"));
    EXPECT_EQ(reads[1].result, 1);
    EXPECT_EQ(reads[1].line, "1234567");
    EXPECT_EQ(reads[1].type, 'E');
    char buffer[64];
    EXPECT_EQ(Entry<decltype(&devfunc039)>("devfunc039")(id_, buffer, sizeof buffer), 0);
    // Outside the code-line events (the bridge may still be posting the last completions).
    EXPECT_TRUE(Logged("-MICR Invalid Bridge Event ("));
}

// The entries that read code lines from images: their checks, then the operation, which finds
// no OCR library here.
TEST_F(Codelines, ImageReadingEntriesCheckTheirArgumentsAndReportTheMissingLibraries) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForState(kDeviceStateChangeParameters));
    const auto ocr = Entry<decltype(&devfunc040)>("devfunc040");
    const auto page = Entry<decltype(&devfunc076)>("devfunc076");
    unsigned char image[64] = {};
    char text[64];
    struct Case {
        const char* what;
        std::function<int()> call;
        int result;
        uint32_t apiError;
    } cases[] = {
        {"no image", [&] { return ocr(id_, nullptr, text, sizeof text, 1, 50); }, 0, kApiErrorInvalidParameters},
        {"no room", [&] { return ocr(id_, image, text, 0, 1, 50); }, 0, kApiErrorInvalidParameters},
        {"threshold 9", [&] { return ocr(id_, image, text, sizeof text, 1, 9); }, 0, kApiErrorInvalidParameters},
        {"threshold 101", [&] { return ocr(id_, image, text, sizeof text, 1, 101); }, 0, kApiErrorInvalidParameters},
        {"threshold 10", [&] { return ocr(id_, image, text, sizeof text, 1, 10); }, 0, kApiErrorOcrFont},
        {"threshold 100", [&] { return ocr(id_, image, text, sizeof text, 1, 100); }, 0, kApiErrorOcrFont},
        {"unknown device", [&] { return ocr(33, image, text, sizeof text, 1, 50); }, 0, kApiErrorInvalidDeviceId},
        {"page", [&] { return page(id_, image, text); }, 1, 0},
        {"page without result", [&] { return page(id_, image, nullptr); }, 0, kApiErrorInvalidParameters},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), c.result) << c.what;
        if (c.apiError) {
            EXPECT_EQ(ApiError(), c.apiError) << c.what;
        }
    }
    EXPECT_TRUE(Logged("GetOCRCodeline failed : 6"));
    EXPECT_TRUE(Logged("GetOCRCodeline(1,0x"));
    EXPECT_TRUE(Logged("ProcessPage(1,0x"));
}

}  // namespace
}  // namespace sorvel::test
