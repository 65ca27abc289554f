// Seeds of the Varnek readers: fields drawn by the field renderer as 8-bit bitmaps in both
// layouts (bitmap reader), and the eight model files of a small network written by the model
// writer (model-file readers).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "BitmapFile.h"
#include "FieldRenderer.h"
#include "ModelWriter.h"
#include "NetworkTrainer.h"
#include "OcrBGlyphs.h"
#include "seeds/Seeds.h"

namespace fuzz {

namespace {

using namespace varnek::tools;

// The selector byte, then the bytes.
std::vector<uint8_t> Selected(uint8_t selector, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> seed{selector};
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    return seed;
}

}  // namespace

void WriteVarnekBitmapSeeds(const SeedFolder& folder) {
    OcrBGlyphs glyphs;
    const struct {
        const char* name;
        FieldFont font;
        const char* text;
        int dpi;
        uint8_t choice;  // layout, font, resolution and orientation as the target reads them
    } fields[] = {
        {"e13b-200.bmp", FieldFont::E13B, ":1234<", 200, 0x28},
        {"cmc7-300-info.bmp", FieldFont::CMC7, "12 <0>", 300, 0x13},
        {"ocrb-200.bmp", FieldFont::OcrB, "AB1<", 200, 0x0C},
    };
    Degradation scanned;
    scanned.blur = 0.5;
    scanned.noise = 2;
    for (const auto& f : fields) {
        const cv::Mat grey = RenderField(f.font, f.text, f.dpi, scanned, 7, 0.1, &glyphs).grey;
        const int32_t ppm = f.dpi == 300 ? kPelsPerMetre300 : kPelsPerMetre200;
        folder.Add(f.name, Selected(f.choice, BitmapBytes(grey, !(f.choice & 1), ppm, ppm)));
    }
}

void WriteVarnekModelSeeds(const SeedFolder& folder) {
    Architecture shape;
    shape.input = 12;
    shape.maps1 = 2;
    shape.maps2 = 2;
    shape.hidden = 3;
    shape.classes = 3;
    const std::filesystem::path model = std::filesystem::path(folder.Path()) / "model";
    if (!WriteModel(model.string(), NetworkTrainer(shape, 5).Weights())) {
        std::fprintf(stderr, "%s: the model writer failed\n", model.c_str());
        std::exit(1);
    }
    const struct {
        const char* file;
        uint8_t reader;  // 0 bias, 1 kernel, 2 matrix
    } files[] = {{"b1k.txt", 0}, {"b3.txt", 0}, {"w1k.txt", 1}, {"w2k.txt", 1}, {"w3.txt", 2}, {"w4.txt", 2}};
    for (const auto& f : files) {
        std::ifstream in(model / f.file, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        folder.Add(f.file, Selected(f.reader, bytes));
    }
    std::filesystem::remove_all(model);
}

}  // namespace fuzz
