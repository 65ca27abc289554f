// The recognition interface in this process as the engines use it: channels, a request that
// reads the code line of a simulated cheque and runs the image-quality tests on its front and
// rear, the printed symbols and their boxes, and requests on channels that are not open.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "IqaDocuments.h"
#include "corvanocr/KetraRC.h"
#include "documents/FrontImage.h"

namespace {

// The engines' own classes for the printed characters of the interface (E-13B, then CMC-7).
char EngineSymbol(char printed, bool cmc7) {
    static const std::map<char, char> e13b = {{',', '<'}, {'-', '='}, {'.', ':'}, {'/', ';'}};
    static const std::map<char, char> cmc = {{',', '>'}, {'-', ':'}, {'.', '<'}, {'/', ';'}, {'>', '='}};
    const auto& table = cmc7 ? cmc : e13b;
    const auto found = table.find(printed);
    return found == table.end() ? printed : found->second;
}

std::string Printed(const documents::DocumentDescription& cheque) {
    std::string printed = cheque.codeline;
    printed.erase(std::remove(printed.begin(), printed.end(), ' '), printed.end());
    return printed;
}

// One channel and a document table for a test.
class KetraRequest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(KetraRC_OpenChannel(&channel_), 0);
        ASSERT_NE(channel_, nullptr);
        ASSERT_EQ(KetraRC_OpenDocumentTable(&table_, nullptr), 0);
        ASSERT_EQ(KetraRC_GetDefaultDocument(&table_, &document_), 0);
    }
    void TearDown() override {
        if (channel_) {
            EXPECT_EQ(KetraRC_CloseChannel(channel_), 0);
        }
    }

    // The cheque of the deck row: its front as a grey BMP in memory (the code-line reader
    // takes BMP), its rear as the engine's JPEG in a descriptor of the caller's.
    void DefineCheque(const std::string& row) {
        cheque_ = iqa_test::DeckDocument("cheque tilt=0 offset=12,2,12 " + row, 4);
        front_ = documents::GreyBmpFile(documents::ScanSideImage(cheque_, documents::Side::Front, 200));
        rearBytes_ =
            iqa_test::Encode(documents::ScanSideImage(cheque_, documents::Side::Rear, 200), iqa_test::Encoding::Jpeg);
        ASSERT_EQ(KetraRC_DefineImageBmpMemory(document_, front_.data(), static_cast<uint32_t>(front_.size())), 0);
        document_->frontImage.resolution = 200;
        document_->frontImage.orientation = kKetraOrientationNormal;
        rear_.kind = kKetraImageMemory;
        rear_.format = kKetraFormatJpeg;
        rear_.resolution = 200;
        rear_.image = rearBytes_.data();
        rear_.size = static_cast<uint32_t>(rearBytes_.size());
        document_->rearImage = &rear_;
        document_->rearImagePresent = 1;
    }

    // Every image-quality test on but the compressed sizes (a BMP is not compressed), with the
    // too-light contrast the simulated cheques need.
    void AskForEveryTest() {
        ImageQualityBlock& q = document_->imageQuality;
        q.enable = kKetraOn;
        for (uint32_t* enable :
             {&q.undersizeImage.enable, &q.foldedOrTornDocumentCorners.enable, &q.foldedOrTornDocumentEdges.enable,
              &q.documentFramingError.enable, &q.documentSkew.enable, &q.oversizeImage.enable,
              &q.piggybackDocument.enable, &q.imageTooLight.enable, &q.imageTooDark.enable, &q.horizontalStreaks.enable,
              &q.spotNoise.enable, &q.frontRearImageDimensionMismatch.enable, &q.carbonStrip.enable,
              &q.outOfFocus.enable})
            *enable = kKetraOn;
        q.imageTooLight.minimumPercentContrast = 120;
    }

    void AskForTheCodeline(uint32_t font) {
        document_->codelineRequest = 1;
        document_->ocrFont = font;
    }

    // The code line the result's symbols print, in the engines' classes.
    std::string Codeline(const RecognitionResult& result) const {
        std::string text;
        if (!result.symbols) return text;
        for (uint32_t i = 0; i < result.symbols->count; ++i)
            text += EngineSymbol(*result.symbols->entries[i].character, result.codelineFont != kKetraFontE13b);
        return text;
    }

    KetraRC_Channel channel_ = nullptr;
    DocumentTable table_;
    RecognitionDocument* document_ = nullptr;
    documents::DocumentDescription cheque_;
    std::vector<uint8_t> front_, rearBytes_;
    ImageDescriptor rear_;
};

TEST_F(KetraRequest, OneRequestReadsTheCodelineAndRunsTheImageQualityTests) {
    // Each row's defect trips its test; the others stay clear.
    const struct {
        const char* row;
        std::vector<uint32_t> present;  // result words: test number
    } rows[] = {
        {"font=e13b", {}},
        {"font=e13b corner=tl,15,10", {2}},
        {"font=e13b carbon=20,10", {17}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        DefineCheque(r.row);
        AskForTheCodeline(kKetraFontE13b);
        AskForEveryTest();
        KetraRC_Request request = nullptr;
        ASSERT_EQ(KetraRC_OpenRequest(channel_, &request, document_), 0);
        EXPECT_EQ(request, channel_);
        RecognitionResult result;
        ASSERT_EQ(KetraRC_GetResult(channel_, &request, &result, 10000), 0);
        EXPECT_EQ(KetraRC_CloseRequest(channel_, request), 0);

        EXPECT_EQ(Codeline(result), Printed(cheque_));
        EXPECT_EQ(result.symbolsPresent, 1u);
        EXPECT_EQ(result.codelineFont, kKetraFontE13b);
        ASSERT_NE(result.symbols, nullptr);
        // Boxes left to right along the bottom of the front, each its character's.
        const uint32_t height = static_cast<uint32_t>(cheque_.heightMm / 25.4 * 200);
        float previous = -1;
        for (uint32_t i = 0; i < result.symbols->count; ++i) {
            const SymbolEntry& e = result.symbols->entries[i];
            EXPECT_LT(e.left, e.right);
            EXPECT_LT(e.top, e.bottom);
            EXPECT_GT(e.left, previous);
            EXPECT_GT(e.top, height - 0.5f * 200);
            EXPECT_LT(e.bottom, height - 0.15f * 200);
            EXPECT_STREQ(e.blank, " ");
            previous = e.left;
        }
        for (uint32_t test = 1; test <= 18; ++test) {
            if (test == 11 || test == 12 || test == 13 || test == 14) continue;
            const int32_t word = test <= 11 ? result.iqaResults[test - 1] : result.iqaResults15[test - 15];
            const bool present = std::find(r.present.begin(), r.present.end(), test) != r.present.end();
            // Spot noise is not measured on a grey front.
            const int32_t expected = test == 15 ? 0 : present ? 1 : 2;
            EXPECT_EQ(word, expected) << "test " << test;
        }
        EXPECT_EQ(result.iqaValues[0], 60u);   // width, tenths of an inch
        EXPECT_EQ(result.iqaValue34, 100.0f);  // focus score, as a float
    }
}

TEST_F(KetraRequest, CmcSevenSpecialsPrintAsCharactersTheEnginesTurnBack) {
    // All five specials, two of which printed the same character before.
    DefineCheque("font=cmc7 codeline=\"0012345 >123456789012< 34=5678;9012:\"");
    AskForTheCodeline(kKetraFontCmc7);
    KetraRC_Request request = nullptr;
    ASSERT_EQ(KetraRC_OpenRequest(channel_, &request, document_), 0);
    RecognitionResult result;
    ASSERT_EQ(KetraRC_GetResult(channel_, &request, &result, 0), 0);
    EXPECT_EQ(result.codelineFont, kKetraFontCmc7);
    // The specials turn back into their own classes, in their places (the digits are the
    // reader's business).
    const auto specials = [](const std::string& line) {
        std::string kept;
        for (const char c : line) kept += c >= '0' && c <= '9' ? '#' : c;
        return kept;
    };
    EXPECT_EQ(specials(Codeline(result)), specials(Printed(cheque_)));
    // Every special prints as a character of its own.
    std::map<char, char> printedAs;
    for (uint32_t i = 0; i < result.symbols->count; ++i) {
        const char printed = *result.symbols->entries[i].character;
        if (printed < '0' || printed > '9') printedAs[EngineSymbol(printed, true)] = printed;
    }
    EXPECT_EQ(printedAs.size(), 5u);
    std::map<char, int> uses;
    for (const auto& [symbol, printed] : printedAs) ++uses[printed];
    for (const auto& [printed, count] : uses) EXPECT_EQ(count, 1) << printed;
}

TEST_F(KetraRequest, AnImageThatIsNotWhatItsDescriptorSaysIsNotRead) {
    DefineCheque("font=e13b");
    AskForTheCodeline(kKetraFontE13b);
    AskForEveryTest();
    // The rear's JPEG declared a BMP, then a front buffer too short for any image.
    rear_.format = kKetraFormatBmp;
    KetraRC_Request request = nullptr;
    EXPECT_EQ(KetraRC_OpenRequest(channel_, &request, document_), 102);
    rear_.format = kKetraFormatJpeg;
    ASSERT_EQ(KetraRC_DefineImageBmpMemory(document_, front_.data(), 7), 0);
    EXPECT_EQ(KetraRC_OpenRequest(channel_, &request, document_), 102);
    ASSERT_EQ(KetraRC_DefineImageBmpMemory(document_, nullptr, 1000), 0);
    EXPECT_EQ(KetraRC_OpenRequest(channel_, &request, document_), 102);
}

TEST_F(KetraRequest, ACodelineRequestAloneLeavesTheImageQualityOfTheLastEvaluation) {
    DefineCheque("font=e13b corner=tl,15,10");
    AskForEveryTest();
    KetraRC_Request request = nullptr;
    ASSERT_EQ(KetraRC_OpenRequest(channel_, &request, document_), 0);
    DefineCheque("font=e13b");
    document_->imageQuality.enable = kKetraOff;
    AskForTheCodeline(kKetraFontE13b);
    ASSERT_EQ(KetraRC_OpenRequest(channel_, &request, document_), 0);
    RecognitionResult result;
    ASSERT_EQ(KetraRC_GetResult(channel_, &request, &result, 0), 0);
    EXPECT_EQ(result.iqaResults[1], 1);  // the folded corner of the evaluation before
    EXPECT_EQ(Codeline(result), Printed(cheque_));
}

TEST(KetraChannels, AChannelThatIsNotOpenAnswers102AndIsNeverTouched) {
    KetraRC_Channel first = nullptr, second = nullptr;
    ASSERT_EQ(KetraRC_OpenChannel(&first), 0);
    ASSERT_EQ(KetraRC_OpenChannel(&second), 0);
    EXPECT_NE(first, second);
    DocumentTable table;
    KetraRC_OpenDocumentTable(&table, nullptr);
    ASSERT_EQ(KetraRC_CloseChannel(first), 0);
    KetraRC_Request request = nullptr;
    RecognitionResult result;
    EXPECT_EQ(KetraRC_OpenRequest(first, &request, &table.document), 102);
    EXPECT_EQ(request, first);
    request = nullptr;
    EXPECT_EQ(KetraRC_GetResult(first, &request, &result, 0), 102);
    EXPECT_EQ(request, first);
    EXPECT_EQ(KetraRC_CloseRequest(first, first), 102);
    EXPECT_EQ(KetraRC_CloseChannel(first), 102);
    EXPECT_EQ(KetraRC_CloseChannel(nullptr), 102);
    EXPECT_EQ(KetraRC_OpenChannel(nullptr), 102);
    // A request of another channel is not this one's.
    EXPECT_EQ(KetraRC_CloseRequest(second, first), 102);
    EXPECT_EQ(KetraRC_CloseRequest(second, second), 0);
    EXPECT_EQ(KetraRC_OpenRequest(second, &request, nullptr), 102);
    EXPECT_EQ(KetraRC_GetResult(second, &request, nullptr, 0), 102);
    EXPECT_EQ(KetraRC_CloseChannel(second), 0);
}

// Two devices read on two threads at once, each through its own channel, on the real clock.
TEST(KetraChannels, ChannelsOnTwoThreadsKeepTheirOwnReadings) {
    const auto read = [](const char* row, std::string* codeline, std::string* printed) {
        KetraRC_Channel channel = nullptr;
        ASSERT_EQ(KetraRC_OpenChannel(&channel), 0);
        DocumentTable table;
        KetraRC_OpenDocumentTable(&table, nullptr);
        const documents::DocumentDescription cheque = iqa_test::DeckDocument(row, 9);
        const std::vector<uint8_t> bmp =
            documents::GreyBmpFile(documents::ScanSideImage(cheque, documents::Side::Front, 200));
        KetraRC_DefineImageBmpMemory(&table.document, bmp.data(), static_cast<uint32_t>(bmp.size()));
        table.document.codelineRequest = 1;
        table.document.ocrFont = kKetraFontE13b;
        *printed = Printed(cheque);
        for (int round = 0; round < 3; ++round) {
            KetraRC_Request request = nullptr;
            RecognitionResult result;
            ASSERT_EQ(KetraRC_OpenRequest(channel, &request, &table.document), 0);
            ASSERT_EQ(KetraRC_GetResult(channel, &request, &result, 0), 0);
            codeline->clear();
            for (uint32_t i = 0; i < result.symbols->count; ++i)
                *codeline += EngineSymbol(*result.symbols->entries[i].character, false);
        }
        EXPECT_EQ(KetraRC_CloseChannel(channel), 0);
    };
    std::string a, b, printedA, printedB;
    std::thread one(read, "cheque font=e13b tilt=0", &a, &printedA);
    std::thread two(read, "cheque font=e13b tilt=0 codeline=\":123456780: 9876543210<\"", &b, &printedB);
    one.join();
    two.join();
    EXPECT_NE(printedA, printedB);
    EXPECT_EQ(a, printedA);
    EXPECT_EQ(b, printedB);
}

}  // namespace
