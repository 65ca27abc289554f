// The embedded package images and their check.
#include "PackageImages.h"

#include <cstdio>

#include "flash/EmbeddedFile.h"

// Each image file is placed in the library's read-only data between a start and an end
// symbol of its own.
#define SORVEL_EMBED_IMAGE(symbol, file) \
    SORVEL_EMBED_FILE(symbol, ".rodata.corvanupd_images", SORVEL_PACKAGE_IMAGE_DIR "/" file)

// Embeds the twelve image files and hands one out by id once it has passed two tests: the image
// must be good in itself, and its decoded fields must agree with its catalogue row. The id indexes
// both kEmbedded and kPackageImageRows, so the enum and the two tables must keep the same order.
SORVEL_EMBED_IMAGE(corvanupd_halvo, "Halvo.bin")
SORVEL_EMBED_IMAGE(corvanupd_q1, "Q1.bin")
SORVEL_EMBED_IMAGE(corvanupd_q2, "Q2.bin")
SORVEL_EMBED_IMAGE(corvanupd_q3, "Q3.bin")
SORVEL_EMBED_IMAGE(corvanupd_q4, "Q4.bin")
SORVEL_EMBED_IMAGE(corvanupd_q5, "Q5.bin")
SORVEL_EMBED_IMAGE(corvanupd_q6, "Q6.bin")
SORVEL_EMBED_IMAGE(corvanupd_q7, "Q7.bin")
SORVEL_EMBED_IMAGE(corvanupd_q8, "Q8.bin")
SORVEL_EMBED_IMAGE(corvanupd_q9, "Q9.bin")
SORVEL_EMBED_IMAGE(corvanupd_q10, "Q10.bin")
SORVEL_EMBED_IMAGE(corvanupd_lorix, "Lorix.bin")

namespace {

// The end pointer lies one past the last byte, so end minus begin is the length.
struct Embedded {
    const uint8_t* begin;
    const uint8_t* end;
};

// In the order of PackageImageId.
const Embedded kEmbedded[kPackageImages] = {
    {corvanupd_halvo, corvanupd_halvo_end}, {corvanupd_q1, corvanupd_q1_end},   {corvanupd_q2, corvanupd_q2_end},
    {corvanupd_q3, corvanupd_q3_end},       {corvanupd_q4, corvanupd_q4_end},   {corvanupd_q5, corvanupd_q5_end},
    {corvanupd_q6, corvanupd_q6_end},       {corvanupd_q7, corvanupd_q7_end},   {corvanupd_q8, corvanupd_q8_end},
    {corvanupd_q9, corvanupd_q9_end},       {corvanupd_q10, corvanupd_q10_end}, {corvanupd_lorix, corvanupd_lorix_end},
};

// All six fields are needed to tell packages apart: Q4 and Q5 share family, firmware version and
// size, and differ in FPGA version and variant.
bool SameAsRow(const flash::FirmwareImageInfo& found, const flash::FirmwareImageInfo& row) {
    return found.family == row.family && found.contents == row.contents &&
           found.firmwareVersion == row.firmwareVersion && found.fpgaVersion == row.fpgaVersion &&
           found.imageSize == row.imageSize && found.variant == row.variant;
}

}  // namespace

CheckedPackageImage CheckPackageImage(PackageImageId id, std::string& refusal) {
    refusal.clear();
    // A selection that found nothing still holds kPackageImages, which is stopped here before it
    // can index past the tables.
    if (id >= kPackageImages) {
        refusal = "no such image";
        return {};
    }
    const PackageImageRow& row = kPackageImageRows[id];
    const Embedded& embedded = kEmbedded[id];
    // The length comes from the embedded symbols and not from the row, so the check sees what was
    // really built in.
    const uint64_t length = static_cast<uint64_t>(embedded.end - embedded.begin);
    flash::FirmwareImageInfo found;
    const flash::FirmwareImageCheck result = flash::CheckFirmwareImage(embedded.begin, length, found);
    char text[200];
    if (result != flash::FirmwareImageCheck::kGood) {
        std::snprintf(text, sizeof text, "%s: %s", row.name, flash::FirmwareImageCheckText(result));
        refusal = text;
        return {};
    }
    // A sound image can still be the wrong one: Q2.bin in the place of Q3 would pass the first
    // test and fail here, with FPGA 0xE515 against 0xE314.
    if (!SameAsRow(found, PackageImageLayout(row))) {
        std::snprintf(text, sizeof text, "%s: holds family %u firmware 0x%08X FPGA 0x%04X, not what it is offered as",
                      row.name, found.family, found.firmwareVersion, found.fpgaVersion);
        refusal = text;
        return {};
    }
    // No copy is made; the pointer stays valid while the library is loaded.
    return {embedded.begin, static_cast<uint32_t>(length)};
}
