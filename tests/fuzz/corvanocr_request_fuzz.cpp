// The recognition front end on any front image, as an engine hands it over, so the code-line
// reader's loader, localiser, segmenters and recogniser (and, when asked, the image-quality
// tests) run on outside images. The first byte says how the image comes (bits 0-1: a BMP in
// memory, or a file named .bmp, .jpg or .tif, which the image decoder reads), its resolution
// (bits 2-3: 200, 300, 100 or 600 dpi), the code-line font (bits 4-5: E-13B, CMC-7, found by the
// reader, or a code the reader does not know), whether the line is also looked for upside down
// (bit 6) and whether the image-quality tests run (bit 7); the rest is the image. A result
// holds at most its table of symbols, each with its one character.
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "ScratchFolder.h"
#include "corvanocr/KetraRC.h"

namespace {

void Expect(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

constexpr uint32_t kResolutions[] = {200, 300, 100, 600};
constexpr uint32_t kFonts[] = {kKetraFontE13b, kKetraFontCmc7, 5, 9};

void EnableImageQuality(ImageQualityBlock& q) {
    q.enable = kKetraOn;
    for (uint32_t* enable :
         {&q.undersizeImage.enable, &q.foldedOrTornDocumentCorners.enable, &q.foldedOrTornDocumentEdges.enable,
          &q.documentFramingError.enable, &q.documentSkew.enable, &q.oversizeImage.enable, &q.imageTooLight.enable,
          &q.imageTooDark.enable, &q.horizontalStreaks.enable, &q.spotNoise.enable, &q.carbonStrip.enable,
          &q.outOfFocus.enable})
        *enable = kKetraOn;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (size_t{1} << 22)) return -1;
    static KetraRC_Channel channel = [] {
        KetraRC_Channel opened = nullptr;
        Expect(KetraRC_OpenChannel(&opened) == 0 && opened, "no channel");
        return opened;
    }();
    DocumentTable table;
    RecognitionDocument* document = nullptr;
    Expect(KetraRC_OpenDocumentTable(&table, nullptr) == 0 && KetraRC_GetDefaultDocument(&table, &document) == 0,
           "no document");
    const uint8_t choice = data[0];
    const uint8_t* image = data + 1;
    const uint32_t length = static_cast<uint32_t>(size - 1);
    std::string file;
    switch (choice & 3) {
        case 0: KetraRC_DefineImageBmpMemory(document, image, length); break;
        case 1:
            file = fuzz::ScratchFolder::Write("front.bmp", image, length);
            KetraRC_DefineImageBmpFile(document, file.c_str());
            break;
        case 2:
            file = fuzz::ScratchFolder::Write("front.jpg", image, length);
            KetraRC_DefineImageJpegFile(document, file.c_str());
            break;
        default:
            file = fuzz::ScratchFolder::Write("front.tif", image, length);
            KetraRC_DefineImageTiffFile(document, file.c_str());
            break;
    }
    document->frontImage.resolution = kResolutions[choice >> 2 & 3];
    document->ocrFont = kFonts[choice >> 4 & 3];
    document->frontImage.orientation = choice & 0x40 ? kKetraOrientationBoth : kKetraOrientationNormal;
    document->codelineRequest = kKetraOn;
    if (choice & 0x80) EnableImageQuality(document->imageQuality);
    KetraRC_Request request = nullptr;
    KetraRC_OpenRequest(channel, &request, document);
    RecognitionResult result;
    if (KetraRC_GetResult(channel, &request, &result, 0) == 0 && result.symbolsPresent && result.symbols) {
        Expect(result.symbols->count <= 100, "more symbols than the table holds");
        for (uint32_t i = 0; i < result.symbols->count; ++i)
            Expect(result.symbols->entries[i].character != nullptr, "a symbol without its character");
    }
    KetraRC_CloseRequest(channel, request);
    KetraRC_CloseDocumentTable(&table);
    return 0;
}
