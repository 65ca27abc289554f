// The page scanner's feature query: items 0 to 52, from the device's description, its option
// settings (every option present), its printer and recognition and whether its automatic
// document feeder was seen.
#pragma once

#include <cstdint>
#include <string>

#include "halvo/params/HalvoFeatures.h"

namespace page {

inline constexpr uint32_t kFeatureSerialItem = 1;
inline constexpr uint32_t kFeatureStringBytes = 11;

struct PageFeatureFacts {
    std::string serialText;  // the description's nine digits
    uint32_t speedClass = 0;
    uint32_t feederLimit = 0;
    bool printer = false;
    uint32_t printerKind = 0;
    uint32_t printerLines = 0;
    uint32_t bitmapHeight = 0;  // of the print-data builder for the kind and lines
    uint32_t pockets = 1;
    bool ocrEngineLoaded = false;
    uint32_t glyptorEngine = 0;  // the recognition front end's magnetic-plus-optical engine value
    uint32_t frankingLengthMm = 77;
    bool feederFitted = false;
    uint32_t deviceKind = 5;  // item 0
    bool franking = false;    // item 44
};

// Clears `size` bytes of `buffer` and writes item `item`: its text (item 1) or its 32-bit
// value; 1. An item above 52, a text item's buffer under 11 bytes or a value item's under 4:
// device error 37 and the invalid-parameter trap, 0.
int GetFeature(halvo::FeaturesOwner& owner, const PageFeatureFacts& facts, uint32_t item, void* buffer, uint32_t size);

}  // namespace page
