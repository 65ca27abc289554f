// An 8-bit grey Windows bitmap (BMP) in memory: wrapped where it lies or held in memory of its
// own, turned into an OpenCV matrix and back, with its resolution. The bytes are the grey
// levels (0 black, 255 white); the palette is not consulted.
//
// Two layouts: with the 14-byte file header (pixel data at the header's offset field), or
// starting with the 40-byte information header (256 palette entries, pixel data at byte 1064).
// Rows are stored bottom-up, each padded to a multiple of 4 bytes. Every size the header gives
// is checked against the bytes there are before a pixel is read or written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <opencv2/core/mat.hpp>
#include <string>

namespace varnek {

class CMyBitmap {
public:
    static constexpr size_t kFileHeaderSize = 14;
    static constexpr size_t kInfoHeaderSize = 40;
    static constexpr size_t kPixelsWithoutFileHeader = 1064;

    // Results of ReadFile.
    static constexpr int kCannotOpen = -3;
    static constexpr int kCannotReserve = -1;
    static constexpr int kCannotCommit = -2;
    static constexpr int kBadFileSize = -4;  // the header's size is below the headers or beyond the file
    // Result of ToMat.
    static constexpr int kUnusable = -12;  // pixel data too short, or not 8-bit uncompressed bottom-up

    CMyBitmap() = default;
    virtual ~CMyBitmap();
    CMyBitmap(const CMyBitmap&) = delete;
    CMyBitmap& operator=(const CMyBitmap&) = delete;

    // Wraps the caller's bytes without copying or owning them; a null pointer or a length of 0
    // or less leaves the bitmap empty.
    void Attach(uint8_t* bitmap, int length, bool withoutFileHeader);
    // Reads a whole bitmap file with file header into memory of its own.
    int ReadFile(const std::string& path);
    // A copy in memory of its own, of the same size and layout; null without memory.
    std::unique_ptr<CMyBitmap> Clone() const;

    int GetWidth() const;
    int GetHeight() const;
    // 100, 200, 300 or 600 when both resolution fields say 3937, 7874, 11811 or 23640 pixels
    // per metre; -1 otherwise and for an empty bitmap.
    int GetDpi() const;
    // The image as a height x width matrix, top row first; 0 or kUnusable.
    int ToMat(cv::Mat& matrix) const;
    // Writes an 8-bit one-channel matrix back bottom-up (padding 255); nothing when it does not fit.
    void FromMat(const cv::Mat& matrix);

    size_t GetSize() const { return size_; }
    uint8_t* GetData() const { return data_; }
    // Returns memory of its own to the allocator and leaves the bitmap empty.
    void Release();

private:
    bool Allocate(size_t size, int& error);
    bool HasHeader() const;
    int32_t InfoField(size_t offset) const;
    // Start of the pixel data, or -1 when it lies outside the bitmap.
    std::ptrdiff_t PixelStart() const;

    uint8_t* data_ = nullptr;
    uint8_t* file_header_ = nullptr;
    uint8_t* info_header_ = nullptr;
    bool without_file_header_ = false;
    bool owns_memory_ = false;
    size_t size_ = 0;
};

}  // namespace varnek
