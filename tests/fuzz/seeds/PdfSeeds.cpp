// Seeds of the PDF page builder: the scene as BMP, JPEG and PNG files, paired front and rear in
// the target's layout, on A4 and landscape Letter pages, with and without the text line.
#include <cstring>
#include <map>

#include "seeds/Seeds.h"

namespace fuzz {

namespace {

std::vector<uint8_t> Page(uint8_t forms, uint8_t page, const std::vector<uint8_t>& front,
                          const std::vector<uint8_t>& rear) {
    std::vector<uint8_t> seed{forms, page, 0, 0, 0, 0};
    const uint32_t length = static_cast<uint32_t>(front.size());
    std::memcpy(seed.data() + 2, &length, 4);
    seed.insert(seed.end(), front.begin(), front.end());
    seed.insert(seed.end(), rear.begin(), rear.end());
    return seed;
}

}  // namespace

void WritePdfPageSeeds(const SeedFolder& folder) {
    const auto scene = SceneImages();
    const std::map<std::string, std::vector<uint8_t>> images(scene.begin(), scene.end());
    // Forms: 0 BMP, 1 JPEG, 2 PNG; the front's in bits 0-1, the rear's in bits 2-3, text in bit 4.
    folder.Add("bmp-jpeg-a4", Page(0 | 1 << 2 | 0x10, 3, images.at("grey.bmp"), images.at("colour.jpg")));
    folder.Add("png-bmp-letter-landscape", Page(2 | 0 << 2, 0x80, images.at("colour.png"), images.at("colour.bmp")));
    folder.Add("jpeg-png-a5", Page(1 | 2 << 2 | 0x10, 4, images.at("grey.jpg"), images.at("grey.png")));
}

}  // namespace fuzz
