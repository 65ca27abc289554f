// Bitmap wrapper.
#include "MyBitmap.h"

#include <cstdio>
#include <cstring>

#include "platform/virtual_memory.h"

namespace varnek {

namespace {

int32_t ReadLe32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

int DpiOf(int32_t pelsPerMetre) {
    switch (pelsPerMetre) {
        case 3937: return 100;
        case 7874: return 200;
        case 11811: return 300;
        case 23640: return 600;
        default: return -1;
    }
}

size_t Stride(int width) { return (static_cast<size_t>(width) + 3) / 4 * 4; }

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

}  // namespace

CMyBitmap::~CMyBitmap() { Release(); }

void CMyBitmap::Attach(uint8_t* bitmap, int length, bool withoutFileHeader) {
    Release();
    if (!bitmap || length <= 0) return;
    data_ = bitmap;
    size_ = static_cast<size_t>(length);
    without_file_header_ = withoutFileHeader;
    file_header_ = withoutFileHeader ? nullptr : bitmap;
    info_header_ = withoutFileHeader ? bitmap : bitmap + kFileHeaderSize;
}

bool CMyBitmap::Allocate(size_t size, int& error) {
    void* reserved = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_READWRITE);
    if (!reserved) {
        error = kCannotReserve;
        return false;
    }
    if (!VirtualAlloc(reserved, size, MEM_COMMIT, PAGE_READWRITE)) {
        VirtualFree(reserved, 0, MEM_RELEASE);
        error = kCannotCommit;
        return false;
    }
    data_ = static_cast<uint8_t*>(reserved);
    size_ = size;
    owns_memory_ = true;
    return true;
}

int CMyBitmap::ReadFile(const std::string& path) {
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return kCannotOpen;
    Release();
    uint8_t header[kFileHeaderSize];
    if (std::fread(header, 1, sizeof header, file.get()) != sizeof header) return kBadFileSize;
    const uint32_t declared = static_cast<uint32_t>(ReadLe32(header + 2));
    if (std::fseek(file.get(), 0, SEEK_END) != 0) return kBadFileSize;
    const long actual = std::ftell(file.get());
    if (declared < kFileHeaderSize + kInfoHeaderSize || actual < 0 || declared > static_cast<unsigned long>(actual))
        return kBadFileSize;
    if (std::fseek(file.get(), static_cast<long>(kFileHeaderSize), SEEK_SET) != 0) return kBadFileSize;
    int error = 0;
    if (!Allocate(declared, error)) return error;
    std::memcpy(data_, header, sizeof header);
    if (std::fread(data_ + kFileHeaderSize, 1, declared - kFileHeaderSize, file.get()) != declared - kFileHeaderSize) {
        Release();
        return kBadFileSize;
    }
    file_header_ = data_;
    info_header_ = data_ + kFileHeaderSize;
    return 0;
}

std::unique_ptr<CMyBitmap> CMyBitmap::Clone() const {
    auto copy = std::make_unique<CMyBitmap>();
    if (!data_) return copy;
    int error = 0;
    if (!copy->Allocate(size_, error)) return nullptr;
    std::memcpy(copy->data_, data_, size_);
    copy->without_file_header_ = without_file_header_;
    copy->file_header_ = file_header_ ? copy->data_ : nullptr;
    copy->info_header_ = info_header_ ? copy->data_ + (info_header_ - data_) : nullptr;
    return copy;
}

bool CMyBitmap::HasHeader() const {
    return info_header_ && size_ >= static_cast<size_t>(info_header_ - data_) + kInfoHeaderSize;
}

int32_t CMyBitmap::InfoField(size_t offset) const { return ReadLe32(info_header_ + offset); }

int CMyBitmap::GetWidth() const { return HasHeader() ? InfoField(4) : 0; }

int CMyBitmap::GetHeight() const { return HasHeader() ? InfoField(8) : 0; }

int CMyBitmap::GetDpi() const {
    if (!HasHeader()) return -1;
    const int horizontal = DpiOf(InfoField(24));
    return horizontal == DpiOf(InfoField(28)) ? horizontal : -1;
}

std::ptrdiff_t CMyBitmap::PixelStart() const {
    const size_t start =
        without_file_header_ ? kPixelsWithoutFileHeader : static_cast<uint32_t>(ReadLe32(file_header_ + 10));
    return start <= size_ ? static_cast<std::ptrdiff_t>(start) : -1;
}

int CMyBitmap::ToMat(cv::Mat& matrix) const {
    if (!HasHeader()) return kUnusable;
    const int width = GetWidth(), height = GetHeight();
    const int bitCount = info_header_[14] | info_header_[15] << 8;
    if (width <= 0 || height <= 0 || bitCount != 8 || InfoField(16) != 0) return kUnusable;
    const std::ptrdiff_t start = PixelStart();
    const size_t stride = Stride(width);
    if (start < 0 || size_ - static_cast<size_t>(start) < stride * static_cast<size_t>(height)) return kUnusable;
    matrix.create(height, width, CV_8UC1);
    const uint8_t* pixels = data_ + start;
    for (int i = 0; i < height; ++i)
        std::memcpy(matrix.ptr<uint8_t>(i), pixels + static_cast<size_t>(height - 1 - i) * stride, width);
    return 0;
}

void CMyBitmap::FromMat(const cv::Mat& matrix) {
    if (!HasHeader() || matrix.empty() || matrix.type() != CV_8UC1) return;
    const std::ptrdiff_t start = PixelStart();
    const size_t stride = Stride(matrix.cols);
    if (start < 0 || size_ - static_cast<size_t>(start) < stride * static_cast<size_t>(matrix.rows)) return;
    uint8_t* pixels = data_ + start;
    for (int k = 0; k < matrix.rows; ++k) {
        uint8_t* row = pixels + static_cast<size_t>(k) * stride;
        std::memcpy(row, matrix.ptr<uint8_t>(matrix.rows - 1 - k), matrix.cols);
        std::memset(row + matrix.cols, 255, stride - matrix.cols);
    }
}

void CMyBitmap::Release() {
    if (owns_memory_ && data_) {
        VirtualFree(data_, size_, MEM_DECOMMIT);
        VirtualFree(data_, 0, MEM_RELEASE);
    }
    data_ = file_header_ = info_header_ = nullptr;
    owns_memory_ = without_file_header_ = false;
    size_ = 0;
}

}  // namespace varnek
