// One side through the shared image decoder.
#include "ImageLoading.h"

#include <algorithm>

#include "imagedecoder/ImageDecoder.h"

namespace nimbro {

// Turns one encoded image, from a file or from memory, into pixels the caller owns plus a record
// describing them. The decoder's buffer is copied into the vector and then released on success and
// on a failed copy alike. The record only borrows the vector's storage, so the vector must outlive
// it and must not be resized meanwhile.
IQA_Status LoadSide(uint32_t kind, const char* image, uint32_t length, SIQA_ImageData& record,
                    std::vector<uint8_t>& pixels) {
    if (!image) return IQA_FAILURE;
    imagedecoder::DecodedImage decoded;
    // Starting from a failure value makes a kind other than 1 or 2 end as a failure without
    // touching the decoder.
    int status = 1;
    if (kind == 1) status = imagedecoder::LoadImageFromFile(image, &decoded);
    else if (kind == 2)
        status = imagedecoder::LoadImageFromBuffer(reinterpret_cast<const uint8_t*>(image), length, &decoded);
    if (status != 0) return IQA_FAILURE;
    const size_t bytes = static_cast<size_t>(decoded.height) * decoded.stride;
    try {
        pixels.assign(decoded.pixels, decoded.pixels + bytes);
    } catch (...) {
        imagedecoder::FreeImageBuffMemory(&decoded);
        return IQA_FAILURE;
    }
    imagedecoder::FreeImageBuffMemory(&decoded);
    record.height = decoded.height;
    record.width = decoded.width;
    record.bitsPerPixel = decoded.bitsPerPixel;
    record.stride = decoded.stride;
    record.data = pixels.data();
    return decoded.width && decoded.height ? IQA_SUCCESS : IQA_FAILURE;
}

}  // namespace nimbro
