// The document types the page scanner's image steps tell apart: a card is cut where its edges
// are, a page is searched in the page form and gets the vertical-streak step; any other document
// is a cheque.
#pragma once

#include <cstdint>

namespace page {

inline constexpr uint32_t kCardDocumentType = 1;
inline constexpr uint32_t kPageDocumentType = 2;

}  // namespace page
