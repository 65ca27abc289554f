// Writes the flash image an engine of the page-scanner sources carries into the file given: a
// page-scanner flash that ends with its firmware, of the firmware the engine requires
// (page/sim/PageFlashMaker.h), for the page-scanner engine ("page") or the Tavik's ("tavik").
#include <cstdio>
#include <cstring>

#include "page/protocol/PageFlash.h"
#include "page/sim/PageFlashMaker.h"

int main(int argc, char** argv) {
    const bool page = argc == 3 && std::strcmp(argv[1], "page") == 0;
    if (argc != 3 || (!page && std::strcmp(argv[1], "tavik") != 0)) {
        std::fprintf(stderr, "usage: %s page|tavik <output file>\n", argv[0]);
        return 2;
    }
    const page::CarriedFlash& carried = page ? page::kPageCarriedFlash : page::kTavikCarriedFlash;
    const std::vector<uint8_t> image =
        sim::MakePageFlash(carried.imageBytes, carried.firmwareVersion, page::kFlashTable, carried.firmwareBytes);
    std::FILE* file = std::fopen(argv[2], "wb");
    const bool written = file && std::fwrite(image.data(), 1, image.size(), file) == image.size();
    if ((file && std::fclose(file) != 0) || !written) {
        std::fprintf(stderr, "%s: cannot write\n", argv[2]);
        return 1;
    }
    return 0;
}
