// Writes the package images of the catalogue, "<name>.bin" each, into the folder given. The
// Halvo package is a Halvo flash whose ranges a scanner's flash takes (halvo/sim/HalvoFlashMaker.h).
#include <cstdio>
#include <string>

#include "PackageCatalogue.h"
#include "halvo/sim/HalvoFlashMaker.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    for (const PackageImageRow& row : kPackageImageRows) {
        const flash::FirmwareImageInfo layout = PackageImageLayout(row);
        const std::vector<uint8_t> image =
            row.family == sim::kHalvoImageFamily ? sim::MakeHalvoPackage(layout) : flash::MakeFirmwareImage(layout);
        const std::string path = std::string(argv[1]) + "/" + row.name + ".bin";
        std::FILE* file = std::fopen(path.c_str(), "wb");
        const bool written = file && std::fwrite(image.data(), 1, image.size(), file) == image.size();
        if (file && std::fclose(file) != 0) {
            std::fprintf(stderr, "%s: cannot close\n", path.c_str());
            return 1;
        }
        if (!written) {
            std::fprintf(stderr, "%s: cannot write\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
