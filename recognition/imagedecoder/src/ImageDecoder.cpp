// The image decoder over OpenCV's codecs; BMP headers are read for their depth and resolution.
#include "imagedecoder/ImageDecoder.h"

#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <opencv2/imgcodecs.hpp>

namespace imagedecoder {

namespace {

int32_t ReadInt32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// Fills `image` from the decoded grey matrix and, for a BMP, its header's depth and resolution.
int Fill(const cv::Mat& grey, const uint8_t* encoded, size_t size, DecodedImage* image) {
    if (grey.empty() || grey.type() != CV_8UC1) return 1;
    const size_t bytes = grey.total();
    auto* pixels = new (std::nothrow) uint8_t[bytes];
    if (!pixels) return 1;
    for (int row = 0; row < grey.rows; ++row)
        std::memcpy(pixels + static_cast<size_t>(row) * grey.cols, grey.ptr(row), static_cast<size_t>(grey.cols));
    image->height = static_cast<uint32_t>(grey.rows);
    image->width = static_cast<uint32_t>(grey.cols);
    image->stride = image->width;
    image->bitsPerPixel = 8;
    image->pixels = pixels;
    if (size >= 46 && encoded[0] == 'B' && encoded[1] == 'M') {
        if ((encoded[28] | encoded[29] << 8) == 1) image->bitsPerPixel = 1;
        const int32_t horizontal = ReadInt32(encoded + 38), vertical = ReadInt32(encoded + 42);
        const uint32_t dpi = DpiFromPelsPerMetre(horizontal);
        if (dpi != 0 && horizontal == vertical) image->resolution = dpi;
    }
    return 0;
}

}  // namespace

uint32_t DpiFromPelsPerMetre(int32_t pelsPerMetre) {
    switch (pelsPerMetre) {
        case 3937: return 100;
        case 7874: return 200;
        case 11811: return 300;
        case 23640: return 600;
        default: return 0;
    }
}

int LoadImageFromFile(const char* path, DecodedImage* image) {
    if (!path || !image) return 1;
    std::ifstream file(path, std::ios::binary);
    if (!file) return 1;
    const std::vector<uint8_t> encoded((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return LoadImageFromBuffer(encoded.data(), static_cast<uint32_t>(encoded.size()), image);
}

int LoadImageFromBuffer(const uint8_t* buffer, uint32_t size, DecodedImage* image) {
    if (!buffer || !image || size == 0 || size > INT_MAX) return 1;
    cv::Mat grey;
    try {
        grey = cv::imdecode(cv::Mat(1, static_cast<int>(size), CV_8UC1, const_cast<uint8_t*>(buffer)),
                            cv::IMREAD_GRAYSCALE);
    } catch (const cv::Exception&) {
        return 1;
    }
    return Fill(grey, buffer, size, image);
}

void FreeImageBuffMemory(DecodedImage* image) {
    if (!image) return;
    delete[] image->pixels;
    image->pixels = nullptr;
}

}  // namespace imagedecoder
