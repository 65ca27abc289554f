// A family's vendor requests as rows: each row's handler answers one request number in one
// direction from the family's state, checking the setup packet itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "sim/ScannerDescription.h"
#include "usbkit/UsbSetupPacket.h"
#include "usbkit/wd_utils.h"

namespace sim {

// One control request as a handler sees it.
template <typename State>
struct FamilyRequest {
    const ScannerDescription& description;
    State& state;
    const UsbSetupPacket& setup;
    uint8_t* data;  // what the host sent (OUT), or room for the reply (IN): wLength bytes
    uint32_t* transferred;
};

template <typename State>
struct RequestRow {
    uint8_t request;
    bool in;
    uint32_t (*handle)(FamilyRequest<State>&);
};

// The status of the row that answers `request`'s number and direction (an OUT request that went
// through took its whole data stage); nothing when no row does.
template <typename State, size_t N>
std::optional<uint32_t> AnswerByRow(const RequestRow<State> (&rows)[N], FamilyRequest<State>& request) {
    const bool in = IsDeviceToHost(request.setup);
    for (const RequestRow<State>& row : rows) {
        if (row.request != request.setup.bRequest || row.in != in) continue;
        const uint32_t status = row.handle(request);
        if (status == WDU_OK && !in) *request.transferred = request.setup.wLength;
        return status;
    }
    return std::nullopt;
}

}  // namespace sim
