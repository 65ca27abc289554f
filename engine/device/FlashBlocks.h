// The scanner's flash data blocks: each is read and written whole, by a request of its own
// followed by the block on a bulk pipe.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

enum FlashBlockKind : uint32_t {
    kFactoryData = 0,
    kDeviceData = 1,
    kSystemData = 2,
    kCalibData = 3,
    kImgCompData = 4,
};

struct FlashBlockRow {
    const char* name;
    uint32_t size;
    BYTE readRequest;
    BYTE writeRequest;
    bool statusWaitAfterWrite;  // the scanner shows status bit 0x80000 while it stores the block
};

inline constexpr FlashBlockRow kFlashBlocks[] = {
    {"FACTORY_DATA", 512, 81, 82, false},
    {"DEVICE_DATA", 1536, 92, 93, false},
    {"SYSTEM_DATA", 512, 90, 91, true},
    {"CALIB_DATA", 512, 111, 110, true},
    {"IMG_COMP_DATA", 30848, 109, 108, false},
};
inline constexpr uint32_t kFlashBlockKinds = sizeof kFlashBlocks / sizeof kFlashBlocks[0];
