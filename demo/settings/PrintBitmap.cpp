// The printable-bitmap check.
#include "settings/PrintBitmap.h"

#include <cstdint>
#include <cstring>
#include <fstream>

namespace demo {

bool PrintableBitmap(const std::string& path, const PrintBitmapRule& rule) {
    std::ifstream file(path, std::ios::binary);
    unsigned char header[30] = {};
    // Thirty bytes reach just past the bit count word at offset 28, so nothing below needs more of
    // the file.
    if (!file.read(reinterpret_cast<char*>(header), sizeof header)) return false;
    if (header[0] != 'B' || header[1] != 'M') return false;
    if (rule.anyBmp) return true;
    const uint16_t bits = static_cast<uint16_t>(header[28] | header[29] << 8);
    // The bytes are joined low byte first as unsigned values, since shifting a high byte into the
    // sign bit of an int is unsafe. Bytes 60 00 00 00 (hex) give 96.
    const int32_t height = static_cast<int32_t>(static_cast<uint32_t>(header[22]) | uint32_t{header[23]} << 8 |
                                                uint32_t{header[24]} << 16 | uint32_t{header[25]} << 24);
    if (bits != 1) return false;
    if (rule.exactHeight && height != rule.exactHeight) return false;
    if (rule.maxHeight && height > rule.maxHeight) return false;
    return true;
}

}  // namespace demo
