// Writes the flash image the page-scanner engine carries into the file given: a page-scanner
// flash that ends with its firmware, of the firmware the engine requires (page/sim/PageFlashMaker.h).
#include <cstdio>

#include "page/protocol/PageFlash.h"
#include "page/sim/PageFlashMaker.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }
    const std::vector<uint8_t> image = sim::MakePageFlash(page::kBuiltInImageBytes, page::kRequiredFirmware);
    std::FILE* file = std::fopen(argv[1], "wb");
    const bool written = file && std::fwrite(image.data(), 1, image.size(), file) == image.size();
    if ((file && std::fclose(file) != 0) || !written) {
        std::fprintf(stderr, "%s: cannot write\n", argv[1]);
        return 1;
    }
    return 0;
}
