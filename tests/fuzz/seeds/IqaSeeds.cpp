// Seeds of the image-quality library: both sides of simulated cheques as the engine's writers
// code them at 200 dpi (JPEG of quality 20, G4 in TIFF), one with a folded corner, one with a
// streak; each seed is the front's length, the front and the rear.
#include <cstring>

#include "IqaDocuments.h"
#include "seeds/Seeds.h"

namespace fuzz {

void WriteIqaImageSeeds(const SeedFolder& folder) {
    const struct {
        const char* name;
        const char* row;
        iqa_test::Encoding encoding;
    } documents[] = {
        {"cheque.jpg", "cheque font=e13b tilt=0 offset=12,2,12", iqa_test::Encoding::Jpeg},
        {"cheque-g4.tif", "cheque font=e13b tilt=3 offset=12,2,12 corner=tl,15,10", iqa_test::Encoding::G4Tiff},
        {"cheque-streak.jpg", "cheque font=cmc7 offset=12,2,12 streak=40,4", iqa_test::Encoding::Jpeg},
    };
    for (const auto& d : documents) {
        const iqa_test::EncodedDocument sides =
            iqa_test::ScanAndEncode(iqa_test::DeckDocument(d.row, 4), d.encoding, 200, 20);
        std::vector<uint8_t> seed(4);
        const uint32_t frontLength = static_cast<uint32_t>(sides.frontBytes.size());
        std::memcpy(seed.data(), &frontLength, 4);
        seed.insert(seed.end(), sides.frontBytes.begin(), sides.frontBytes.end());
        seed.insert(seed.end(), sides.rearBytes.begin(), sides.rearBytes.end());
        folder.Add(d.name, seed);
    }
}

}  // namespace fuzz
