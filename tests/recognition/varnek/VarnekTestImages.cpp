// Test bitmaps.
#include "VarnekTestImages.h"

#include <cstring>

namespace varnek::test {

void Put32(Bytes& bytes, size_t at, int32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

}  // namespace varnek::test
