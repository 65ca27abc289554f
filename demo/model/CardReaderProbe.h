// Whether a chip card sits in the reader: 0 when one is connected, else the failing call's
// PC/SC code.
#pragma once

#include <cstdint>

namespace demo {

class CardReaderProbe {
public:
    virtual ~CardReaderProbe() = default;
    virtual int32_t Probe() = 0;
};

}  // namespace demo
