// The device's magnetic code-line reader over the samples a simulated scanner sends: exact
// lines in both fonts and the automatic choice, rejects, their retry and the reject limit, degenerate
// blocks, the waveform files and the masking of code lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "device/MicrLineReader.h"
#include "recognition/TrainingSets.h"
#include "documents/DocumentMaker.h"
#include "documents/MagneticSamples.h"
#include "platform/sync.h"
#include "recognition/Trelvin.h"
#include "support/LogCapture.h"
#include "support/TestFolders.h"

namespace sorvel::test {
namespace {

using codeline::Font;

constexpr const char* kE13bLine = ":021000021: 1234567890< 0123";
constexpr const char* kCmc7Line = "0012345 >000001234567< 3000000123:";
constexpr DWORD kFontCmc7 = 0, kFontE13b = 1, kFontAutomatic = 2;

// Little-endian 16-bit samples.
std::vector<uint8_t> Block(const std::vector<uint16_t>& samples) {
    std::vector<uint8_t> bytes(samples.size() * 2);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

// What the scanner sends for a cheque with this code line.
std::vector<uint8_t> Cheque(const std::string& text, Font font, uint32_t seed,
                            std::vector<codeline::Damage> damage = {}) {
    documents::DocumentDescription d = documents::MakeCheque(font, seed);
    d.codeline = text;
    d.micrDamage = std::move(damage);
    return documents::MagneticSamples(d, {});
}

class MicrLineReaderTest : public ::testing::Test {
protected:
    MicrLineReaderTest() { reader_.SelectTrainingSet(kVstQuirn, 0); }
    ~MicrLineReaderTest() override { CloseHandle(cmc7Mutex_); }

    static _DeviceParameters Parameters(DWORD font) {
        _DeviceParameters p{};
        p.MicrEnable = 1;
        p.MicrFont = font;
        p.MicrSpaces = 2;
        p.MicrRejectSymbol = '?';
        return p;
    }

    // The block recognised as document 7, as the document's MICR step hands it over.
    int Read(const std::vector<uint8_t>& block, const _DeviceParameters& p, const MicrReaderSettings& settings = {}) {
        reader_.ClearBuffers();
        std::copy_n(block.begin(), std::min<size_t>(block.size(), CMicrLineReader::kRawBlockBytes), reader_.RawBlock());
        return reader_.Recognise(7, static_cast<uint32_t>(block.size()), p, settings);
    }

    std::vector<double> Waveform(bool original) {
        std::vector<double> w(CMicrLineReader::kWaveformSamples, -1);
        uint32_t count = 0;
        EXPECT_EQ(original ? reader_.GetMicrOriginalWaveform(w.data(), static_cast<uint32_t>(w.size()), &count)
                           : reader_.GetMicrWaveform(w.data(), static_cast<uint32_t>(w.size()), &count),
                  1);
        w.resize(count);
        return w;
    }

    TestFolders folders_;
    LogCapture log_;
    HANDLE cmc7Mutex_ = CreateMutex(nullptr, FALSE, "CorvanCMC7");
    CMicrLineReader reader_{123, cmc7Mutex_};
};

TEST_F(MicrLineReaderTest, ReadsTheExactLineOfEachFontAndChoosesTheFontInAutomaticMode) {
    struct Case {
        DWORD micrFont;
        Font printed;
        const char* text;
        bool e13bEnabled;
        char type;
    } cases[] = {
        {kFontE13b, Font::E13B, kE13bLine, true, 'E'},
        {6, Font::E13B, ":111000025:  000123456789<  ;0000012550;", true, 'E'},
        {kFontCmc7, Font::CMC7, kCmc7Line, true, 'C'},
        {7, Font::CMC7, "9876543 =30004< 00099887766= 5", true, 'C'},
        {kFontAutomatic, Font::E13B, kE13bLine, true, 'E'},
        {kFontAutomatic, Font::CMC7, kCmc7Line, true, 'C'},
        // The CMC-7 reading stands even with the E-13B recogniser switched off.
        {5, Font::CMC7, kCmc7Line, false, 'C'},
    };
    uint32_t seed = 40;
    for (const Case& c : cases) {
        MicrReaderSettings settings;
        settings.e13bEnabled = c.e13bEnabled;
        ASSERT_EQ(Read(Cheque(c.text, c.printed, ++seed), Parameters(c.micrFont), settings), 1) << c.text;
        EXPECT_EQ(reader_.Line(), c.text) << c.micrFont;
        EXPECT_EQ(reader_.Type(), c.type) << c.micrFont;
    }
    EXPECT_TRUE(log_.Has("MESS", "-MicrProcessing GainFactor 1.00"));
}

TEST_F(MicrLineReaderTest, AnEmptyReadingInAutomaticModeIsNoLine) {
    ASSERT_EQ(Read(Cheque("", Font::E13B, 3), Parameters(kFontAutomatic)), 1);
    EXPECT_EQ(reader_.Line(), "");
    EXPECT_EQ(reader_.Type(), 'V');
}

TEST_F(MicrLineReaderTest, ADamagedCharacterIsRejectedAndTheRejectLimitEmptiesTheLine) {
    std::string rejected = kE13bLine;
    rejected[14] = '?';
    const std::vector<uint8_t> block = Cheque(kE13bLine, Font::E13B, 11, {{14, 0.35, 0.5, 1}});
    struct Case {
        uint32_t limit;
        std::string line;
        char type;
    } cases[] = {{0, rejected, 'E'}, {2, rejected, 'E'}, {1, "", 'V'}};
    for (const Case& c : cases) {
        log_.Clear();
        MicrReaderSettings settings;
        settings.maxAllowedRejects = c.limit;
        ASSERT_EQ(Read(block, Parameters(kFontE13b), settings), 1) << c.limit;
        EXPECT_EQ(reader_.Line(), c.line) << c.limit;
        EXPECT_EQ(reader_.Type(), c.type) << c.limit;
        EXPECT_EQ(log_.Matching("-MicrProcessing rejects  1/" + std::to_string(c.limit)).size(), c.limit ? 1u : 0u);
    }
}

// The recogniser's second try of a rejected frame is the family's choice, made with the
// training set's selection, whichever set reads.
TEST_F(MicrLineReaderTest, ARejectedFrameIsTriedAgainOnlyWhenTheSelectionAsksForIt) {
    const std::vector<uint8_t> block = Cheque(kE13bLine, Font::E13B, 11, {{14, 0.35, 0.5, 1}});
    for (const bool retry : {false, true}) {
        CMicrLineReader::TrainingFileForm form;
        form.retryRejects = retry;
        reader_.SelectTrainingSet(kVstQuirn, 0, form);
        log_.Clear();
        ASSERT_EQ(Read(block, Parameters(kFontE13b)), 1) << retry;
        EXPECT_EQ(log_.Matching("Modification STR L char").empty(), !retry) << retry;
    }
}

TEST_F(MicrLineReaderTest, CodeLinesAreLoggedMaskedUnlessTheDebugSettingAsksForTheWholeLine) {
    const std::vector<uint8_t> block = Cheque(kE13bLine, Font::E13B, 12);
    for (const bool whole : {false, true}) {
        log_.Clear();
        MicrReaderSettings settings;
        settings.maxAllowedRejects = 5;
        settings.logWholeCodelines = whole;
        ASSERT_EQ(Read(block, Parameters(kFontE13b), settings), 1);
        const std::string shown = MaskCodeline(kE13bLine, whole);
        EXPECT_EQ(log_.Matching("-MicrProcessing codeline \"" + shown + "\"").size(), 1u) << whole;
        bool anyWhole = false;
        for (const LogCapture::Line& line : log_.Lines()) anyWhole |= line.text.find(kE13bLine) != std::string::npos;
        EXPECT_EQ(anyWhole, whole);
    }
}

TEST_F(MicrLineReaderTest, AnEvenBlockGivesZerosAndShortOrEmptyBlocksFailWithoutAFault) {
    ASSERT_EQ(Read(Block(std::vector<uint16_t>(128, 32768)), Parameters(kFontE13b)), 1);
    EXPECT_EQ(Waveform(false), std::vector<double>(128, 0.0));
    EXPECT_EQ(Waveform(true), std::vector<double>(128, 32768.0));

    // Fewer samples than one group: the offset is their own mean.
    Read(Block(std::vector<uint16_t>(10, 33000)), Parameters(kFontE13b));
    EXPECT_EQ(Waveform(false), std::vector<double>(10, 0.0));

    // No samples: the E-13B recogniser fails, the CMC-7 decoder finds an empty line.
    const struct {
        DWORD font;
        int result;
    } empty[] = {{kFontE13b, 0}, {kFontCmc7, 1}, {kFontAutomatic, 0}};
    for (const auto& c : empty) {
        log_.Clear();
        EXPECT_EQ(Read({}, Parameters(c.font)), c.result) << c.font;
        EXPECT_EQ(log_.Matching("-Trelvin failed: ", "ERROR").size(), c.result ? 0u : 1u) << c.font;
        if (c.result) {
            EXPECT_EQ(reader_.Line(), "");
        }
        EXPECT_TRUE(Waveform(false).empty());
    }
    EXPECT_EQ(Read(std::vector<uint8_t>(CMicrLineReader::kRawBlockBytes + 2, 0x80), Parameters(kFontE13b)), 0);
}

// 70 samples (a whole group and 6 more) of 1000 + 4i + (i mod 4): the scaled form takes their
// sum over the 64 samples of the whole group as the offset and a quarter of each distance; the
// shifted form takes each sample shifted right by 2 (1000 / 4 + i, the low bits gone), less the
// mean of all 70.
TEST_F(MicrLineReaderTest, TheSampleFormsTakeTheOffsetAndScaleOfTheirFamily) {
    std::vector<uint16_t> samples(70);
    for (uint16_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint16_t>(1000 + 4 * i + i % 4);
    for (const MicrSampleForm form : {MicrSampleForm::Scaled, MicrSampleForm::Shifted}) {
        SCOPED_TRACE(form == MicrSampleForm::Shifted ? "shifted" : "scaled");
        MicrReaderSettings settings;
        settings.sampleForm = form;
        settings.gainFactor = 0.5;
        Read(Block(samples), Parameters(kFontE13b), settings);
        const bool shifted = form == MicrSampleForm::Shifted;
        double sum = 0;
        for (const uint16_t sample : samples) sum += shifted ? sample >> 2 : sample;
        const double mean = sum / (shifted ? 70 : 64);
        const std::vector<double> original = Waveform(true), processed = Waveform(false);
        ASSERT_EQ(processed.size(), 70u);
        for (size_t i = 0; i < 70; ++i) {
            const double value = shifted ? 250 + i : samples[i];
            EXPECT_EQ(original[i], value) << i;
            EXPECT_DOUBLE_EQ(processed[i], (value - mean) * (shifted ? 0.5 : 0.25 * 0.5)) << i;
        }
    }
}

TEST_F(MicrLineReaderTest, TheSwitchedOffRecogniserFailsAndTheWaveformGettersBoundTheirCopy) {
    const std::vector<uint8_t> block = Cheque(kE13bLine, Font::E13B, 13);
    MicrReaderSettings off;
    off.e13bEnabled = false;
    EXPECT_EQ(Read(block, Parameters(kFontE13b), off), 0);
    EXPECT_TRUE(log_.Has("ERROR", "-Trelvin failed: -13"));

    double few[5] = {};
    uint32_t count = 0;
    EXPECT_EQ(reader_.GetMicrWaveform(few, 5, &count), 1);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(reader_.GetMicrWaveform(nullptr, 5, &count), 0);
    EXPECT_TRUE(log_.Has("ERROR", "-MICR Copy Buffer Error"));
}

TEST_F(MicrLineReaderTest, ResultDetailsFollowARecognitionThatRecordsThem) {
    _DeviceParameters p = Parameters(kFontE13b);
    p.Reserved1 = 2;
    ASSERT_EQ(Read(Cheque("0123", Font::E13B, 14), p), 1);
    char first[kVstMaxDetailFrames], second[kVstMaxDetailFrames];
    int32_t firstValues[kVstMaxDetailFrames], secondValues[kVstMaxDetailFrames];
    int32_t count = 0;
    EXPECT_EQ(reader_.GetTrelvinResults(first, firstValues, second, secondValues, &count), 0);
    EXPECT_GT(count, 0);
    EXPECT_EQ(reader_.GetTrelvinResults(nullptr, firstValues, second, secondValues, &count), -1);
}

TEST_F(MicrLineReaderTest, WaveformFilesGoOnlyIntoTheDeviceFolderAndShowTheLineMasked) {
    const std::vector<uint8_t> block = Cheque(kE13bLine, Font::E13B, 15);
    _DeviceParameters p = Parameters(kFontE13b);
    p.MicrSaveSamples = 1;
    p.Reserved1 = 1;
    ASSERT_EQ(Read(block, p), 1);  // no device folder yet: nothing written
    const std::filesystem::path device = folders_.Root() + "/device";
    EXPECT_FALSE(std::filesystem::exists(device));

    reader_.PrepareFolders(device.string(), p);
    ASSERT_EQ(Read(block, p), 1);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(device / "MICR Waveforms"))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].rfind("Doc000007 ", 0), 0u);
    EXPECT_NE(names[0].find(") OriginalWaveform.txt"), std::string::npos);
    EXPECT_NE(names[1].find(") Waveform.txt"), std::string::npos);

    std::string read = kE13bLine;
    std::reverse(read.begin(), read.end());
    const std::string waveform = ReadFile((device / "MICR Waveforms" / names[1]).string());
    EXPECT_EQ(waveform.substr(0, waveform.find('\n')), MaskCodeline(read, false));
    const std::string original = ReadFile((device / "MICR Waveforms" / names[0]).string());
    EXPECT_EQ(static_cast<size_t>(std::count(original.begin(), original.end(), '\n')), block.size() / 2);
    EXPECT_TRUE(std::filesystem::is_directory(device / "MICR Library Debug"));
}

TEST_F(MicrLineReaderTest, TheTrainingSetComesFromTheHeadsFileInTheDataFolderOrTheBuiltInSet) {
    log_.Clear();
    EXPECT_EQ(reader_.SelectTrainingSet(kVstQuirn, 5), 1);
    const std::string file = folders_.Data() + "/MTRv05.dat";
    EXPECT_TRUE(log_.Has("MESS", "-TRELVIN - TS : Res 1, Dev 0, Head 5, File \"" + file + "\""));
    ASSERT_TRUE(WriteFile(file, "not a training file"));
    reader_.SelectTrainingSet(kVstQuirn, 5);
    ASSERT_EQ(Read(Cheque(kE13bLine, Font::E13B, 16), Parameters(kFontE13b)), 1);
    EXPECT_EQ(reader_.Line(), kE13bLine);
}

}  // namespace
}  // namespace sorvel::test
