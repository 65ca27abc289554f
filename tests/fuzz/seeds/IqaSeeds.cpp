// Seeds of the image-quality library: both sides of simulated cheques as the engine's writers
// code them (JPEG of quality 20, G4 in TIFF), one with a folded corner, one with a streak,
// scanned at 100 dpi and evaluated at each resolution the library takes; each seed is the
// front's length with the resolution's code in its top two bits, the front and the rear.
// Scanning at the lowest resolution keeps each run short (every test passes over the images
// pixel by pixel), and evaluating at the others covers their tiles and borders.
#include <cstring>
#include <string>

#include "IqaDocuments.h"
#include "seeds/Seeds.h"

namespace fuzz {

void WriteIqaImageSeeds(const SeedFolder& folder) {
    const struct {
        const char* stem;
        const char* extension;
        const char* row;
        iqa_test::Encoding encoding;
    } documents[] = {
        {"cheque", ".jpg", "cheque font=e13b tilt=0 offset=12,2,12", iqa_test::Encoding::Jpeg},
        {"cheque-g4", ".tif", "cheque font=e13b tilt=3 offset=12,2,12 corner=tl,15,10", iqa_test::Encoding::G4Tiff},
        {"cheque-streak", ".jpg", "cheque font=cmc7 offset=12,2,12 streak=40,4", iqa_test::Encoding::Jpeg},
    };
    // The resolutions' codes, as the target reads them.
    const struct {
        uint32_t code;
        const char* dpi;
    } resolutions[] = {{0, "200"}, {1, "100"}, {2, "300"}, {3, "600"}};
    for (const auto& d : documents) {
        const iqa_test::EncodedDocument sides =
            iqa_test::ScanAndEncode(iqa_test::DeckDocument(d.row, 4), d.encoding, 100, 20);
        for (const auto& r : resolutions) {
            std::vector<uint8_t> seed(4);
            const uint32_t head = static_cast<uint32_t>(sides.frontBytes.size()) | r.code << 30;
            std::memcpy(seed.data(), &head, 4);
            seed.insert(seed.end(), sides.frontBytes.begin(), sides.frontBytes.end());
            seed.insert(seed.end(), sides.rearBytes.begin(), sides.rearBytes.end());
            folder.Add(std::string(d.stem) + "-at-" + r.dpi + "dpi" + d.extension, seed);
        }
    }
}

}  // namespace fuzz
