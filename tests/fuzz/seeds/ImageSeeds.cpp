// Seeds of the image decoder: a small scene as the engine's writers code it (JPEG, PNG, G4 and
// JPEG pages in TIFF files) and as BMP files, grey and colour.
#include <algorithm>

#include "support/images/ImageFixtures.h"
#include "imaging/Dib.h"
#include "imaging/G4Writers.h"
#include "imaging/JpegWriters.h"
#include "imaging/PngWriter.h"
#include "imaging/TiffContainer.h"
#include "seeds/Seeds.h"

namespace fuzz {

namespace {

constexpr uint32_t kWidth = 40, kHeight = 24;

// The bytes a writer left in image memory (released here); empty when it wrote none.
std::vector<uint8_t> Take(BYTE* memory, int length) {
    if (!memory) return {};
    std::vector<uint8_t> bytes(memory, memory + std::max(length, 0));
    imaging::FreeImageMemory(memory);
    return bytes;
}

// What `write` codes into image memory of its own.
template <typename Write>
std::vector<uint8_t> Coded(Write write) {
    BYTE* out = nullptr;
    const int length = write(&out);
    return Take(out, length);
}

std::vector<uint8_t> Tiff(bool g4, const std::vector<uint8_t>& page) {
    BYTE* tiff = nullptr;
    DWORD capacity = 0;
    const int32_t length = static_cast<int32_t>(page.size());
    const int used = g4 ? AddG4PageToTiff(&tiff, &capacity, kWidth, kHeight, page.data(), length, 200)
                        : AddJpegPageToTiff(&tiff, &capacity, kWidth, kHeight, page.data(), length, 200);
    return Take(tiff, used);
}

}  // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> SceneImages() {
    const std::vector<uint8_t> grey = fixtures::MakeScene(kWidth, kHeight, 1);
    const std::vector<uint8_t> colour = fixtures::MakeScene(kWidth, kHeight, 3);
    const std::vector<uint8_t> greyDib = fixtures::MakeDib(grey, kWidth, kHeight, 8);
    const std::vector<uint8_t> colourDib = fixtures::MakeDib(colour, kWidth, kHeight, 24);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> images;
    images.emplace_back("grey.bmp", fixtures::MakeBmpFile(grey, kWidth, kHeight, 8));
    images.emplace_back("colour.bmp", fixtures::MakeBmpFile(colour, kWidth, kHeight, 24));

    const std::vector<uint8_t> greyJpeg =
        Coded([&](BYTE** out) { return GrayDibToJpegSized(greyDib.data(), 75, out, 200); });
    images.emplace_back("grey.jpg", greyJpeg);
    images.emplace_back("colour.jpg",
                        Coded([&](BYTE** out) { return ColorDibToJpegSized(colourDib.data(), 75, out, 200); }));
    for (const auto& png : {std::pair{"grey.png", &greyDib}, std::pair{"colour.png", &colourDib}}) {
        images.emplace_back(png.first, Coded([&](BYTE** out) {
                                uint32_t length = 0;
                                return EncodePngToMemory(png.second->data(), true, 6, out, &length) ? int(length) : 0;
                            }));
    }
    const std::vector<uint8_t> g4 = Coded([&](BYTE** out) { return GrayDibToG4(greyDib.data(), out, 5, 4, FALSE, 0); });
    images.emplace_back("g4.tif", Tiff(true, g4));
    images.emplace_back("jpeg.tif", Tiff(false, greyJpeg));
    return images;
}

void WriteImageSeeds(const SeedFolder& folder) {
    for (const auto& [name, bytes] : SceneImages()) folder.Add(name, bytes);
}

}  // namespace fuzz
