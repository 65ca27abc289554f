// The package images compiled into the library, each handed out only after it was checked
// whole against its catalogue row.
#pragma once

#include <cstdint>
#include <string>

#include "PackageCatalogue.h"

struct CheckedPackageImage {
    const uint8_t* data = nullptr;  // null: refused
    uint32_t size = 0;
};

// The image of `id` when it is whole and is what its row says; otherwise null, with the
// reason in `refusal`.
CheckedPackageImage CheckPackageImage(PackageImageId id, std::string& refusal);
