// The PDF page builder on any front and rear images, as a host hands them to the API: the first
// byte picks each image's form (BMP, JPEG, PNG or left out) and whether a text line comes, the
// second the page size and orientation; then the front's length (4 bytes, little-endian), the
// front and the rear. A PDF it builds starts as one and ends with its end-of-file mark.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "imaging/PdfPageBuilder.h"

namespace {

void Expect(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6 || size > (size_t{1} << 24)) return -1;
    const int frontForm = data[0] & 3, rearForm = data[0] >> 2 & 3;
    const bool withText = data[0] & 0x10;
    PdfSetPageSize(data[1] % 12);
    PdfSetPageOrientation(data[1] >> 7);
    uint32_t frontLength = 0;
    std::memcpy(&frontLength, data + 2, 4);
    const size_t images = size - 6;
    frontLength = static_cast<uint32_t>(std::min<size_t>(frontLength, images));
    const BYTE* front = data + 6;
    const BYTE* rear = front + frontLength;
    static const char kText[] = "CHEQUE 000123 :021000021: 1234567890<";
    BYTE* pdf = nullptr;
    int pdfSize = 0;
    if (PdfGetPdf(front, static_cast<int>(frontLength), frontForm, rear, static_cast<int>(images - frontLength),
                  rearForm, withText ? kText : nullptr, withText ? static_cast<int>(sizeof kText - 1) : 0, &pdf,
                  &pdfSize)) {
        Expect(pdf && pdfSize > 16, "a PDF without bytes");
        const std::string_view text(reinterpret_cast<const char*>(pdf), static_cast<size_t>(pdfSize));
        Expect(text.substr(0, 5) == "%PDF-", "a PDF that does not start as one");
        Expect(text.find("%%EOF", text.size() > 32 ? text.size() - 32 : 0) != std::string_view::npos,
               "a PDF without its end");
    } else {
        Expect(!pdf && pdfSize == 0, "a failed PDF left a buffer");
    }
    PdfFreeBuffer();
    return 0;
}
