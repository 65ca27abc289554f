// T.6 coding with the mode, run-length and make-up codes of T.4, written as bit strings.
#include "imaging/G4Encoder.h"

#include <array>
#include <bit>
#include <cstring>

using namespace imaging;
using namespace imaging::g4;

namespace {

struct Code {
    uint16_t bits;
    uint8_t length;
};

constexpr Code C(const char* text) {
    Code code{0, 0};
    for (; *text; ++text, ++code.length) code.bits = uint16_t(code.bits * 2 + (*text == '1'));
    return code;
}

constexpr Code kPass = C("0001");
constexpr Code kHorizontal = C("001");
// Vertical modes by a1 - b1 + 3: VL3, VL2, VL1, V0, VR1, VR2, VR3.
constexpr std::array<Code, 7> kVertical = {C("0000010"), C("000010"), C("010"),    C("1"),
                                           C("011"),     C("000011"), C("0000011")};
constexpr Code kEol = C("000000000001");

constexpr std::array<Code, 64> kWhiteTerminating = {
    C("00110101"), C("000111"),   C("0111"),     C("1000"),     C("1011"),     C("1100"),     C("1110"),
    C("1111"),     C("10011"),    C("10100"),    C("00111"),    C("01000"),    C("001000"),   C("000011"),
    C("110100"),   C("110101"),   C("101010"),   C("101011"),   C("0100111"),  C("0001100"),  C("0001000"),
    C("0010111"),  C("0000011"),  C("0000100"),  C("0101000"),  C("0101011"),  C("0010011"),  C("0100100"),
    C("0011000"),  C("00000010"), C("00000011"), C("00011010"), C("00011011"), C("00010010"), C("00010011"),
    C("00010100"), C("00010101"), C("00010110"), C("00010111"), C("00101000"), C("00101001"), C("00101010"),
    C("00101011"), C("00101100"), C("00101101"), C("00000100"), C("00000101"), C("00001010"), C("00001011"),
    C("01010010"), C("01010011"), C("01010100"), C("01010101"), C("00100100"), C("00100101"), C("01011000"),
    C("01011001"), C("01011010"), C("01011011"), C("01001010"), C("01001011"), C("00110010"), C("00110011"),
    C("00110100")};

constexpr std::array<Code, 64> kBlackTerminating = {
    C("0000110111"),   C("010"),          C("11"),           C("10"),           C("011"),          C("0011"),
    C("0010"),         C("00011"),        C("000101"),       C("000100"),       C("0000100"),      C("0000101"),
    C("0000111"),      C("00000100"),     C("00000111"),     C("000011000"),    C("0000010111"),   C("0000011000"),
    C("0000001000"),   C("00001100111"),  C("00001101000"),  C("00001101100"),  C("00000110111"),  C("00000101000"),
    C("00000010111"),  C("00000011000"),  C("000011001010"), C("000011001011"), C("000011001100"), C("000011001101"),
    C("000001101000"), C("000001101001"), C("000001101010"), C("000001101011"), C("000011010010"), C("000011010011"),
    C("000011010100"), C("000011010101"), C("000011010110"), C("000011010111"), C("000001101100"), C("000001101101"),
    C("000011011010"), C("000011011011"), C("000001010100"), C("000001010101"), C("000001010110"), C("000001010111"),
    C("000001100100"), C("000001100101"), C("000001010010"), C("000001010011"), C("000000100100"), C("000000110111"),
    C("000000111000"), C("000000100111"), C("000000101000"), C("000001011000"), C("000001011001"), C("000000101011"),
    C("000000101100"), C("000001011010"), C("000001100110"), C("000001100111")};

// Make-up codes of 64 to 1728 pixels, by run / 64 - 1.
constexpr std::array<Code, 27> kWhiteMakeUp = {
    C("11011"),     C("10010"),     C("010111"),    C("0110111"),   C("00110110"),  C("00110111"),  C("01100100"),
    C("01100101"),  C("01101000"),  C("01100111"),  C("011001100"), C("011001101"), C("011010010"), C("011010011"),
    C("011010100"), C("011010101"), C("011010110"), C("011010111"), C("011011000"), C("011011001"), C("011011010"),
    C("011011011"), C("010011000"), C("010011001"), C("010011010"), C("011000"),    C("010011011")};

constexpr std::array<Code, 27> kBlackMakeUp = {
    C("0000001111"),    C("000011001000"),  C("000011001001"),  C("000001011011"),  C("000000110011"),
    C("000000110100"),  C("000000110101"),  C("0000001101100"), C("0000001101101"), C("0000001001010"),
    C("0000001001011"), C("0000001001100"), C("0000001001101"), C("0000001110010"), C("0000001110011"),
    C("0000001110100"), C("0000001110101"), C("0000001110110"), C("0000001110111"), C("0000001010010"),
    C("0000001010011"), C("0000001010100"), C("0000001010101"), C("0000001011010"), C("0000001011011"),
    C("0000001100100"), C("0000001100101")};

// The extended make-up codes of 1792 to 2560 pixels, shared by both colours.
constexpr std::array<Code, 13> kExtendedMakeUp = {
    C("00000001000"),  C("00000001100"),  C("00000001101"),  C("000000010010"), C("000000010011"),
    C("000000010100"), C("000000010101"), C("000000010110"), C("000000010111"), C("000000011100"),
    C("000000011101"), C("000000011110"), C("000000011111")};

constexpr int32_t kLongestMakeUp = 2560;

// Make-up code per run / 64 (1 to 40) of one colour.
constexpr std::array<Code, 41> MakeUpTable(const std::array<Code, 27>& own) {
    std::array<Code, 41> table{};
    for (int i = 0; i < 27; ++i) table[i + 1] = own[i];
    for (int i = 0; i < 13; ++i) table[i + 28] = kExtendedMakeUp[i];
    return table;
}
constexpr std::array<Code, 41> kWhiteMakeUpByRun = MakeUpTable(kWhiteMakeUp);
constexpr std::array<Code, 41> kBlackMakeUpByRun = MakeUpTable(kBlackMakeUp);

uint64_t LoadBigEndian64(const BYTE* at) {
    uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return __builtin_bswap64(word);
}

// The bits of the coded stream, written a 32-bit word at a time, most significant bit first.
// A local object, so that the buffer stays in registers while a row is coded.
struct BitWriter {
    uint64_t buffer = 0;
    int count = 0;
    BYTE* next = nullptr;

    void Put(uint32_t bits, int length) {
        buffer = (buffer << length) | bits;
        count += length;
        if (count >= 32) {
            count -= 32;
            const uint32_t word = __builtin_bswap32(uint32_t(buffer >> count));
            std::memcpy(next, &word, sizeof word);
            next += 4;
        }
    }
    void Put(Code code) { Put(code.bits, code.length); }
};

// The row's changing elements: -1, the positions where the colour differs from the pixel
// before (white before the first), then three entries `width`. Eight bytes at a time, the
// changes found as the word against itself moved by one pixel.
void FindChanges(const BYTE* row, uint32_t width, int32_t* list) {
    size_t count = 0;
    list[count++] = -1;
    const size_t bytes = (size_t(width) + 7) / 8;
    uint64_t previous = 1;  // the colour of the last pixel read, 1 white
    size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        const uint64_t word = LoadBigEndian64(row + i);
        uint64_t changes = word ^ ((word >> 1) | (previous << 63));
        previous = word & 1;
        while (changes) {
            const int position = std::countl_zero(changes);
            list[count++] = int32_t(i * 8) + position;
            changes ^= uint64_t{1} << (63 - position);
        }
    }
    for (; i < bytes; ++i) {
        const uint32_t value = row[i];
        uint32_t changes = (value ^ ((value >> 1) | uint32_t(previous << 7))) & 0xFF;
        previous = value & 1;
        while (changes) {
            const int position = std::countl_zero(changes) - 24;
            list[count++] = int32_t(i * 8) + position;
            changes ^= 0x80u >> position;
        }
    }
    // Changes in the padding bits of the last byte are no changes of the row.
    while (count > 1 && list[count - 1] >= int32_t(width)) --count;
    list[count] = list[count + 1] = list[count + 2] = int32_t(width);
}

}  // namespace

CG4::~CG4() = default;

namespace {

void PutRun(BitWriter& out, int32_t run, bool black) {
    const auto& terminating = black ? kBlackTerminating : kWhiteTerminating;
    const auto& makeUp = black ? kBlackMakeUpByRun : kWhiteMakeUpByRun;
    for (; run >= kLongestMakeUp; run -= kLongestMakeUp) out.Put(makeUp[40]);
    if (run >= 64) {
        const Code longer = makeUp[run >> 6];
        const Code rest = terminating[run & 63];
        out.Put((uint32_t(longer.bits) << rest.length) | rest.bits, longer.length + rest.length);
    } else {
        out.Put(terminating[run]);
    }
}

// Changing elements at odd indexes of a list turn the line black, those at even indexes
// turn it white again (index 0 is the -1 in front). b1 is the first element of the
// reference line right of a0 whose colour is the opposite of a0's: an odd index while a0 is
// white. The search index only moves forward, except that after a vertical mode, which
// changes a0's colour, the element just before it may become b1.
void CodeRow(BitWriter& out, const int32_t* coding, const int32_t* reference, int32_t width) {
    int32_t a0 = -1;
    bool black = false;  // colour of a0
    size_t a1Index = 1;
    size_t b1Index = 1;
    while (a0 < width) {
        while (reference[b1Index] <= a0) ++b1Index;
        if ((b1Index & 1) == size_t(black)) ++b1Index;
        const int32_t b1 = reference[b1Index], b2 = reference[b1Index + 1];
        const int32_t a1 = coding[a1Index];
        if (b2 < a1) {
            out.Put(kPass);
            a0 = b2;
            b1Index += 2;
        } else if (const int32_t offset = a1 - b1; offset >= -3 && offset <= 3) {
            out.Put(kVertical[offset + 3]);
            a0 = a1;
            black = !black;
            ++a1Index;
            --b1Index;
        } else {
            const int32_t a2 = coding[a1Index + 1];
            out.Put(kHorizontal);
            PutRun(out, a1 - (a0 < 0 ? 0 : a0), black);
            PutRun(out, a2 - a1, !black);
            a0 = a2;
            a1Index += 2;
        }
    }
}

}  // namespace

bool CG4::Reserve(const BYTE* next, size_t bytes) {
    if (size_t(end_ - next) >= bytes) return true;
    if (!grow_) return false;
    const size_t used = size_t(next - out_);
    const size_t capacity = (*grow_)(used);
    if (capacity > size_t(end_ - out_)) end_ = out_ + capacity;
    return size_t(end_ - next) >= bytes;
}

int CG4::Encode(const BYTE* dib, BYTE* out, size_t capacity, const GrowOutput* grow) {
    if (!dib || !out) return kNoImage;
    const BitmapInfoHeader header = ReadDibHeader(dib);
    if (header.width <= 0 || header.height <= 0) return kNoImage;
    const uint32_t width = uint32_t(header.width), height = uint32_t(header.height);
    const size_t stride = header.imageSize / height;
    if (stride < (width + 7) / 8) return kNoImage;
    const BYTE* pixels = dib + kDibHeaderSize + 8;

    out_ = out;
    end_ = out + capacity;
    grow_ = grow;
    BitWriter writer;
    writer.next = out;
    const size_t listSize = width + 25;
    coding_.assign(listSize, 0);
    reference_.assign(listSize, 0);
    reference_[0] = -1;
    reference_[1] = reference_[2] = reference_[3] = int32_t(width);

    const size_t rowBytes = MaxRowBytes(width);
    for (uint32_t y = height; y-- > 0;) {
        if (!Reserve(writer.next, rowBytes)) return kNoMemory;
        FindChanges(pixels + size_t(y) * stride, width, coding_.data());
        CodeRow(writer, coding_.data(), reference_.data(), int32_t(width));
        coding_.swap(reference_);
    }
    if (!Reserve(writer.next, 16)) return kNoMemory;
    writer.Put((uint32_t(kEol.bits) << kEol.length) | kEol.bits, 2 * kEol.length);
    // The bits still buffered, the last byte padded with zero bits.
    for (; writer.count > 0; writer.count -= 8) {
        const int shift = writer.count - 8;
        *writer.next++ = BYTE(shift >= 0 ? writer.buffer >> shift : writer.buffer << -shift);
    }
    return int(writer.next - out_);
}
