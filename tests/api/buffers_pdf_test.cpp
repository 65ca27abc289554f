// The release of images and snippets records, and the one-page PDF of a document.
#include <gmock/gmock.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/api/ApiHost.h"
#include "platform/virtual_memory.h"

namespace sorvel::test {
namespace {

class Records : public ApiHost {
protected:
    // A record as an engine makes it: record, table and buffers from the virtual-memory
    // allocator; `heapEntry` gives one entry a buffer the allocator did not make.
    _ImagesStruct* MakeRecord(uint32_t entries, std::vector<uint32_t> filled, int heapEntry = -1) {
        auto* record =
            static_cast<_ImagesStruct*>(VirtualAlloc(nullptr, sizeof(_ImagesStruct), MEM_COMMIT, PAGE_READWRITE));
        record->table =
            static_cast<ImageEntry*>(VirtualAlloc(nullptr, entries * sizeof(ImageEntry), MEM_COMMIT, PAGE_READWRITE));
        for (uint32_t i : filled) {
            record->table[i].size = 100 + i;
            record->table[i].buffer =
                static_cast<int>(i) == heapEntry
                    ? heap_.emplace_back(16).data()
                    : static_cast<uint8_t*>(VirtualAlloc(nullptr, 100 + i, MEM_COMMIT, PAGE_READWRITE));
        }
        return record;
    }
    std::vector<std::vector<uint8_t>> heap_;
};

TEST_F(Records, EveryBufferTheTableAndTheRecordAreReleased) {
    // Two images of five: both, the table and the record released (LeakSanitizer would see a
    // block left behind).
    EXPECT_EQ(FreeImagesBuffer(MakeRecord(SORVEL_IMAGE_ENTRIES, {0, 3})), 1);
    EXPECT_EQ(FreeSnippetBuffer(MakeRecord(SORVEL_SNIPPET_ENTRIES, {0, 9})), 1);
    EXPECT_EQ(FreeImagesBuffer(nullptr), 3);
    EXPECT_EQ(FreeSnippetBuffer(nullptr), 3);
    EXPECT_EQ(Logged("Invalid SRAPI parameter"), 2u);
    EXPECT_EQ(SrApiGetError(), 0u) << "the cell is left as it was";
}

TEST_F(Records, AReleaseThatFailsIsReportedAndTheOthersStillHappen) {
    // A buffer not made by the allocator cannot be released by it: 0, and the rest still goes.
    EXPECT_EQ(FreeImagesBuffer(MakeRecord(SORVEL_IMAGE_ENTRIES, {1, 2, 4}, 2)), 0);
    // A record without its table: only the record is released.
    auto* bare = static_cast<_ImagesStruct*>(VirtualAlloc(nullptr, sizeof(_ImagesStruct), MEM_COMMIT, PAGE_READWRITE));
    EXPECT_EQ(FreeSnippetBuffer(bare), 1);
}

// An 8-bit grey BMP file of `width` x `height` pixels: a horizontal ramp.
std::vector<uint8_t> GreyBmp(uint32_t width, uint32_t height) {
    const uint32_t row = (width + 3) & ~3u;
    const uint32_t offset = 14 + 40 + 1024;
    std::vector<uint8_t> bmp(offset + row * height);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&bmp[at], &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&bmp[at], &v, 2); };
    bmp[0] = 'B', bmp[1] = 'M';
    put32(2, static_cast<uint32_t>(bmp.size()));
    put32(10, offset);
    put32(14, 40);
    put32(18, width);
    put32(22, height);
    put16(26, 1);
    put16(28, 8);
    put32(34, row * height);
    put32(38, 7874);
    put32(42, 7874);
    put32(46, 256);
    for (uint32_t i = 0; i < 256; ++i) bmp[54 + i * 4] = bmp[55 + i * 4] = bmp[56 + i * 4] = static_cast<uint8_t>(i);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) bmp[offset + y * row + x] = static_cast<uint8_t>(x * 255 / width);
    return bmp;
}

TEST_F(Records, APdfOfAFrontARearAndACodeLine) {
    std::vector<uint8_t> front = GreyBmp(120, 50), rear = GreyBmp(120, 50);
    char text[] = "T123456789T 0123456789O";
    unsigned char* pdf = nullptr;
    int size = 0;
    char creator[] = "Sorvel tests";
    PdfFunSetCreatorString(creator, 6);
    PdfFunSetCreatorString(nullptr, 4);  // ignored
    ASSERT_EQ(PdfFunGetPdf(front.data(), static_cast<int>(front.size()), 0, rear.data(), static_cast<int>(rear.size()),
                           0, text, static_cast<int>(std::strlen(text)), &pdf, &size),
              1);
    ASSERT_NE(pdf, nullptr);
    ASSERT_GT(size, 100);
    const std::string document(reinterpret_cast<char*>(pdf), static_cast<size_t>(size));
    EXPECT_EQ(document.substr(0, 5), "%PDF-");
    EXPECT_NE(document.find("%%EOF"), std::string::npos);
    // A BMP whose header claims more than its bytes hold makes no PDF; nor does a missing
    // place for the result.
    front.resize(200);
    EXPECT_EQ(PdfFunGetPdf(front.data(), static_cast<int>(front.size()), 0, nullptr, 0, 0, nullptr, 0, &pdf, &size), 0);
    EXPECT_EQ(pdf, nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(PdfFunGetPdf(rear.data(), static_cast<int>(rear.size()), 0, nullptr, 0, 0, nullptr, 0, nullptr, &size),
              0);
    EXPECT_EQ(PdfFunGetPdf(rear.data(), static_cast<int>(rear.size()), 0, nullptr, 0, 0, nullptr, 0, &pdf, nullptr), 0);
}

}  // namespace
}  // namespace sorvel::test
