// Deck rows rendered, cut out and coded by the engine's writers.
#include "IqaDocuments.h"

#include <gtest/gtest.h>

#include "imaging/Dib.h"
#include "imaging/G4Writers.h"
#include "imaging/JpegWriters.h"
#include "imaging/TiffContainer.h"
#include "sim/DocumentDeck.h"
#include "support/images/ImageFixtures.h"

namespace iqa_test {

namespace {

constexpr int kG4Level = 5, kG4Speed = 4;

// The packed 8-bit DIB the engine codes from: rows from the bottom, no padding.
std::vector<BYTE> GreyDib(const documents::GreyImage& image) {
    return fixtures::MakeDib(image.pixels, image.width, image.height, 8, -1,
                             static_cast<int32_t>(image.dpi * 3937 / 100));
}

std::vector<uint8_t> Take(BYTE* coded, int length) {
    std::vector<uint8_t> bytes;
    if (coded && length > 0) bytes.assign(coded, coded + length);
    imaging::FreeImageMemory(coded);
    return bytes;
}

}  // namespace

documents::DocumentDescription DeckDocument(const std::string& row, uint32_t seed) {
    std::string error;
    const auto deck = sim::DocumentDeck::Parse(row, seed, &error);
    EXPECT_TRUE(deck && deck->Size() == 1) << row << ": " << error;
    if (!deck || deck->Size() != 1 || !deck->At(0).description) return {};
    return *deck->At(0).description;
}

std::vector<uint8_t> Encode(const documents::GreyImage& side, Encoding encoding, uint8_t jpegQuality) {
    const std::vector<BYTE> dib = GreyDib(side);
    BYTE* coded = nullptr;
    switch (encoding) {
        case Encoding::Jpeg: {
            // The coder runs before its output is taken (arguments have no order of evaluation).
            const int length = GrayDibToJpegSized(dib.data(), jpegQuality, &coded, side.dpi);
            return Take(coded, length);
        }
        case Encoding::G4Tiff: {
            const int g4Length = GrayDibToG4(dib.data(), &coded, kG4Level, kG4Speed, FALSE, 0);
            const std::vector<uint8_t> g4 = Take(coded, g4Length);
            BYTE* tiff = nullptr;
            DWORD capacity = 0;
            const int length =
                AddG4PageToTiff(&tiff, &capacity, static_cast<int32_t>(side.width), static_cast<int32_t>(side.height),
                                g4.data(), static_cast<int32_t>(g4.size()), static_cast<int32_t>(side.dpi));
            return Take(tiff, length);
        }
        case Encoding::Bmp: break;
    }
    return documents::GreyBmpFile(side);
}

EncodedDocument ScanAndEncode(const documents::DocumentDescription& document, Encoding encoding, uint32_t dpi,
                              uint8_t jpegQuality) {
    EncodedDocument encoded;
    encoded.front = documents::ScanSideImage(document, documents::Side::Front, dpi);
    encoded.rear = documents::ScanSideImage(document, documents::Side::Rear, dpi);
    encoded.frontBytes = Encode(encoded.front, encoding, jpegQuality);
    encoded.rearBytes = Encode(encoded.rear, encoding, jpegQuality);
    EXPECT_FALSE(encoded.frontBytes.empty());
    EXPECT_FALSE(encoded.rearBytes.empty());
    return encoded;
}

}  // namespace iqa_test
