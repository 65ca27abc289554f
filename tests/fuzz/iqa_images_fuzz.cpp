// The image-quality library on any front and rear image: the first four bytes (little-endian)
// give the front's length in their low 30 bits and the resolution both sides are evaluated at
// in their top two (200, 100, 300 or 600 dpi), the rest is the rear (none when empty). Every
// test is enabled with the recognition front end's defaults; the evaluation runs or fails, and
// every result and value can be read after it. Images of more than 4 M pixels are left out:
// they are valid and only slow.
#include <algorithm>
#include <cstring>

#include "IqaDefaults.h"
#include "imagedecoder/ImageDecoder.h"
#include "nimbro/IQAMain.h"

namespace {

constexpr uint32_t kTests[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 16, 17, 18};
constexpr uint64_t kLargestPixels = uint64_t{4} << 20;
constexpr uint32_t kResolutions[] = {200, 100, 300, 600};

bool Small(const uint8_t* bytes, uint32_t size) {
    imagedecoder::DecodedImage image;
    if (imagedecoder::LoadImageFromBuffer(bytes, size, &image) != 0) return true;  // refused at once
    const bool small = uint64_t{image.width} * image.height <= kLargestPixels;
    imagedecoder::FreeImageBuffMemory(&image);
    return small;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > (size_t{1} << 22)) return -1;
    uint32_t head;
    std::memcpy(&head, data, 4);
    const uint32_t dpi = kResolutions[head >> 30];
    const uint8_t* front = data + 4;
    const uint32_t available = static_cast<uint32_t>(size - 4);
    const uint32_t frontLength = std::min(head & ((uint32_t{1} << 30) - 1), available);
    const uint8_t* rear = front + frontLength;
    const uint32_t rearLength = available - frontLength;
    if (!Small(front, frontLength) || (rearLength > 0 && !Small(rear, rearLength))) return -1;

    static CIQAMain iqa;
    static const uint32_t handle = iqa_test::OpenDefaultSession(iqa, kTests, 200);
    iqa.SetIQAProcessingParameter(handle, IQA_CONFIGURATION, 1, &dpi);
    iqa.SetIQAProcessingParameter(handle, IQA_CONFIGURATION, 2, &dpi);
    iqa.EvaluateIQAMetrics(handle, reinterpret_cast<const char*>(front),
                           rearLength > 0 ? reinterpret_cast<const char*>(rear) : nullptr, 2, rearLength > 0 ? 2 : 0,
                           frontLength, rearLength);
    int32_t out = 0;
    for (const uint32_t test : kTests) iqa.GetIQAResults(handle, test, &out);
    for (uint32_t index = 0; index <= 37; ++index) iqa.GetIQAValue(handle, index, &out);
    SIQA_Display display;
    iqa.GetDisplayInformation(handle, display);
    return 0;
}
