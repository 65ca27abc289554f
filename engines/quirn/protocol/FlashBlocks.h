// The Quirn scanner's flash data blocks: each is read and written whole, by a request of its own
// followed by the block on a bulk pipe.
#pragma once

#include <cstdint>

#include "quirn/protocol/Requests.h"

namespace quirn {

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
    Request readRequest;        // the block follows on pipe 0x81
    Request writeRequest;       // the block follows on pipe 1
    bool statusWaitAfterWrite;  // the scanner shows kStatusFlashWriteDone while it stores the block
};

// By kind.
inline constexpr FlashBlockRow kFlashBlocks[] = {
    {"FACTORY_DATA", 512, kReadFactoryData, kWriteFactoryData, false},
    {"DEVICE_DATA", 1536, kReadDeviceData, kWriteDeviceData, false},
    {"SYSTEM_DATA", 512, kReadSystemData, kWriteSystemData, true},
    {"CALIB_DATA", 512, kReadCalibData, kWriteCalibData, true},
    {"IMG_COMP_DATA", 30848, kReadImgCompData, kWriteImgCompData, false},
};
inline constexpr uint32_t kFlashBlockKinds = sizeof kFlashBlocks / sizeof kFlashBlocks[0];

}  // namespace quirn
