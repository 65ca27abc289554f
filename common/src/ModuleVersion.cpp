// The version record of the module this file is linked into.
#include "common/VersionRecord.h"

#ifndef SORVEL_PRODUCT_NAME
#define SORVEL_PRODUCT_NAME "Sorvel"
#endif

extern "C" __attribute__((section(".sorvel_version"), used)) const VersionRecord sorvelModuleVersion = {
    {'S', 'R', 'V', 'L', 'V', 'E', 'R', '1'},
    (SORVEL_VERSION_MAJOR << 16) | SORVEL_VERSION_MINOR,
    (SORVEL_VERSION_PATCH << 16) | SORVEL_VERSION_TWEAK,
    SORVEL_VERSION_TEXT,
    SORVEL_PRODUCT_NAME,
};
