// TIFF containers: the directory of each page kind entry by entry, the chain of pages and the
// buffers the writers take, their failures, and libtiff reading every container back to the
// pixels of its pages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/images/ImageFixtures.h"
#include "support/images/TiffFixtures.h"
#include "imaging/Binarisation.h"
#include "imaging/G4Writers.h"
#include "imaging/JpegWriters.h"
#include "imaging/TiffContainer.h"
#include "platform/virtual_memory.h"
#include "support/TestFolders.h"

namespace {

// Bytes are combined one at a time, low byte first, so a field can be read at an odd or unaligned
// offset. Get16 returns an unsigned 32-bit value, which lets Get32 shift the upper half by 16
// without signed overflow.
uint32_t Get16(const BYTE* p) { return p[0] | p[1] << 8; }
uint32_t Get32(const BYTE* p) { return Get16(p) | Get16(p + 2) << 16; }

// A container owned by the test.
struct Container {
    // The writers take the addresses of `data` and `capacity` and may replace or release the
    // buffer, so a pointer copied before a call can be stale after it. The destructor releases
    // whatever `data` holds last; copying a Container would release the same buffer twice.
    BYTE* data = nullptr;
    DWORD capacity = 0;
    int size = 0;
    ~Container() {
        if (data) {
            EXPECT_TRUE(VirtualFree(data, 0, MEM_RELEASE));
        }
    }
    // `size` takes the writer's result even when that is a negative error code. Bytes() must not
    // be called then, since its range would end before it starts; a test that goes on using the
    // container after a failure calls the writer directly or restores `size`.
    int AddG4(const std::vector<BYTE>& page, int32_t width = 100, int32_t height = 50, int32_t dpi = 200) {
        return size = AddG4PageToTiff(&data, &capacity, width, height, page.data(), int32_t(page.size()), dpi);
    }
    int AddJpeg(const std::vector<BYTE>& page, int32_t width, int32_t height, int32_t dpi = 200) {
        return size = AddJpegPageToTiff(&data, &capacity, width, height, page.data(), int32_t(page.size()), dpi);
    }
    std::vector<BYTE> Bytes() const { return std::vector<BYTE>(data, data + size); }
};

// One 12-byte directory entry. `value` is the value itself when it fits in four bytes, otherwise
// the offset of the data.
struct Entry {
    uint16_t tag, type;
    uint32_t count, value;
};

// A directory is a 16-bit entry count followed by the entries. The value field is read as 32 bits
// even for type 3 (16-bit) entries, so comparing it also proves that the unused upper half is
// zero.
std::vector<Entry> EntriesAt(const BYTE* tiff, uint32_t directory) {
    std::vector<Entry> entries(Get16(tiff + directory));
    for (size_t i = 0; i < entries.size(); ++i) {
        const BYTE* e = tiff + directory + 2 + 12 * i;
        entries[i] = {uint16_t(Get16(e)), uint16_t(Get16(e + 2)), Get32(e + 4), Get32(e + 8)};
    }
    return entries;
}
// The link to the next directory sits right behind the last entry: with 17 entries at offset 8 it
// is at 8 + 2 + 204 = 214. Zero ends the chain.
uint32_t LinkOf(const BYTE* tiff, uint32_t directory) {
    return Get32(tiff + directory + 2 + 12 * Get16(tiff + directory));
}

// The ASSERT on the sizes returns from this helper alone, so the loop never indexes past the
// shorter list, but the calling test carries on.
void ExpectEntries(const std::vector<Entry>& actual, const std::vector<Entry>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "entry " << i + 1 << " tag " << expected[i].tag);
        EXPECT_EQ(actual[i].tag, expected[i].tag);
        EXPECT_EQ(actual[i].type, expected[i].type);
        EXPECT_EQ(actual[i].count, expected[i].count);
        EXPECT_EQ(actual[i].value, expected[i].value);
    }
}

// The pattern wraps at 256 and depends on the seed (seed 3 gives 3, 10, 17, ...), so pages with
// different seeds can't be mistaken for one another when their bytes are compared.
std::vector<BYTE> Filler(size_t n, BYTE seed) {
    std::vector<BYTE> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = BYTE(seed + i * 7);
    return bytes;
}

// The stream a writer handed out through `out` (read after the writer's call), released.
std::vector<BYTE> Stream(int length, BYTE* const& out) {
    // `out` has to be a reference: the writer's call is the other argument of the same call, and
    // the order of evaluation is unspecified, so a copy could be taken while the pointer is still
    // null. A failed length is clamped to 0 below and gives an empty vector.
    EXPECT_GT(length, 0);
    std::vector<BYTE> bytes(out, out + std::max(length, 0));
    VirtualFree(out, 0, MEM_RELEASE);
    return bytes;
}

std::vector<BYTE> GreyJpeg(uint32_t width, uint32_t height, BYTE quality = 80) {
    const auto dib = fixtures::MakeDib(fixtures::MakeScene(width, height, 1), width, height, 8);
    BYTE* out = nullptr;
    return Stream(GrayDibToJpeg(dib.data(), quality, &out, 200), out);
}
std::vector<BYTE> ColourJpeg(uint32_t width, uint32_t height) {
    const auto dib = fixtures::MakeDib(fixtures::MakeScene(width, height, 3), width, height, 24);
    BYTE* out = nullptr;
    return Stream(ColorDibToJpeg(dib.data(), 90, &out, 300), out);
}

// The text has 29 characters and the three NULs bring it to the 32 that entry 305 declares. They
// are appended separately because construction from a literal stops at the first NUL.
const std::string kSoftware = std::string("Compressed with CORVAN Dravex") + std::string(3, '\0');

TEST(TiffContainer, FirstG4PageDirectory) {
    Container tiff;
    const auto page = Filler(1001, 3);
    // 266 is the 8-byte file header plus a 258-byte block: 2 for the entry count, 17 * 12 for the
    // entries, 4 for the link, two rationals of 8 and 32 for the software text. The coded data
    // follows directly.
    ASSERT_EQ(tiff.AddG4(page, 1700, 800, 300), 1001 + 266);
    EXPECT_EQ(tiff.capacity, 1001u + 266);
    const BYTE header[] = {'I', 'I', 42, 0, 8, 0, 0, 0};
    EXPECT_EQ(std::memcmp(tiff.data, header, 8), 0);
    ExpectEntries(EntriesAt(tiff.data, 8), {{254, 4, 1, 0},
                                            {256, 3, 1, 1700},
                                            {257, 3, 1, 800},
                                            {258, 3, 1, 1},
                                            {259, 3, 1, 4},
                                            {262, 3, 1, 0},
                                            {266, 3, 1, 1},
                                            {273, 4, 1, 8 + 258},
                                            {274, 3, 1, 1},
                                            {277, 3, 1, 1},
                                            {278, 3, 1, 800},
                                            {279, 4, 1, 1001},
                                            {282, 5, 1, 8 + 210},
                                            {283, 5, 1, 8 + 218},
                                            {293, 4, 1, 0},
                                            {296, 3, 1, 2},
                                            {305, 2, 32, 8 + 226}});
    EXPECT_EQ(LinkOf(tiff.data, 8), 0u);
    // Both resolutions are stored as numerator and denominator, here 300/1, each outside its entry
    // because eight bytes don't fit in the value field.
    for (uint32_t rational : {8 + 210, 8 + 218}) {
        EXPECT_EQ(Get32(tiff.data + rational), 300u);
        EXPECT_EQ(Get32(tiff.data + rational + 4), 1u);
    }
    EXPECT_EQ(std::string(reinterpret_cast<char*>(tiff.data) + 8 + 226, 32), kSoftware);
    EXPECT_EQ(std::vector<BYTE>(tiff.data + 266, tiff.data + tiff.size), page);
}

// The interchange format is the stream's own header (328 bytes for grey streams), the strip
// the coded data behind it, and the table entries point at the tables in that header.
TEST(TiffContainer, FirstGreyJpegPageDirectory) {
    Container tiff;
    const auto page = GreyJpeg(120, 64);
    // With 21 entries the block is 2 + 252 + 4 + 16 + 32 = 306 bytes, so the stream starts at 314,
    // behind the file header.
    const uint32_t n = uint32_t(page.size()), data = 8 + 306, header = 328;
    ASSERT_EQ(tiff.AddJpeg(page, 120, 64), int(n + 314));
    // Strip offset plus strip length, (data + 328) + (n - 328), must land exactly on the end of
    // the file. The table offsets point past each segment's 2-byte marker, 2-byte length and
    // 1-byte table id: the DC table at 107 takes 16 + 12 bytes to 135, and five more lead to the
    // AC table at 140.
    ExpectEntries(EntriesAt(tiff.data, 8), {{256, 3, 1, 120},
                                            {257, 3, 1, 64},
                                            {258, 3, 1, 8},
                                            {259, 3, 1, 6},
                                            {262, 3, 1, 1},
                                            {266, 3, 1, 1},
                                            {273, 4, 1, data + header},
                                            {274, 3, 1, 1},
                                            {278, 3, 1, 64},
                                            {279, 4, 1, n - header},
                                            {282, 5, 1, 8 + 258},
                                            {283, 5, 1, 8 + 266},
                                            {296, 3, 1, 2},
                                            {305, 2, 32, 8 + 274},
                                            {512, 3, 1, 1},
                                            {513, 4, 1, data},
                                            {514, 4, 1, header},
                                            {515, 3, 1, 0},
                                            {519, 4, 1, data + 25},
                                            {520, 4, 1, data + 107},
                                            {521, 4, 1, data + 140}});
    // The table offset 25 is only right if its segment starts at byte 20 of the stream, which
    // these two marker bytes confirm.
    EXPECT_EQ(page[25 - 5], 0xFF) << "the quantisation segment";
    EXPECT_EQ(page[25 - 4], 0xDB);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(tiff.data) + 8 + 274, 32), kSoftware);
    EXPECT_EQ(std::vector<BYTE>(tiff.data + data, tiff.data + tiff.size), page) << "the stream in order";
}

TEST(TiffContainer, ColourJpegPageDeclaresColourSamples) {
    Container tiff;
    const auto page = ColourJpeg(96, 48);
    ASSERT_GT(tiff.AddJpeg(page, 96, 48), 0);
    const auto entries = EntriesAt(tiff.data, 8);
    // A missing tag yields an all-zero Entry, so the expectations on it fail instead of reading
    // something invalid.
    auto find = [&](uint16_t tag) {
        for (const Entry& e : entries)
            if (e.tag == tag) return e;
        return Entry{};
    };
    // Three 16-bit values don't fit in the four-byte field, so `value` is an offset here and the
    // count alone is checked.
    EXPECT_EQ(find(258).count, 3u);
    EXPECT_EQ(find(262).value, 6u) << "YCbCr";
    EXPECT_EQ(find(277).value, 3u);
    // Two 16-bit values do fit and are packed into the field, the first in the low half.
    EXPECT_EQ(find(530).value, 2u | 2u << 16) << "4:2:0";
    EXPECT_EQ(find(514).value, 623u);
    EXPECT_EQ(find(273).value + find(279).value, uint32_t(tiff.size));
    for (uint16_t tag : {519, 520, 521}) EXPECT_EQ(find(tag).count, 3u);
    // TIFF requires entries in ascending order of tag; the strict comparison rules out duplicates
    // too.
    for (size_t i = 1; i < entries.size(); ++i) EXPECT_LT(entries[i - 1].tag, entries[i].tag);
}

TEST(TiffContainer, PagesFollowOneAnotherOnWordBoundaries) {
    Container tiff;
    const auto first = Filler(101, 1), second = Filler(20, 2), third = Filler(7, 3);
    ASSERT_EQ(tiff.AddG4(first), 101 + 266);
    // Directories must begin at an even offset: 101 + 266 = 367 is odd, so the second one starts
    // at 368. Further pages add 258 bytes plus their data, without the 8-byte file header.
    const uint32_t secondAt = 101 + 266 + 1;  // one byte skipped after the odd first page
    ASSERT_EQ(tiff.AddG4(second, 30, 20, 100), int(secondAt + 258 + 20));
    EXPECT_EQ(tiff.capacity, DWORD(tiff.size));
    EXPECT_EQ(LinkOf(tiff.data, 8), secondAt);
    EXPECT_EQ(tiff.data[101 + 266], 0);
    // The second page ends at 368 + 278 = 646, already even, so the third directory follows with
    // no padding.
    ASSERT_EQ(tiff.AddG4(third, 5, 5, 100), int(secondAt + 278 + 258 + 7));
    const uint32_t thirdAt = secondAt + 278;
    EXPECT_EQ(LinkOf(tiff.data, secondAt), thirdAt);
    EXPECT_EQ(LinkOf(tiff.data, thirdAt), 0u);
    // Index 7 is tag 273. Strip offsets count from the start of the file, not from the page's own
    // directory.
    EXPECT_EQ(EntriesAt(tiff.data, thirdAt)[7].value, thirdAt + 258) << "strip offset";
    // The earlier pages must survive the buffer growing twice.
    EXPECT_EQ(std::vector<BYTE>(tiff.data + 8 + 258, tiff.data + 8 + 258 + 101), first);
    EXPECT_EQ(std::vector<BYTE>(tiff.data + secondAt + 258, tiff.data + secondAt + 278), second);
}

TEST(TiffContainer, TakesTheBufferItIsGiven) {
    const auto page = Filler(50, 9);
    // Room enough, but no TIFF in it: overwritten in place.
    BYTE* storage = static_cast<BYTE*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_READWRITE));
    // The fill makes sure the buffer doesn't begin with a TIFF header, so the writer must start a
    // new container and not append.
    std::memset(storage, 0xAB, 4096);
    // The Container takes over `storage` and releases it. Its capacity stays 4096 although the
    // first page uses 316 bytes.
    Container roomy{storage, 4096};
    ASSERT_EQ(roomy.AddG4(page), 50 + 266);
    EXPECT_EQ(roomy.data, storage);
    EXPECT_EQ(roomy.capacity, 4096u);
    // A second page still fits that buffer.
    ASSERT_EQ(roomy.AddG4(page), 316 + 258 + 50);
    EXPECT_EQ(roomy.data, storage);

    // Too small: replaced.
    Container small{static_cast<BYTE*>(VirtualAlloc(nullptr, 100, MEM_COMMIT, PAGE_READWRITE)), 100};
    ASSERT_EQ(small.AddG4(page), 316);
    EXPECT_EQ(small.capacity, 316u);

    // An empty G4 page still has its whole directory.
    Container empty;
    // A length of zero is accepted, even though an empty vector may hand over a null pointer; null
    // with a positive length is an error, as the failure test shows.
    ASSERT_EQ(empty.AddG4({}), 266);
    EXPECT_EQ(EntriesAt(empty.data, 8)[11].value, 0u) << "strip byte count";
}

TEST(TiffContainer, FailuresLeaveWhatTheyCannotChange) {
    const auto page = Filler(40, 5);
    // `page` holds just 40 bytes, so this length has to be refused before anything is copied. It
    // also lies 15 below the largest int32_t, so adding the 258 or 266 bytes of overhead would
    // overflow a signed 32-bit sum.
    const int32_t huge = 0x7FFFFFF0;  // no memory for that
    {
        Container none;
        // -1 is the result when there is no container to keep. A buffer without a TIFF in it is
        // given up as well, and pointer and capacity are reset so that the Container doesn't
        // release it again.
        EXPECT_EQ(AddG4PageToTiff(&none.data, &none.capacity, 10, 10, page.data(), huge, 200), -1);
        EXPECT_EQ(none.data, nullptr);
        EXPECT_EQ(none.capacity, 0u);
        Container small{static_cast<BYTE*>(VirtualAlloc(nullptr, 100, MEM_COMMIT, PAGE_READWRITE)), 100};
        EXPECT_EQ(AddG4PageToTiff(&small.data, &small.capacity, 10, 10, page.data(), huge, 200), -1);
        EXPECT_EQ(small.data, nullptr) << "released";
        EXPECT_EQ(small.capacity, 0u);
    }
    Container tiff;
    ASSERT_GT(tiff.AddG4(page), 0);
    const auto before = tiff.Bytes();
    BYTE* const address = tiff.data;
    const DWORD capacity = tiff.capacity;
    // The writers are called directly up to the link cases, so `tiff.size` keeps its good value,
    // and each failure is checked for address, capacity and contents.
    auto unchanged = [&](const char* what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(tiff.data, address);
        EXPECT_EQ(tiff.capacity, capacity);
        EXPECT_EQ(std::vector<BYTE>(tiff.data, tiff.data + before.size()), before);
    };
    // -2, unlike -1, means that the pages already written are still there; -4 below marks input
    // that is refused.
    EXPECT_EQ(AddG4PageToTiff(&tiff.data, &tiff.capacity, 10, 10, page.data(), huge, 200), -2);
    unchanged("no memory for the further page");
    EXPECT_EQ(AddG4PageToTiff(&tiff.data, &tiff.capacity, 10, 10, page.data(), -1, 200), -4);
    unchanged("negative length");
    EXPECT_EQ(AddG4PageToTiff(&tiff.data, &tiff.capacity, 10, 10, nullptr, 10, 200), -4);
    unchanged("no data");
    EXPECT_EQ(AddJpegPageToTiff(&tiff.data, &tiff.capacity, 10, 10, page.data(), 40, 200), -4);
    unchanged("not a JPEG stream");
    const auto jpeg = GreyJpeg(16, 16);
    // 200 bytes end before the 328-byte header of a grey stream does.
    EXPECT_EQ(AddJpegPageToTiff(&tiff.data, &tiff.capacity, 16, 16, jpeg.data(), 200, 200), -4);
    unchanged("a JPEG stream cut inside its header");

    // A link out of the buffer, and a chain that loops.
    for (uint32_t link : {capacity + 10, 8u}) {
        // This overwrites the link of the first directory, at offset 214. A link of 8 points the
        // directory at itself, so a search for the last page that didn't notice would never end.
        std::memcpy(tiff.data + 8 + 2 + 12 * 17, &link, 4);
        EXPECT_EQ(tiff.AddG4(page), -4);
        EXPECT_EQ(tiff.data, address);
    }
    // The failed AddG4 calls left -4 in `size`; the length of the intact container is put back.
    tiff.size = int(before.size());
}

// Every kind of page and container that the pipeline writes, read back by libtiff.
TEST(TiffContainer, LibtiffReadsEveryContainerToItsPixels) {
    struct Source {
        uint32_t width, height;
        std::vector<BYTE> page;
        bool g4, colour;
        std::vector<uint8_t> rgb;  // what the page decodes to
        double minimumPsnr;        // 0: exact
    };
    auto g4 = [](uint32_t width, uint32_t height) {
        const auto grey = fixtures::MakeDib(fixtures::MakeScene(width, height, 1, 4), width, height, 8);
        BYTE* out = nullptr;
        Source s{width, height, Stream(GrayDibToG4(grey.data(), &out, 6, 4, 1, 4), out), true, false, {}, 0};
        std::vector<uint8_t> bitonal(imaging::bitonal::DibBytes(width, height, true));
        // The expected pixels come from running binarisation and spot removal separately, with the
        // same 6, 4 and 4 that GrayDibToG4 gets above. G4 is lossless, so the comparison is exact;
        // changing the parameters in one place alone breaks it.
        imaging::bitonal::WriteAdaptiveBitonal(grey.data(), bitonal.data(), 6, 4, true);
        RemoveSpotNoise(bitonal.data(), 4);
        for (uint8_t white : fixtures::BitmapOfDib(bitonal.data()).white) s.rgb.insert(s.rgb.end(), 3, white ? 255 : 0);
        return s;
    };
    auto jpeg = [](uint32_t width, uint32_t height, std::vector<BYTE> page, bool colour) {
        // Decoding has to come before `page` is moved into the Source. The bare stream is the
        // reference, so the comparison measures what the container does to it, not the JPEG loss.
        const auto decoded = fixtures::DecodeJpeg(page);
        Source s{width, height, std::move(page), false, colour, {}, colour ? 30.0 : 0};
        // A grey stream decodes to one sample per pixel, repeated here three times to match the
        // RGB that the TIFF reader returns. Grey pages must match exactly, colour pages to better
        // than 30 dB.
        for (size_t i = 0; i < size_t(width) * height; ++i)
            for (int c = 0; c < 3; ++c) s.rgb.push_back(decoded.pixels[colour ? 3 * i + c : i]);
        return s;
    };
    const Source g4Cheque = g4(1240, 560), g4Odd = g4(203, 77);
    const Source greyCheque = jpeg(1240, 560, GreyJpeg(1240, 560), false);
    const Source greyTiny = jpeg(8, 8, GreyJpeg(8, 8, 1), false);  // shorter than 432 bytes
    const Source colour = jpeg(400, 184, ColourJpeg(400, 184), true);
    // Guards the fixture: if the encoder's output grew, the tiny case would silently stop covering
    // short streams.
    ASSERT_LT(greyTiny.page.size(), 432u);
    struct Case {
        const char* name;
        std::vector<const Source*> pages;
    };
    // The mixed cases make the writer follow links across G4 and JPEG directories, which differ in
    // length.
    const Case cases[] = {
        {"single G4", {&g4Cheque}},
        {"single grey JPEG", {&greyCheque}},
        {"single colour JPEG", {&colour}},
        {"tiny grey JPEG", {&greyTiny}},
        {"front and rear G4", {&g4Odd, &g4Cheque}},
        {"all kinds", {&g4Odd, &greyCheque, &colour, &greyTiny, &g4Cheque}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Container tiff;
        for (const Source* s : c.pages) {
            const int size = s->g4 ? tiff.AddG4(s->page, int32_t(s->width), int32_t(s->height))
                                   : tiff.AddJpeg(s->page, int32_t(s->width), int32_t(s->height));
            ASSERT_GT(size, 0);
        }
        const auto file = fixtures::ReadTiff(tiff.data, size_t(tiff.size));
        ASSERT_TRUE(file.ok) << file.messages;
        ASSERT_EQ(file.pages.size(), c.pages.size());
        for (size_t i = 0; i < c.pages.size(); ++i) {
            SCOPED_TRACE(i);
            const Source& s = *c.pages[i];
            const auto& page = file.pages[i];
            EXPECT_EQ(page.width, s.width);
            EXPECT_EQ(page.height, s.height);
            // 4 is CCITT Group 4, 6 the old-style JPEG scheme that keeps its tables outside the
            // strip.
            EXPECT_EQ(page.compression, s.g4 ? 4 : 6);
            EXPECT_EQ(page.samples, s.colour ? 3 : 1);
            EXPECT_EQ(page.software, "Compressed with CORVAN Dravex");
            if (s.minimumPsnr == 0) EXPECT_EQ(page.rgb, s.rgb);
            else EXPECT_GT(fixtures::Psnr(page.rgb, s.rgb), s.minimumPsnr);
        }
    }
}

// tiffcp rewrites a multi-page container of G4 and grey pages page by page.
TEST(TiffContainer, TiffcpCopiesAContainer) {
    Container tiff;
    const auto grey = fixtures::MakeDib(fixtures::MakeScene(300, 120, 1), 300, 120, 8);
    BYTE* out = nullptr;
    ASSERT_GT(tiff.AddG4(Stream(GrayDibToG4(grey.data(), &out, 5, 4, 0, 5), out), 300, 120), 0);
    ASSERT_GT(tiff.AddJpeg(GreyJpeg(300, 120), 300, 120), 0);
    const sorvel::test::TestFolders folders;
    const std::string in = folders.Root() + "/in.tif", copied = folders.Root() + "/out.tif";
    FILE* file = std::fopen(in.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(tiff.data, 1, size_t(tiff.size), file);
    // Closing flushes the buffered bytes, so it must happen before tiffcp opens the file.
    std::fclose(file);
    int status = -1;
    // Asking for uncompressed output forces tiffcp to decode every page instead of passing coded
    // strips through.
    fixtures::RunCommand("tiffcp -c none '" + in + "' '" + copied + "' 2>/dev/null", &status);
    EXPECT_EQ(status, 0);
    const std::string info = fixtures::RunCommand("tiffinfo '" + copied + "' 2>/dev/null");
    EXPECT_NE(info.find("TIFF Directory at offset"), std::string::npos);
    // The G4 page is the min-is-white one (tag 262 is 0) and the grey page the min-is-black one
    // (tag 262 is 1), so finding both shows that both pages were copied.
    EXPECT_NE(info.find("min-is-white"), std::string::npos);
    EXPECT_NE(info.find("min-is-black"), std::string::npos);
}

}  // namespace
