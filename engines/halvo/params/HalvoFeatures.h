// The Halvo device's feature query: one 32-bit value per item 0 to 52, the fixed ones answered
// here and the scanner's configuration given by the device.
#pragma once

#include <array>
#include <cstdint>

namespace halvo {

inline constexpr uint32_t kFeatureItems = 53;

struct FeatureFacts {
    bool vuvadLoaded = false;
    bool micrOcrAvailable = false;  // the recognition front end started, or the models loaded
    // The configuration items (1 to 37, 42, 43, 45, 47, 48) as the device reads them.
    std::array<uint32_t, kFeatureItems> configuration{};
};

class FeaturesOwner {
public:
    virtual uint32_t LogSerial() const = 0;
    virtual int SetDeviceError(uint32_t code, int line) = 0;
    virtual void SendDeviceErrorTrap(int32_t type, const char* text) = 0;

protected:
    ~FeaturesOwner() = default;
};

// Clears `size` bytes of `buffer` and writes item `item`'s value: 1. An item above 52 or a size
// below 4: device error 37 and the invalid-parameter trap, 0.
int GetFeature(FeaturesOwner& owner, const FeatureFacts& facts, uint32_t item, void* buffer, uint32_t size);

}  // namespace halvo
