// The chip-card reader through PC/SC (pcsc-lite): each probe establishes a system context,
// validates it, connects to the reader (shared, T=0 or T=1) and releases it all again.
#pragma once

#include <string>

#include "model/CardReaderProbe.h"

namespace demo {

class PcscCardReader : public CardReaderProbe {
public:
    static constexpr const char* kDefaultReader = "OMNIKEY CardMan 3x21 0";
    explicit PcscCardReader(std::string reader = kDefaultReader) : reader_(std::move(reader)) {}
    // 0 when a card answered in the reader; else the PC/SC code of the call that failed
    // (SCARD_E_NO_SERVICE without the pcscd service, SCARD_E_UNKNOWN_READER without the
    // reader, SCARD_W_REMOVED_CARD without a card).
    int32_t Probe() override;

private:
    std::string reader_;
};

}  // namespace demo
