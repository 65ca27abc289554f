// Checking a document's images against their descriptors.
#include "DocumentImages.h"

#include <cstring>

namespace {

constexpr size_t kMaxFileName = 4096;
// OfFormat reads up to four bytes of a JPEG or TIFF without looking at the size, so this minimum
// must be checked before it is called.
constexpr uint32_t kMinImage = 8;

bool OfFormat(const uint8_t* b, uint32_t size, uint32_t format) {
    switch (format) {
        case kKetraFormatBmp: {
            if (size < 14 || b[0] != 'B' || b[1] != 'M') return false;
            // The size is little-endian and is built byte by byte, so the buffer needs no
            // alignment: 36 00 01 00 in hex gives 65590.
            const uint32_t declared = static_cast<uint32_t>(b[2]) | static_cast<uint32_t>(b[3]) << 8 |
                                      static_cast<uint32_t>(b[4]) << 16 | static_cast<uint32_t>(b[5]) << 24;
            return declared <= size;
        }
        case kKetraFormatJpeg: return b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
        // The signatures contain a zero byte, so they are compared as four bytes and not as
        // strings.
        case kKetraFormatTiff: return std::memcmp(b, "II*\0", 4) == 0 || std::memcmp(b, "MM\0*", 4) == 0;
        default: return false;
    }
}

}  // namespace

bool UsableImage(const ImageDescriptor& descriptor, ImageSource* source) {
    const char* image = static_cast<const char*>(descriptor.image);
    if (!image) return false;
    if (descriptor.kind == kKetraImageFile) {
        // strnlen returns the limit itself when it finds no terminator, so a length of 4096 means
        // the name is too long or unterminated.
        const size_t length = strnlen(image, kMaxFileName);
        if (length == 0 || length == kMaxFileName) return false;
        *source = {image, kKetraImageFile, 0};
        return true;
    }
    if (descriptor.kind == kKetraImageMemory && descriptor.size >= kMinImage &&
        OfFormat(reinterpret_cast<const uint8_t*>(image), descriptor.size, descriptor.format)) {
        *source = {image, kKetraImageMemory, descriptor.size};
        return true;
    }
    return false;
}

// A document marked as having a rear image but with a null pointer also counts as having none.
const ImageDescriptor* RearImage(const RecognitionDocument& document) {
    return document.rearImagePresent == 1 ? document.rearImage : nullptr;
}
