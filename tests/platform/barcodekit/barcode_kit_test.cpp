// The barcode kit through its C interface: symbols made by zxing-cpp's writer read back with
// their texts and corners by the switches that are on; damaged symbols and unusable images
// give their answers without a crash; settings texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "BarcodeSymbols.h"
#include "support/images/ImageFixtures.h"
#include "barcodekit/BarcodeKit.h"

namespace sorvel::test {
namespace {

constexpr char kLinearText[] = "4200012345678901";
constexpr char kQrText[] = "SORVEL:DOC=0042;AMT=125.00";

// A page with a Code 128 at (40, 60), 3 pixels a module and 120 tall, and a QR Code at
// (600, 60), 6 pixels a module.
struct Page {
    SymbolModules linear = EncodeSymbol(Symbology::Code128, kLinearText);
    SymbolModules qr = EncodeSymbol(Symbology::QrCode, kQrText);
    GreyCanvas canvas{900, 400};
    Page() {
        DrawSymbol(canvas, linear, 40, 60, 3, 120);
        DrawSymbol(canvas, qr, 600, 60, 6, 0);
    }
    MtBitmap Bitmap() const { return MtBitmap{canvas.width, canvas.height, canvas.width, 1, 8, canvas.pixels.data()}; }
};

class BarcodeKit : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(instance_, nullptr); }
    void TearDown() override { mtDestroyBarcodeInstance(instance_); }
    MtInstance instance_ = mtCreateBarcodeInstance();
};

struct SwitchCase {
    const char* name;
    bool code128, qr;
    int multiple;
    std::vector<std::string> types;  // of the barcodes found, in order of their texts below
};

const SwitchCase kSwitchCases[] = {
    {"Code128Only", true, false, 0, {"CODE128"}},
    {"QrCodeOnly", false, true, 0, {"QRCODE"}},
    {"BothInAMultipleRead", true, true, 1, {"CODE128", "QRCODE"}},
    {"NoSwitchOn", false, false, 1, {}},
};

class Switches : public BarcodeKit, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(Switches, FindTheSymbolsSwitchedOnWithTextsAndCorners) {
    const SwitchCase& c = GetParam();
    const Page page;
    mtSetReadCode128(instance_, c.code128);
    mtSetReadQRCode(instance_, c.qr);
    mtSetMultipleRead(instance_, c.multiple);
    const MtBitmap bitmap = page.Bitmap();
    ASSERT_EQ(mtScanBarCodeFromBitmap(instance_, &bitmap), int16_t(c.types.size()));
    for (size_t i = 1; i <= c.types.size(); ++i) {
        const int index = int(i);
        const std::string type = mtGetBarStringType(instance_, index);
        // Found in any order: each is told by its type.
        const bool linear = type == "CODE128";
        EXPECT_NE(std::find(c.types.begin(), c.types.end(), type), c.types.end()) << type;
        EXPECT_STREQ(mtGetBarString(instance_, index), linear ? kLinearText : kQrText);
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        ASSERT_EQ(mtGetBarStringPos(instance_, index, &left, &top, &right, &bottom), 1);
        // The symbol's own rectangle, to a module or two.
        const int expectedRight = linear ? 40 + 3 * page.linear.width : 600 + 6 * page.qr.width;
        const int expectedLeft = linear ? 40 : 600, tolerance = linear ? 6 : 12;
        EXPECT_NEAR(left, expectedLeft, tolerance);
        EXPECT_NEAR(right, expectedRight, tolerance);
        EXPECT_GE(top, 60 - tolerance);
        EXPECT_LE(bottom, (linear ? 180 : 60 + 6 * page.qr.height) + tolerance);
        EXPECT_EQ(mtGetBarStringDirection(instance_, index), 1);
        EXPECT_EQ(mtGetBarCodeConfidence(instance_, index), 100);
        char cut[5];
        EXPECT_EQ(mtGetBarStringA(instance_, index, cut, sizeof cut), int(std::strlen(linear ? kLinearText : kQrText)));
        EXPECT_EQ(std::string(cut), std::string(linear ? kLinearText : kQrText).substr(0, 4));
    }
    EXPECT_EQ(mtGetBarString(instance_, int(c.types.size()) + 1), nullptr);
    EXPECT_EQ(mtGetBarString(instance_, 0), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Symbols, Switches, ::testing::ValuesIn(kSwitchCases),
                         [](const ::testing::TestParamInfo<SwitchCase>& info) { return std::string(info.param.name); });

TEST_F(BarcodeKit, DamagedSymbolsAreNotFound) {
    Page page;
    // A white stripe through the middle of the bars, and the QR Code's top-left finder gone.
    page.canvas.Fill(40 + 3 * page.linear.width / 2 - 30, 50, 40 + 3 * page.linear.width / 2 + 30, 190, 255);
    page.canvas.Fill(600, 60, 600 + 6 * 8, 60 + 6 * 8, 255);
    page.canvas.Fill(600 + 6 * 10, 60 + 6 * 10, 600 + 6 * 16, 60 + 6 * 16, 0);
    mtSetReadCode128(instance_, 1);
    mtSetReadQRCode(instance_, 1);
    mtSetMultipleRead(instance_, 1);
    const MtBitmap bitmap = page.Bitmap();
    EXPECT_EQ(mtScanBarCodeFromBitmap(instance_, &bitmap), 0);
    EXPECT_EQ(mtGetLastError(instance_), MT_ERROR_NONE);
    EXPECT_EQ(mtGetBarString(instance_, 1), nullptr);
}

std::vector<uint8_t> PackedDib(const GreyCanvas& canvas) {
    return PackedGreyDib(canvas.width, canvas.height, canvas.pixels.data());
}

TEST_F(BarcodeKit, ReadsPackedBitmapsAndBmpFiles) {
    const Page page;
    mtSetReadCode128(instance_, 1);
    const std::vector<uint8_t> dib = PackedDib(page.canvas);
    ASSERT_EQ(mtScanBarCodeFromDIB(instance_, dib.data(), uint32_t(dib.size())), 1);
    EXPECT_STREQ(mtGetBarString(instance_, 1), kLinearText);

    const std::string file = ::testing::TempDir() + "barcode_kit_page.bmp";
    const std::vector<uint8_t> bmp = fixtures::BmpFileOfDib(dib);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
    mtSetReadCode128(instance_, 0);
    mtSetReadQRCode(instance_, 1);
    ASSERT_EQ(mtScanBarCode(instance_, file.c_str()), 1);
    EXPECT_STREQ(mtGetBarString(instance_, 1), kQrText);
    std::remove(file.c_str());
    EXPECT_EQ(mtScanBarCode(instance_, file.c_str()), -1);
    EXPECT_EQ(mtGetLastError(instance_), MT_ERROR_FILE);
}

TEST_F(BarcodeKit, RefusesImagesItCannotReadWithoutTouchingThem) {
    const Page page;
    mtSetReadCode128(instance_, 1);
    const uint8_t* bits = page.canvas.pixels.data();
    const MtBitmap bitmaps[] = {
        {900, 400, 900, 1, 8, nullptr},  // no pixels
        {0, 400, 900, 1, 8, bits},       // no width
        {900, -4, 900, 1, 8, bits},      // no height
        {900, 400, 899, 1, 8, bits},     // rows shorter than the width
        {900, 400, 900, 2, 8, bits},     // two planes
        {900, 400, 900, 1, 4, bits},     // four bits without a palette
    };
    for (const MtBitmap& b : bitmaps) {
        EXPECT_EQ(mtScanBarCodeFromBitmap(instance_, &b), -1);
        EXPECT_EQ(mtGetLastError(instance_), MT_ERROR_BAD_IMAGE);
    }
    EXPECT_EQ(mtScanBarCodeFromBitmap(instance_, nullptr), -1);
    std::vector<uint8_t> dib = PackedDib(page.canvas);
    // Rows beyond the given size, a header larger than the bitmap, a palette beyond it.
    EXPECT_EQ(mtScanBarCodeFromDIB(instance_, dib.data(), uint32_t(dib.size() - 1)), -1);
    EXPECT_EQ(mtScanBarCodeFromDIB(instance_, dib.data(), 39), -1);
    EXPECT_EQ(mtScanBarCodeFromDIB(instance_, dib.data(), 600), -1);
    dib[32] = 1;  // a palette of one entry: rows start earlier and still fit
    EXPECT_GE(mtScanBarCodeFromDIB(instance_, dib.data(), uint32_t(dib.size())), 0);
    EXPECT_EQ(mtScanBarCodeFromBitmap(nullptr, nullptr), -1);
}

TEST_F(BarcodeKit, SettingsTextsSetOptionsAndABrokenOneChangesNothing) {
    EXPECT_EQ(
        mtLoadXMLSettings(instance_, "<Settings><ReadQRCode>1</ReadQRCode><FixedLengthCode25>42</></Settings>", 1), 1);
    EXPECT_EQ(mtSetReadQRCode(instance_, 1), 1);
    EXPECT_EQ(mtLoadXMLSettings(instance_, "<MinLength>8</><MaxLength>x</>", 1), 0);
    EXPECT_EQ(mtGetLastError(instance_), MT_ERROR_SETTINGS);
    EXPECT_EQ(mtSetMinLength(instance_, 1), 1);
    EXPECT_EQ(mtLoadXMLSettings(instance_, "<MinLength>8", 1), 0);
    EXPECT_EQ(mtLoadXMLSettings(instance_, "/nonexistent/CorvanBarcode.xml", 1), 0);
    EXPECT_EQ(mtGetLastError(instance_), MT_ERROR_FILE);
    // Not merged: every option back to its start.
    EXPECT_EQ(mtLoadXMLSettings(instance_, "<ReadCode39>1</>", 0), 1);
    EXPECT_EQ(mtSetReadQRCode(instance_, 0), 0);
    EXPECT_EQ(mtSetReadCode39(instance_, 0), 1);
    EXPECT_EQ(mtLoadXMLSettings(nullptr, "<ReadCode39>1</>", 1), 0);
}

}  // namespace
}  // namespace sorvel::test
