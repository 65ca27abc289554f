// The engine's barcode readings over the barcode kit beside it: a simulated cheque's front with
// a Code 128 and a QR Code gives both texts with their corners in one multiple read, and each
// text in the first-barcode read of its font code; the arguments and bitmaps these reads
// refuse, and the release of a result array.
#include <gmock/gmock.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "BarcodeCheque.h"
#include "documents/FrontImage.h"
#include "ocr/OcrEngine.h"
#include "sim/DocumentDeck.h"

namespace sorvel::test {
namespace {

constexpr uint32_t kDpi = 200;
constexpr uint32_t kCode128 = 0x10000, kQrCode = 0x10000000, kLinearAndMatrix = 0xC000000;

class BarcodeReading : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(OCRBarcodeLibrary().Load()); }
    static void TearDownTestSuite() { OCRBarcodeLibrary().Release(); }

    void SetUp() override {
        ASSERT_TRUE(OCRBarcodeLibrary().Loaded()) << "libSoftekBarcode.so beside the test";
        std::string error;
        auto deck = sim::DocumentDeck::Parse("cheque tilt=0\n", 41, &error);
        ASSERT_TRUE(deck) << error;
        cheque_ = BarcodeCheque(*deck->At(0).description);
        front_ = documents::FrontImage(cheque_, kDpi);
    }

    std::vector<uint8_t> Dib() const {
        return PackedGreyDib(int(front_.width), int(front_.height), front_.pixels.data());
    }

    // Millimetres on the front to pixels of its image (y down from the top row).
    double X(double mm) const { return mm * kDpi / documents::kMillimetresPerInch; }
    double Y(double mm) const { return double(front_.height) - mm * kDpi / documents::kMillimetresPerInch; }

    OcrContext context_{nullptr};
    documents::DocumentDescription cheque_;
    documents::GreyImage front_;
};

TEST_F(BarcodeReading, AMultipleReadOfAChequeGivesBothTextsWithTheirCorners) {
    const std::vector<uint8_t> dib = Dib();
    BarcodeResult* results = nullptr;
    // QR Code joins the common symbologies only with the device's QR-code option.
    ASSERT_EQ(OCRGetBarcodes(context_, dib.data(), &results, kLinearAndMatrix, 5000, 7), 1);
    EXPECT_STREQ(results[0].type, "CODE128");
    OCRFreeBarcodes(&results, 1);
    context_.qrCodeOption = true;
    const int found = OCRGetBarcodes(context_, dib.data(), &results, kLinearAndMatrix, 5000, 7);
    ASSERT_EQ(found, 2);
    std::map<std::string, const BarcodeResult*> byType;
    for (int i = 0; i < found; ++i) byType[results[i].type] = &results[i];
    for (const auto& [type, symbol] : {std::pair{"CODE128", &kChequeCode128}, std::pair{"QRCODE", &kChequeQrCode}}) {
        SCOPED_TRACE(type);
        ASSERT_TRUE(byType.count(type));
        const BarcodeResult& r = *byType[type];
        EXPECT_EQ(r.text, symbol->text);
        EXPECT_EQ(r.textLength, int32_t(symbol->text.size()));
        EXPECT_EQ(r.typeLength, int32_t(std::strlen(type)));
        // Within a millimetre of where the symbol is printed.
        const double tolerance = X(1);
        EXPECT_NEAR(r.topLeftX, X(symbol->leftMm), tolerance);
        EXPECT_NEAR(r.bottomRightX, X(symbol->RightMm()), tolerance);
        EXPECT_GE(r.topLeftY, Y(symbol->TopMm()) - tolerance);
        EXPECT_LE(r.bottomRightY, Y(symbol->bottomMm) + tolerance);
        EXPECT_EQ(r.confidence, 100);
        EXPECT_EQ(r.direction, 1);
    }
    OCRFreeBarcodes(&results, found);
}

TEST_F(BarcodeReading, TheFirstBarcodeReadGivesTheTextOfItsFontsSymbology) {
    const std::vector<uint8_t> file = documents::GreyBmpFile(front_);
    for (const auto& [code, text] :
         {std::pair{kCode128, kChequeCode128.text}, std::pair{kQrCode, kChequeQrCode.text}}) {
        char buffer[64];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(OCRGetCodeline(context_, file.data(), buffer, sizeof buffer, code, 50, 1000), int(text.size()));
        EXPECT_EQ(std::string(buffer), text);
    }
    // Cut to the caller's buffer, with its terminating zero.
    char small[6];
    EXPECT_EQ(OCRGetCodeline(context_, file.data(), small, sizeof small, kQrCode, 50, 1000), 5);
    EXPECT_STREQ(small, kChequeQrCode.text.substr(0, 5).c_str());
}

TEST_F(BarcodeReading, ADamagedSymbolGivesNoTextAndABrokenBitmapTheScanFailure) {
    // The bars wiped across their middle: nothing found, an empty text.
    for (uint32_t y = 0; y < front_.height; ++y)
        for (uint32_t x = uint32_t(X(25)); x < uint32_t(X(40)); ++x) front_.pixels[y * front_.width + x] = 235;
    std::vector<uint8_t> file = documents::GreyBmpFile(front_);
    char buffer[64] = "x";
    EXPECT_EQ(OCRGetCodeline(context_, file.data(), buffer, sizeof buffer, kCode128, 50, 1000), 0);
    EXPECT_STREQ(buffer, "");
    // A file whose rows run past its size; a packed bitmap without height.
    const uint32_t shortSize = uint32_t(file.size() - 1000);
    std::memcpy(file.data() + 2, &shortSize, 4);
    EXPECT_EQ(OCRGetCodeline(context_, file.data(), buffer, sizeof buffer, kCode128, 50, 1000), -8);
    std::vector<uint8_t> dib = Dib();
    std::memset(dib.data() + 8, 0, 4);
    BarcodeResult callers{};
    BarcodeResult* results = &callers;
    EXPECT_EQ(OCRGetBarcodes(context_, dib.data(), &results, kCode128, 0, 1), -8);
    EXPECT_EQ(results, &callers) << "the caller's pointer is not written";
}

TEST_F(BarcodeReading, MultipleReadsRefuseOtherFontsAndNullArguments) {
    const std::vector<uint8_t> dib = Dib();
    BarcodeResult* results = nullptr;
    const struct {
        const void* bitmap;
        BarcodeResult** out;
        uint32_t code;
        int answer;
    } cases[] = {
        {dib.data(), nullptr, kCode128, -8},
        {nullptr, &results, kCode128, -8},
        {dib.data(), &results, 0xF0000001, -1},
        {dib.data(), &results, 4, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(OCRGetBarcodes(context_, c.bitmap, c.out, c.code, 0, 0), c.answer);
    EXPECT_EQ(results, nullptr);
    // Nothing to free.
    OCRFreeBarcodes(nullptr, 3);
    OCRFreeBarcodes(&results, 3);
    BarcodeResult one{};
    BarcodeResult* array = &one;
    OCRFreeBarcodes(&array, 0);
}

}  // namespace
}  // namespace sorvel::test
