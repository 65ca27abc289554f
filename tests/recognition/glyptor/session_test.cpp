// The code-line reader through its session interface, in libGlyptor.so as the front end uses
// it: simulated cheques read in both fonts and resolutions, upright and upside down, with the
// symbols' boxes on their glyphs; sessions, settings, answers and refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "documents/DocumentMaker.h"
#include "documents/FrontImage.h"
#include "glyptor/GlyptorMain.h"
#include "platform/registry.h"
#include "support/TestFolders.h"
#include "support/recognition/HeldOutScan.h"

namespace {

struct Reading {
    Glyptor_Status status = Glyptor_FAILURE;
    std::string text;  // left to right
    struct Box {
        int x, y, height, width;
    };
    std::vector<Box> boxes;
    std::vector<int32_t> confidences;  // of 1000
};

std::string Printed(const documents::DocumentDescription& cheque) {
    std::string printed;
    for (char c : cheque.codeline)
        if (c != ' ') printed += c;
    return printed;
}

// A cheque of CMC-7 printed from the other drawing of the glyphs, straight, and its front at
// 200 dpi with the scanner faults the training never draws.
documents::DocumentDescription HeldOutCmc7Cheque(uint32_t seed, bool upsideDown) {
    documents::DocumentDescription cheque = documents::MakeCheque(codeline::Font::CMC7, seed);
    cheque.tiltDegrees = 0;
    cheque.upsideDown = upsideDown;
    cheque.heldOutGlyphs = true;
    return cheque;
}
documents::GreyImage DegradedFrontAt200Dpi(const documents::DocumentDescription& cheque) {
    documents::GreyImage front = documents::FrontImage(cheque, 200);
    sorvel::test::DegradeHeldOut(front.pixels.data(), static_cast<int>(front.width), static_cast<int>(front.height),
                                 static_cast<int>(front.width), cheque.seed);
    return front;
}

void SetSetting(const char* name, const std::string& value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Corvan\\SorvelApi\\Glyptor", 0, nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>(value.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

class GlyptorSession : public ::testing::Test {
protected:
    static void SetUpTestSuite() { engine_ = new CGlyptorMain; }
    static void TearDownTestSuite() {
        delete engine_;
        engine_ = nullptr;
    }
    void SetUp() override { ASSERT_EQ(engine_->OpenSession(&session_), Glyptor_SUCCESS); }
    void TearDown() override { engine_->CloseSession(session_); }

    void Set(uint8_t type, int32_t value) { ASSERT_EQ(engine_->SetOCRProcessingParameters(session_, type, &value), 0); }
    void SetFlag(uint8_t type, uint8_t value) {
        ASSERT_EQ(engine_->SetOCRProcessingParameters(session_, type, &value), 0);
    }

    Reading Read(const std::vector<uint8_t>& bmp) {
        Reading reading;
        char text[kMaxSymbols] = {};
        unsigned count = 0, symbols = 0, size = 0;
        reading.status = engine_->ProcessImage(session_, reinterpret_cast<const char*>(bmp.data()), 2, text, &count,
                                               static_cast<unsigned>(bmp.size()));
        EXPECT_EQ(engine_->GetNumberOfSymbolsRecognized(session_, &symbols), Glyptor_SUCCESS);
        for (unsigned k = 0; k < symbols; ++k) {
            char symbol = 0;
            Reading::Box box{};
            EXPECT_EQ(engine_->GetResultDetails(session_, k, 6, &symbol, &size), Glyptor_SUCCESS);
            EXPECT_EQ(size, 1u);
            engine_->GetResultDetails(session_, k, 0, &box.x, &size);
            engine_->GetResultDetails(session_, k, 1, &box.y, &size);
            engine_->GetResultDetails(session_, k, 2, &box.height, &size);
            engine_->GetResultDetails(session_, k, 3, &box.width, &size);
            int32_t confidence = 0;
            engine_->GetResultDetails(session_, k, 4, &confidence, &size);
            reading.confidences.push_back(confidence);
            reading.text += symbol;
            reading.boxes.push_back(box);
        }
        return reading;
    }

    static CGlyptorMain* engine_;
    unsigned session_ = 0;
};

CGlyptorMain* GlyptorSession::engine_ = nullptr;

}  // namespace

TEST_F(GlyptorSession, SimulatedChequesReadInBothFontsAndResolutionsEitherWayUp) {
    SetFlag(1, 1);  // upside-down search
    struct Case {
        codeline::Font font;
        int32_t dpi;
        bool upsideDown;
        uint32_t seed;
        bool heldOut = false;  // printed from the other drawing of the glyphs, not the trained one
    };
    const Case cases[] = {
        {codeline::Font::E13B, 200, false, 70001},       {codeline::Font::E13B, 200, true, 70002},
        {codeline::Font::E13B, 300, false, 70003},       {codeline::Font::E13B, 300, true, 70004},
        {codeline::Font::CMC7, 200, false, 70001},       {codeline::Font::CMC7, 200, true, 70002},
        {codeline::Font::CMC7, 300, false, 70004},       {codeline::Font::CMC7, 300, true, 70005},
        {codeline::Font::CMC7, 200, false, 70003, true}, {codeline::Font::CMC7, 300, true, 70006, true},
    };
    for (const Case& c : cases) {
        documents::DocumentDescription cheque = documents::MakeCheque(c.font, c.seed);
        cheque.tiltDegrees = 0;
        cheque.upsideDown = c.upsideDown;
        cheque.heldOutGlyphs = c.heldOut;
        const documents::GreyImage front = documents::FrontImage(cheque, static_cast<uint32_t>(c.dpi));
        Set(3, c.font == codeline::Font::E13B ? 1 : 2);
        Set(4, c.dpi);
        const Reading reading = Read(documents::GreyBmpFile(front));
        const std::string name = std::string(c.font == codeline::Font::E13B ? "E-13B " : "CMC-7 ") +
                                 std::to_string(c.dpi) + (c.upsideDown ? " upside down" : " upright") +
                                 (c.heldOut ? " held-out" : "");
        ASSERT_EQ(reading.status, Glyptor_SUCCESS) << name;
        EXPECT_EQ(reading.text, Printed(cheque)) << name;
        // Each box lies on its glyph: inside the glyph's pitch cell, a character high, in the
        // pixels of the image read (the turned image for a cheque fed upside down).
        const codeline::FontGeometry& geometry = codeline::Geometry(c.font);
        const double dpi = c.dpi, rightEnd = front.width - documents::kCodelineRightInches * dpi;
        const double bottom = front.height - documents::kCodelineBottomInches * dpi,
                     top = bottom - geometry.height * dpi;
        std::vector<double> cells;
        for (size_t i = 0; i < cheque.codeline.size(); ++i)
            if (cheque.codeline[i] != ' ')
                cells.push_back(rightEnd - static_cast<double>(cheque.codeline.size() - i) * geometry.pitch * dpi);
        ASSERT_EQ(reading.boxes.size(), cells.size()) << name;
        const double slack = 0.02 * dpi;
        for (size_t k = 0; k < cells.size(); ++k) {
            const Reading::Box& box = reading.boxes[k];
            EXPECT_GE(box.x, cells[k] - slack) << name << " symbol " << k;
            EXPECT_LE(box.x + box.width, cells[k] + geometry.pitch * dpi + slack) << name << " symbol " << k;
            EXPECT_GE(box.y, top - slack) << name << " symbol " << k;
            EXPECT_LE(box.y + box.height, bottom + slack) << name << " symbol " << k;
            EXPECT_GT(box.width, 0.03 * dpi) << name << " symbol " << k;
        }
    }
}

TEST_F(GlyptorSession, Cmc7LinesSmearedAlongTheRowsAt200DpiLeaveNoCharacterOutAndAcceptNoneWrong) {
    // The smear merges a character's bars with its neighbour's in the binary image, so that
    // boxes take in two characters or none: every place of the pitch is still read or rejected.
    SetFlag(1, 1);
    Set(3, 2);
    Set(4, 200);
    size_t characters = 0, rejects = 0;
    for (const bool upsideDown : {false, true})
        for (uint32_t seed = 71001; seed <= 71006; ++seed) {
            const documents::DocumentDescription cheque = HeldOutCmc7Cheque(seed, upsideDown);
            const documents::GreyImage front = DegradedFrontAt200Dpi(cheque);
            const std::string printed = Printed(cheque);
            const Reading reading = Read(documents::GreyBmpFile(front));
            const std::string name = std::to_string(seed) + (upsideDown ? " upside down" : " upright");
            ASSERT_EQ(reading.status, Glyptor_SUCCESS) << name;
            ASSERT_EQ(reading.text.size(), printed.size()) << name << ": " << reading.text << " for " << printed;
            for (size_t k = 0; k < printed.size(); ++k) {
                const bool rejected = reading.text[k] == '?' || reading.confidences[k] < 500;
                rejects += rejected;
                EXPECT_TRUE(rejected || reading.text[k] == printed[k])
                    << name << ": " << reading.text << " for " << printed << " at " << k;
            }
            characters += printed.size();
        }
    // Read, not rejected wholesale.
    EXPECT_LT(rejects * 10, characters) << rejects << " rejects of " << characters;
}

TEST_F(GlyptorSession, Cmc7LinesWithIsolatedSpecksAt200DpiReadExactlyEitherWayUp) {
    // The scanner's faults on the other drawing: among them one-pixel black and white specks. A
    // black speck between two bars is no bar, a white one in a bar no interval.
    SetFlag(1, 1);
    Set(3, 2);
    Set(4, 200);
    for (const bool upsideDown : {false, true})
        for (uint32_t seed = 72001; seed <= 72008; ++seed) {
            const documents::DocumentDescription cheque = HeldOutCmc7Cheque(seed, upsideDown);
            const documents::GreyImage front = DegradedFrontAt200Dpi(cheque);
            const Reading reading = Read(documents::GreyBmpFile(front));
            const std::string name = std::to_string(seed) + (upsideDown ? " upside down" : " upright");
            ASSERT_EQ(reading.status, Glyptor_SUCCESS) << name;
            EXPECT_EQ(reading.text, Printed(cheque)) << name;
            for (size_t k = 0; k < reading.confidences.size(); ++k)
                EXPECT_GE(reading.confidences[k], 500) << name << " symbol " << k;
        }
}

TEST_F(GlyptorSession, E13bFieldsWithFewBusyRowsAt200DpiUpsideDownReadExactly) {
    // Held-out cheques fed upside down whose short fields are busy only in the rows of their
    // characters' heads and feet: numbers of 0s and 1s (thin stems between a head and a foot)
    // and the on-us symbols around a larger cheque's auxiliary field. Each field keeps its
    // characters' feet: none is dropped or read as another.
    SetFlag(1, 1);
    Set(3, 1);
    Set(4, 200);
    for (const uint32_t seed : {75842u, 83097u, 83396u, 84156u, 87604u}) {
        documents::DocumentDescription cheque = documents::MakeCheque(codeline::Font::E13B, seed);
        cheque.tiltDegrees = 0;
        cheque.upsideDown = true;
        cheque.heldOutGlyphs = true;
        const Reading reading = Read(documents::GreyBmpFile(documents::FrontImage(cheque, 200)));
        const std::string name = std::to_string(seed) + " " + cheque.codeline;
        ASSERT_EQ(reading.status, Glyptor_SUCCESS) << name;
        EXPECT_EQ(reading.text, Printed(cheque)) << name;
        for (size_t k = 0; k < reading.confidences.size(); ++k)
            EXPECT_GE(reading.confidences[k], 500) << name << " symbol " << k;
    }
}

TEST_F(GlyptorSession, Cmc7CharactersPrintedLightAreReadOrRejectedAndASmudgeBesideTheLineIsNoCharacter) {
    // Three characters (the first, one inside a field, the last) printed with a quarter of the ink,
    // so light that the binarisation keeps none of them; or a smudge a pitch before the first.
    SetFlag(1, 0);
    Set(3, 2);
    Set(4, 200);
    for (const bool smudge : {false, true})
        for (const uint32_t seed : {71011u, 71012u}) {
            documents::DocumentDescription cheque = documents::MakeCheque(codeline::Font::CMC7, seed);
            cheque.tiltDegrees = 0;
            documents::GreyImage front = documents::FrontImage(cheque, 200);
            const codeline::FontGeometry& geometry = codeline::Geometry(codeline::Font::CMC7);
            const double pitch = geometry.pitch * 200, rightEnd = front.width - documents::kCodelineRightInches * 200;
            const int bottom = static_cast<int>(front.height - documents::kCodelineBottomInches * 200),
                      top = static_cast<int>(bottom - geometry.height * 200);
            const size_t length = cheque.codeline.size();
            const auto cell = [&](size_t i) {
                return static_cast<int>(rightEnd - static_cast<double>(length - i) * pitch);
            };
            const auto pixel = [&](int x, int y) -> uint8_t& {
                return front.pixels[static_cast<size_t>(y) * front.width + static_cast<size_t>(x)];
            };
            if (smudge) {
                for (int y = top + 6; y < top + 14; ++y)
                    for (int x = cell(0) - 14; x < cell(0) - 9; ++x) pixel(x, y) = 40;
            } else {
                for (const size_t i : {size_t(0), size_t(12), length - 1}) {
                    ASSERT_NE(cheque.codeline[i], ' ');
                    for (int y = top - 2; y < bottom + 2; ++y)
                        for (int x = cell(i); x < cell(i) + static_cast<int>(pitch); ++x)
                            pixel(x, y) = static_cast<uint8_t>(255 - (255 - pixel(x, y)) / 4);
                }
            }
            const std::string printed = Printed(cheque);
            const Reading reading = Read(documents::GreyBmpFile(front));
            const std::string name = std::to_string(seed) + (smudge ? " smudge" : " light");
            ASSERT_EQ(reading.status, Glyptor_SUCCESS) << name;
            ASSERT_EQ(reading.text.size(), printed.size()) << name << ": " << reading.text << " for " << printed;
            for (size_t k = 0; k < printed.size(); ++k)
                EXPECT_TRUE(reading.text[k] == printed[k] || reading.text[k] == '?' || reading.confidences[k] < 500)
                    << name << ": " << reading.text << " for " << printed << " at " << k;
            if (smudge) {
                EXPECT_EQ(reading.text, printed) << name;
            }
        }
}

TEST_F(GlyptorSession, HandlesStartAt2000AndFreeSlotsComeBack) {
    EXPECT_EQ(session_, 2000u);
    unsigned second = 0, third = 0;
    ASSERT_EQ(engine_->OpenSession(&second), Glyptor_SUCCESS);
    EXPECT_EQ(second, 2001u);
    ASSERT_EQ(engine_->CloseSession(2000), Glyptor_SUCCESS);
    EXPECT_EQ(engine_->CloseSession(2000), Glyptor_FAILURE) << "closed already";
    ASSERT_EQ(engine_->OpenSession(&third), Glyptor_SUCCESS);
    EXPECT_EQ(third, 2000u);
    EXPECT_EQ(engine_->CloseSession(second), Glyptor_SUCCESS);
    session_ = third;
    EXPECT_EQ(engine_->OpenSession(nullptr), Glyptor_FAILURE);
}

TEST_F(GlyptorSession, HandlesThatAreNotOpenAreRefusedByEveryCall) {
    const int32_t value = 1;
    unsigned count = 0, size = 0;
    char text[kMaxSymbols];
    int32_t out = 0;
    SSessionData* data = reinterpret_cast<SSessionData*>(1);
    for (unsigned handle : {0u, 1999u, 2001u, 2100u, 0xFFFFFFFFu}) {
        EXPECT_EQ(engine_->SetOCRProcessingParameters(handle, 3, &value), Glyptor_FAILURE) << handle;
        EXPECT_EQ(engine_->ProcessImage(handle, "a.bmp", 1, text, &count, 0), Glyptor_FAILURE) << handle;
        EXPECT_EQ(engine_->GetNumberOfSymbolsRecognized(handle, &count), Glyptor_FAILURE) << handle;
        EXPECT_EQ(engine_->GetResultDetails(handle, 0, 5, &out, &size), Glyptor_FAILURE) << handle;
        EXPECT_EQ(engine_->StartLogging(handle, "/tmp"), Glyptor_FAILURE) << handle;
        EXPECT_EQ(engine_->StopLogging(handle), Glyptor_FAILURE) << handle;
        EXPECT_EQ(engine_->CloseSession(handle), Glyptor_FAILURE) << handle;
        EXPECT_EQ(engine_->TestGetSessionData(handle, &data), 0);
        EXPECT_EQ(data, nullptr);
    }
    EXPECT_EQ(engine_->StartLogging(session_, nullptr), Glyptor_FAILURE);
    EXPECT_EQ(engine_->StartLogging(session_, "/tmp"), Glyptor_SUCCESS);
    EXPECT_EQ(engine_->StopLogging(session_), Glyptor_SUCCESS);
}

TEST_F(GlyptorSession, SettingsAreStoredByType) {
    SSessionData* data = nullptr;
    ASSERT_EQ(engine_->TestGetSessionData(session_, &data), 0);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->stConfig.nFontType, 1);
    EXPECT_EQ(data->stConfig.bNoiseRemoval, 1);
    EXPECT_EQ(data->stConfig.nRecogMethodE13B, 1);
    EXPECT_EQ(data->nResolution, 200);
    Set(3, 5);
    Set(6, 0);
    Set(7, 2);
    Set(4, 300);
    SetFlag(0, 1);
    SetFlag(2, 0);
    EXPECT_EQ(data->stConfig.nFontType, 5);
    EXPECT_EQ(data->stConfig.nRecogMethodE13B, 0);
    EXPECT_EQ(data->stConfig.nRecogMethodCMC7, 2);
    EXPECT_EQ(data->nResolution, 300);
    EXPECT_EQ(data->stConfig.bSkewCorrection, 1);
    EXPECT_EQ(data->stConfig.bNoiseRemoval, 0);
    const SConfigParameters before = data->stConfig;
    Set(9, 77);
    EXPECT_EQ(std::memcmp(&before, &data->stConfig, sizeof(before)), 0) << "type 9 stores nothing";
    EXPECT_EQ(engine_->SetOCRProcessingParameters(session_, 3, nullptr), Glyptor_FAILURE);
}

TEST_F(GlyptorSession, InputsRefusedBeforeReading) {
    char text[kMaxSymbols];
    unsigned count = 0;
    std::vector<uint8_t> bmp =
        documents::GreyBmpFile(documents::FrontImage(documents::MakeCheque(codeline::Font::E13B, 3), 200));
    EXPECT_EQ(engine_->ProcessImage(session_, reinterpret_cast<const char*>(bmp.data()), 2, text, nullptr,
                                    static_cast<unsigned>(bmp.size())),
              Glyptor_FAILURE)
        << "no count";
    Set(4, 250);
    EXPECT_EQ(engine_->ProcessImage(session_, reinterpret_cast<const char*>(bmp.data()), 2, text, &count,
                                    static_cast<unsigned>(bmp.size())),
              Glyptor_FAILURE)
        << "250 dpi";
    Set(4, 200);
    EXPECT_EQ(engine_->ProcessImage(session_, reinterpret_cast<const char*>(bmp.data()), 2, text, &count, 100),
              Glyptor_FAILURE)
        << "100 bytes";
    EXPECT_EQ(engine_->ProcessImage(session_, reinterpret_cast<const char*>(bmp.data()), 3, text, &count,
                                    static_cast<unsigned>(bmp.size())),
              Glyptor_FAILURE)
        << "kind 3";
    // File names: the extensions as listed; png and mixed case are refused before opening.
    sorvel::test::TestFolders folders;
    struct Name {
        const char* name;
        bool readable;
    };
    for (const Name& n : {Name{"band.TIF", true}, Name{"band.tiff", true}, Name{"band.BMP", true},
                          Name{"band.png", false}, Name{"band.Tif", false}, Name{"tif", true}}) {
        const std::string path = folders.Root() + "/" + n.name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
        count = 999;
        const Glyptor_Status status = engine_->ProcessImage(session_, path.c_str(), 1, text, &count, 0);
        if (n.readable) {
            EXPECT_EQ(status, Glyptor_SUCCESS) << n.name;
            EXPECT_GT(count, 20u) << n.name;
        } else {
            EXPECT_EQ(status, Glyptor_FAILURE) << n.name;
        }
    }
}

TEST_F(GlyptorSession, DamagedImagesAnswerTheirErrorAndTheNextImageReads) {
    documents::DocumentDescription cheque = documents::MakeCheque(codeline::Font::E13B, 70003);
    cheque.tiltDegrees = 0;
    const std::vector<uint8_t> good = documents::GreyBmpFile(documents::FrontImage(cheque, 200));
    std::vector<uint8_t> lying = good;
    lying[22] = 0xFF;  // height far beyond the data
    lying[23] = 0x7F;
    std::vector<uint8_t> low =
        documents::GreyBmpFile(documents::GreyImage{300, 100, 200, std::vector<uint8_t>(30000, 255)});
    for (const auto& [name, bmp] : {std::pair{"height beyond the data", lying}, std::pair{"too low for a band", low}}) {
        EXPECT_EQ(Read(bmp).status, Glyptor_FAILURE) << name;
        EXPECT_EQ(Read(good).text, Printed(cheque)) << "after " << name;
    }
    // A page without a code line is read as no symbols, not as a failure.
    const std::vector<uint8_t> blank = documents::GreyBmpFile(documents::FrontImage(documents::MakeBlankPage(4), 200));
    const Reading nothing = Read(blank);
    EXPECT_TRUE(nothing.text.empty());
}

TEST_F(GlyptorSession, BilevelInputIsReadWithoutBinarisation) {
    documents::DocumentDescription cheque = documents::MakeCheque(codeline::Font::E13B, 70008);
    cheque.tiltDegrees = 0;
    const documents::GreyImage front = documents::FrontImage(cheque, 200);
    // A 1-bit BMP of the front: set bits are white.
    const uint32_t rowBytes = (front.width + 31) / 32 * 4;
    std::vector<uint8_t> bmp(62 + rowBytes * front.height, 0);
    const auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bmp[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, static_cast<uint32_t>(bmp.size()));
    put32(10, 62);
    put32(14, 40);
    put32(18, front.width);
    put32(22, front.height);
    bmp[26] = 1;
    bmp[28] = 1;
    put32(38, 7874);
    put32(42, 7874);
    for (uint32_t y = 0; y < front.height; ++y)
        for (uint32_t x = 0; x < front.width; ++x)
            if (front.pixels[static_cast<size_t>(y) * front.width + x] >= 128)
                bmp[62 + (front.height - 1 - y) * rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    EXPECT_EQ(Read(bmp).text, Printed(cheque));
    SSessionData* data = nullptr;
    engine_->TestGetSessionData(session_, &data);
    EXPECT_EQ(data->stConfig.bBinarization, 0);
}

TEST_F(GlyptorSession, DetailsOfTheResult) {
    documents::DocumentDescription cheque = documents::MakeCheque(codeline::Font::E13B, 70006);
    cheque.tiltDegrees = 0;
    Set(4, 300);
    const std::vector<uint8_t> bmp = documents::GreyBmpFile(documents::FrontImage(cheque, 300));
    char text[kMaxSymbols] = {};
    unsigned count = 0, size = 0;
    ASSERT_EQ(engine_->ProcessImage(session_, reinterpret_cast<const char*>(bmp.data()), 2, text, &count,
                                    static_cast<unsigned>(bmp.size())),
              Glyptor_SUCCESS);
    const std::string printed = Printed(cheque);
    ASSERT_EQ(count, printed.size());
    // The text is in storage order: right to left for E-13B; index 0 of the details is the
    // leftmost character.
    EXPECT_EQ(std::string(text, count), std::string(printed.rbegin(), printed.rend()));
    char first = 0;
    ASSERT_EQ(engine_->GetResultDetails(session_, 0, 6, &first, &size), Glyptor_SUCCESS);
    EXPECT_EQ(first, printed.front());
    SSessionData* data = nullptr;
    engine_->TestGetSessionData(session_, &data);
    const SSymbolData& stored = data->stResult.pstSymbols[count - 1];
    int32_t x = 0, confidence = 0, line = 0, font = 0;
    float skew = 1;
    engine_->GetResultDetails(session_, 0, 0, &x, &size);
    EXPECT_EQ(x, stored.nXpos * 300 / 200) << "boxes are measured at 200 dpi and given at 300";
    engine_->GetResultDetails(session_, 0, 4, &confidence, &size);
    EXPECT_EQ(confidence, static_cast<int32_t>(stored.dConfidence));
    engine_->GetResultDetails(session_, 0, 5, &line, &size);
    EXPECT_EQ(line, data->stResult.nLineConfidence);
    EXPECT_GT(line, 500);
    engine_->GetResultDetails(session_, 0, 7, &skew, &size);
    EXPECT_EQ(skew, 0.0f) << "skew correction is off";
    engine_->GetResultDetails(session_, 0, 8, &font, &size);
    EXPECT_EQ(font, 1);
    EXPECT_EQ(engine_->GetResultDetails(session_, count, 6, &first, &size), Glyptor_FAILURE) << "past the symbols";
    EXPECT_EQ(engine_->GetResultDetails(session_, count, 5, &line, &size), Glyptor_SUCCESS) << "of the line";
    size = 42;
    EXPECT_EQ(engine_->GetResultDetails(session_, 0, 9, &line, &size), Glyptor_FAILURE);
    EXPECT_EQ(size, 42u);
    EXPECT_EQ(engine_->GetResultDetails(session_, 0, 0, nullptr, &size), Glyptor_FAILURE);
}

TEST_F(GlyptorSession, UpsideDownSearchKeepsTheBetterPass) {
    // Upright with the search on: the turned pass reads the cheque's top, the upright pass
    // the line; the line is kept, and both passes stay in their records.
    SetFlag(1, 1);
    documents::DocumentDescription cheque = documents::MakeCheque(codeline::Font::E13B, 70007);
    cheque.tiltDegrees = 0;
    EXPECT_EQ(Read(documents::GreyBmpFile(documents::FrontImage(cheque, 200))).text, Printed(cheque));
    SSessionData* data = nullptr;
    engine_->TestGetSessionData(session_, &data);
    EXPECT_EQ(data->stPass0.nNoOfSymbols, static_cast<int32_t>(Printed(cheque).size()));
    // A page whose top has no line at all: the upright reading is not lost.
    documents::DocumentDescription plain = cheque;
    plain.front.texts.clear();
    plain.front.boxes.clear();
    plain.front.background.pattern = documents::Background::Pattern::None;
    EXPECT_EQ(Read(documents::GreyBmpFile(documents::FrontImage(plain, 200))).text, Printed(cheque));
    EXPECT_EQ(data->stPass1.bCodelineFound, 0);
}

TEST_F(GlyptorSession, TimeProfileOnlyInTheConfiguredFolder) {
    sorvel::test::TestFolders folders;
    const std::vector<uint8_t> bmp =
        documents::GreyBmpFile(documents::FrontImage(documents::MakeCheque(codeline::Font::E13B, 9), 200));
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(folders.Root());
    Read(bmp);
    EXPECT_FALSE(std::filesystem::exists(folders.Root() + "/../temp/MICR_TimeProfile.txt"));
    SetSetting("DebugFolder", folders.Data());
    Read(bmp);
    Read(bmp);
    std::filesystem::current_path(cwd);
    std::ifstream profile(folders.Data() + "/MICR_TimeProfile.txt");
    std::string header, row;
    ASSERT_TRUE(std::getline(profile, header));
    EXPECT_EQ(header, "Sr. No.\tLoad Image Time\t\tTotal Process Time\tPercentage Time Taken By Load Image");
    std::getline(profile, row);
    std::getline(profile, row);
    std::getline(profile, row);
    EXPECT_EQ(row.substr(0, 6), "   1.\t");
}

namespace {

std::vector<std::string> g_lines;
void KeepLine(const char* line) { g_lines.push_back(line); }

}  // namespace

TEST(GlyptorEngine, LogCallbackAndAFailedStart) {
    sorvel::test::TestFolders folders;
    {
        CGlyptorMain engine;
        EXPECT_EQ(engine.SetLogCallback(&KeepLine), 1);
        bool call = false, version = false;
        for (const std::string& line : g_lines) {
            call = call || line.find("--TMICR - SetLogCallback(MICR+OCR,0x") != std::string::npos;
            version = version || line.find("--TMICR - MICR+OCR engine version 1.2.6.0") != std::string::npos;
        }
        EXPECT_TRUE(call);
        EXPECT_TRUE(version);
        EXPECT_EQ(engine.SetLogCallback(nullptr), 1);
        const size_t before = g_lines.size();
        unsigned handle = 0;
        EXPECT_EQ(engine.OpenSession(&handle), Glyptor_SUCCESS);
        engine.CloseSession(handle);
        EXPECT_GE(g_lines.size(), before);
    }
    // Parameter files that do not decipher with the configured password: the engine does
    // not start, OpenSession answers -1 and writes nothing.
    SetSetting("ParamsPassword", "not the password");
    CGlyptorMain engine;
    unsigned handle = 12345;
    char text[kMaxSymbols];
    unsigned count = 0;
    const std::vector<uint8_t> bmp =
        documents::GreyBmpFile(documents::FrontImage(documents::MakeCheque(codeline::Font::E13B, 9), 200));
    EXPECT_EQ(engine.ProcessImage(2000, reinterpret_cast<const char*>(bmp.data()), 2, text, &count,
                                  static_cast<unsigned>(bmp.size())),
              Glyptor_FAILURE);
    EXPECT_EQ(engine.OpenSession(&handle), Glyptor_NOT_READY);
    EXPECT_EQ(handle, 12345u);
}
