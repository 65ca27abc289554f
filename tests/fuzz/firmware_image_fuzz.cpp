// The check of a firmware package image on any bytes; each input is checked as it stands and
// again sealed (both CRCs made to fit), so that the size and section checks behind the CRCs are
// reached. An image found good has its sections inside it, apart, and of the contents it names.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "flash/FirmwareImage.h"

namespace {

void Expect(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

void CheckSections(const flash::FirmwareImageInfo& info) {
    struct Section {
        uint32_t flag, offset, length;
    };
    const Section sections[] = {{flash::kImageHasFirmware, info.firmwareOffset, info.firmwareLength},
                                {flash::kImageHasFpga, info.fpgaOffset, info.fpgaLength}};
    for (const Section& s : sections) {
        if (!(info.contents & s.flag)) continue;
        Expect(s.offset >= flash::kFirmwareImageHeaderSize && uint64_t{s.offset} + s.length <= info.imageSize,
               "a section of a good image lies outside it");
    }
    if ((info.contents & flash::kImageHasFirmware) && (info.contents & flash::kImageHasFpga))
        Expect(uint64_t{info.firmwareOffset} + info.firmwareLength <= info.fpgaOffset ||
                   uint64_t{info.fpgaOffset} + info.fpgaLength <= info.firmwareOffset,
               "the sections of a good image overlap");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    flash::FirmwareImageInfo info;
    if (flash::CheckFirmwareImage(data, size, info) == flash::FirmwareImageCheck::kGood) CheckSections(info);
    std::vector<uint8_t> sealed(data, data + size);
    if (flash::SealFirmwareImage(sealed.data(), sealed.size()) &&
        flash::CheckFirmwareImage(sealed.data(), sealed.size(), info) == flash::FirmwareImageCheck::kGood)
        CheckSections(info);
    return 0;
}
