// Seeds of the firmware image check: small package images made by the image writer, with
// firmware alone, FPGA alone and both.
#include "flash/FirmwareImage.h"
#include "seeds/Seeds.h"

namespace fuzz {

void WriteFirmwareImageSeeds(const SeedFolder& folder) {
    const struct {
        const char* name;
        uint32_t contents;
    } images[] = {
        {"firmware.fwim", flash::kImageHasFirmware},
        {"fpga.fwim", flash::kImageHasFpga},
        {"both.fwim", flash::kImageHasFirmware | flash::kImageHasFpga},
    };
    for (const auto& i : images)
        folder.Add(i.name, flash::MakeFirmwareImage(
                               flash::LayOutFirmwareImage(7, i.contents, 0x02020110, 0x0305, 1024, 1, 11)));
}

}  // namespace fuzz
