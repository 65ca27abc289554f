// The rear images of each rear pass.
#include "compression/RearPass.h"

#include "device/ImageFormatRules.h"

namespace compression {

void SelectRearPassFormats(uint32_t pass, const DWORD (&formatWords)[2], uint32_t (&formats)[2]) {
    for (uint32_t i = 0; i < 2; ++i)
        if (IsPrintedImage(formatWords[i]) == (pass == 1)) formats[i] = 0;
}

}  // namespace compression
