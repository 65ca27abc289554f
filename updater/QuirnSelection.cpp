// The Quirn packages: a firmware image with its FPGA bitstream for each group of older
// releases, chosen by the image-set variant and the current FPGA, with the flash parameters
// that the new release needs.
#include <algorithm>
#include <initializer_list>

#include "PackageSelection.h"
#include "ReleaseNotes.h"
#include "common/EventLogger.h"

namespace {

// {area, 0, word, value}
constexpr FlashParamEntry kMaxLengthDocType1 = {1, 0, 6, 240};
// Shared by the packages for 01.00.18 and 01.02.131.
constexpr FlashParamEntry kMaxLengthOnly[] = {kMaxLengthDocType1};
constexpr FlashParamEntry kEntries010263[] = {kMaxLengthDocType1, {1, 0, 267, 38}};
constexpr FlashParamEntry kEntries020111[] = {
    {0, 0, 13, 0x00010101},  {1, 0, 231, 672},        {1, 0, 331, 178},        {1, 0, 332, 0x000F009F},
    {1, 0, 333, 0x00220011}, {1, 0, 334, 20},         {2, 0, 59, 0x01000303},  {2, 0, 60, 0x014A010E},
    {2, 0, 61, 0x00040002},  {2, 0, 62, 0x04600424},  {2, 0, 63, 0x00040002},  {1, 0, 263, 7},
    {2, 0, 105, 0x00020A01}, {1, 0, 322, 0x00410041}, {1, 0, 323, 0x0000DBBA}, {1, 0, 324, 0x000000B6},
    {1, 0, 325, 0x00000023}, {1, 0, 326, 0x000301C2}, {1, 0, 327, 0x00000F97}, {1, 0, 328, 0x05A50581},
    {1, 0, 329, 0x00000581}, {1, 0, 330, 0x00820083},
};
// Stops the build if an entry is lost or added by accident; a deliberate change to the table must
// update this count.
static_assert(std::size(kEntries020111) == 22);

// Compares the whole text, so "01.02.16" does not also stand for "01.02.161".
bool Equals(const std::string& version, std::initializer_list<const char*> releases) {
    return std::any_of(releases.begin(), releases.end(), [&](const char* r) { return version == r; });
}

// The first 8 characters, so that "02.01.105" counts as "02.01.10".
bool BeginsWith(const std::string& version, std::initializer_list<const char*> releases) {
    return std::any_of(releases.begin(), releases.end(), [&](const char* r) { return version.compare(0, 8, r) == 0; });
}

// N is deduced from the array, so the entry count cannot drift from the table. The result keeps a
// pointer to the table, which must therefore have static lifetime.
template <size_t N>
PackageSelection Package(PackageImageId image, const char* newVersion, const FlashParamEntry (&entries)[N],
                         const char* notes) {
    return {true, image, newVersion, entries, static_cast<uint32_t>(N), notes};
}

// Each group lists the older releases that lead to one new release. The new releases themselves
// are in no list, so a device already on 01.00.18 or 02.01.11 falls through to the empty
// selection.
PackageSelection Choose(const std::string& version, uint32_t fpga, bool variant) {
    if (Equals(version, {"01.00.11", "01.00.12", "01.00.13", "01.00.14", "01.00.15", "01.00.16", "01.00.17"})) {
        // The variant is decided first and the FPGA version matters only without it: 0xE514 and
        // 0xE515 lead to Q2, which brings 0xE515, and any other value leads to Q3 with 0xE314.
        const PackageImageId image = variant ? kQuirnQ1 : (fpga == 0xE514 || fpga == 0xE515) ? kQuirnQ2 : kQuirnQ3;
        return Package(image, "01.00.18", kMaxLengthOnly, kNotesQuirn010018);
    }
    if (Equals(version,
               {"01.02.00", "01.02.01", "01.02.03", "01.02.05", "01.02.06", "01.02.61", "01.02.62", "01.02.12"}))
        return Package(variant ? kQuirnQ5 : kQuirnQ4, "01.02.63", kEntries010263, kNotesQuirn010263);
    if (Equals(version, {"01.02.08", "01.02.09", "01.02.13"}))
        return Package(variant ? kQuirnQ7 : kQuirnQ6, "01.02.131", kMaxLengthOnly, kNotesQuirn0102131);
    if (Equals(version, {"01.02.16", "01.02.161", "01.02.163"})) {
        // No image of this release was made for the alternative variant.
        if (variant) return {};
        // This release needs no flash parameters, so the selection is built directly: Package
        // accepts only a real array.
        return {true, kQuirnQ8, "01.02.164", nullptr, 0, kNotesQuirn0102164};
    }
    // The one group matched by prefix; a text shorter than eight characters matches none of these
    // entries.
    if (BeginsWith(version, {"02.00.04", "02.01.00", "02.01.01", "02.01.02", "02.01.07", "02.01.08", "02.01.10"}))
        return Package(variant ? kQuirnQ10 : kQuirnQ9, "02.01.11", kEntries020111, kNotesQuirn020111);
    return {};
}

}  // namespace

PackageSelection SelectQuirnPackage(const std::string& currentVersion, uint32_t currentFpgaVersion, bool variant) {
    PackageSelection selection = Choose(currentVersion, currentFpgaVersion, variant);
    // One log line covers every way of finding nothing: an empty or unlisted release, and the
    // alternative variant in the group that has no image for it.
    if (!selection.found) LOG_LINE(0, LOG_MESS, "CorvanUpd: Cannot find a suitable FW version");
    return selection;
}
