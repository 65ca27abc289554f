// Which front images a front pass of a document gives.
#include "compression/FrontPass.h"

#include "device/ImageFormatRules.h"

namespace compression {

void SelectFrontPassFormats(uint32_t pass, bool firstPassFront, const DWORD (&formatWords)[2], uint32_t (&formats)[2]) {
    const bool frankedPass = pass != 1 || !firstPassFront;
    for (uint32_t i = 0; i < 2; ++i)
        if (IsFrankedImage(formatWords[i]) != frankedPass) formats[i] = 0;
}

}  // namespace compression
