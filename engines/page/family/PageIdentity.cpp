// The page-scanner family's USB identity, over the Halvo branch's protocol: a new scanner is
// reset (always a plain reset) and asked for its 528-byte manufacturing block (request 211, the
// block on 0x83), whose first word is its serial number, with a fixed time-out of 10 s.
#include "page/family/PageIdentity.h"

#include "halvo/protocol/Requests.h"

namespace page {

const UsbIdentity kUsbIdentity{.vendorId = 0x2F4C,
                               .productId = kProductId,
                               .serialRequest = halvo::kReadManufacturing,
                               .serialEndpoint = halvo::ReadEndpoint(halvo::kBlockReadSelector),
                               .serialValue = 0,
                               .serialIndex = 0,
                               .serialBlockBytes = halvo::kManufacturingBlockBytes,
                               .serialTimeoutMs = 10000,
                               .hardResetAfterResume = false};

}  // namespace page
