// Seeds of the recognition front end: the code-line band of simulated cheques as the engine
// hands fronts over: grey and bitonal BMP files cut by the engine's snippet cutter, JPEG and G4
// in TIFF by its writers, in both fonts, at 200 and 300 dpi, each after the target's choice
// byte (corvanocr_request_fuzz.cpp).
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "IqaDocuments.h"
#include "documents/DocumentMaker.h"
#include "documents/FrontImage.h"
#include "imaging/Snippets.h"
#include "platform/virtual_memory.h"
#include "seeds/Seeds.h"
#include "support/images/ImageFixtures.h"

namespace fuzz {

namespace {

enum Form : uint8_t { kBmpInMemory = 0, kBmpFile = 1, kJpegFile = 2, kTiffFile = 3 };
enum Encoding { kGreyBmp, kBitonalBmp, kJpeg, kG4Tiff };
constexpr uint8_t k300Dpi = 1 << 2, kCmc7 = 1 << 4, kFontFound = 2 << 4, kUpsideDown = 0x40, kImageQuality = 0x80;

// The code line's band of `front`: its bottom 0.8 inch (top, for a cheque fed upside down) and
// 4 inches of it from the line's right end (left, upside down), where the reader looks.
documents::GreyImage Band(const documents::GreyImage& front, bool upsideDown) {
    const uint32_t rows = std::min(front.height, front.dpi * 4 / 5), columns = std::min(front.width, front.dpi * 4);
    const uint32_t top = upsideDown ? 0 : front.height - rows, left = upsideDown ? 0 : front.width - columns;
    documents::GreyImage band{columns, rows, front.dpi, {}};
    for (uint32_t y = top; y < top + rows; ++y) {
        const auto row = front.pixels.begin() + static_cast<std::ptrdiff_t>(size_t{y} * front.width + left);
        band.pixels.insert(band.pixels.end(), row, row + columns);
    }
    return band;
}

// The band binarised and cut whole as a 1-bit BMP file, as the engine's snippet cutter gives it.
std::vector<uint8_t> BitonalBmp(const documents::GreyImage& band) {
    const std::vector<uint8_t> dib = fixtures::MakeDib(band.pixels, band.width, band.height, 8);
    BYTE* snippet = nullptr;
    SnippetRequest request{};
    request.source = dib.data();
    request.output = &snippet;
    request.colourMode = 1;
    request.dpi = static_cast<int32_t>(band.dpi);
    request.level = 5;
    request.speed = 4;
    const int length = ExtractSnippet(request);
    std::vector<uint8_t> bmp;
    if (length > 0 && snippet) bmp.assign(snippet, snippet + length);
    if (snippet) VirtualFree(snippet, 0, MEM_RELEASE);
    return bmp;
}

std::vector<uint8_t> Encoded(const documents::GreyImage& band, Encoding encoding) {
    switch (encoding) {
        case kGreyBmp: return documents::GreyBmpFile(band);
        case kBitonalBmp: return BitonalBmp(band);
        case kJpeg: return iqa_test::Encode(band, iqa_test::Encoding::Jpeg, 80);
        case kG4Tiff: return iqa_test::Encode(band, iqa_test::Encoding::G4Tiff);
    }
    return {};
}

}  // namespace

void WriteCorvanOcrSeeds(const SeedFolder& folder) {
    const struct {
        const char* name;
        codeline::Font font;
        uint32_t dpi;
        bool upsideDown;
        Encoding encoding;
        uint8_t choice;
    } seeds[] = {
        {"e13b-grey.bmp", codeline::Font::E13B, 200, false, kGreyBmp, kBmpInMemory},
        {"e13b-bitonal.bmp", codeline::Font::E13B, 200, false, kBitonalBmp, kBmpInMemory},
        {"cmc7-grey.bmp", codeline::Font::CMC7, 200, false, kGreyBmp, kBmpInMemory | kCmc7},
        {"e13b-300dpi.bmp", codeline::Font::E13B, 300, false, kGreyBmp, kBmpInMemory | k300Dpi},
        {"e13b-upside-down.bmp", codeline::Font::E13B, 200, true, kGreyBmp, kBmpInMemory | kUpsideDown},
        {"cmc7-bitonal-file.bmp", codeline::Font::CMC7, 200, false, kBitonalBmp, kBmpFile | kFontFound},
        {"cmc7-file.jpg", codeline::Font::CMC7, 200, false, kJpeg, kJpegFile | kCmc7},
        {"e13b-file.tif", codeline::Font::E13B, 200, false, kG4Tiff, kTiffFile | kFontFound},
        {"e13b-image-quality.bmp", codeline::Font::E13B, 200, false, kGreyBmp, kBmpInMemory | kImageQuality},
    };
    uint32_t cheque = 38001;
    for (const auto& s : seeds) {
        documents::DocumentDescription document = documents::MakeCheque(s.font, cheque++);
        document.tiltDegrees = 0;
        document.upsideDown = s.upsideDown;
        const std::vector<uint8_t> bytes =
            Encoded(Band(documents::FrontImage(document, s.dpi), s.upsideDown), s.encoding);
        if (bytes.empty()) {
            std::fprintf(stderr, "no image for the seed %s\n", s.name);
            std::exit(1);
        }
        std::vector<uint8_t> seed{s.choice};
        seed.insert(seed.end(), bytes.begin(), bytes.end());
        folder.Add(s.name, seed);
    }
}

}  // namespace fuzz
