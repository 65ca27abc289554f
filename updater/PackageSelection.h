// The choice of a package for one scanner family, from the current versions.
#pragma once

#include <cstdint>
#include <string>

#include "PackageCatalogue.h"
#include "corvanupd/CorvanUpd.h"

struct PackageSelection {
    bool found = false;
    PackageImageId image = kPackageImages;
    const char* newVersionText = "";
    const FlashParamEntry* entries = nullptr;  // the library's own, never freed
    uint32_t entryCount = 0;
    const char* releaseNotes = "";
};

// Halvo (device type 2): from the current version text.
PackageSelection SelectHalvoPackage(const std::string& currentVersion);
// Quirn (device type 6): from the current version text, the FPGA version and the variant flag.
PackageSelection SelectQuirnPackage(const std::string& currentVersion, uint32_t currentFpgaVersion, bool variant);
// Lorix (device type 0): from the current FPGA version alone.
PackageSelection SelectLorixPackage(uint32_t currentFpgaVersion);
