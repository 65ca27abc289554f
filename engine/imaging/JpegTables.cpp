// The encoder's constant tables, all formed at compile time from the standard's base tables
// (quantisation tables K.1 and K.2, Huffman tables K.3 to K.6) so that each has one source.
#include "imaging/JpegTables.h"

#include <cstring>

namespace imaging::jpeg {
namespace {

// Tables K.1 and K.2 in natural (row-major) order.
constexpr uint8_t kLuminanceBase[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                        14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                        18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                        49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
// At quality 50 the scale works out to 100, so both base tables come out of MakeQuantTables
// unchanged; lower qualities enlarge the steps and higher ones shrink them.
constexpr uint8_t kChrominanceBase[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                          24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                          99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                          99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

using QuantTables = std::array<QuantTable, kMaxQuality>;

// The quality rule of the Independent JPEG Group's library, limited to 1..255.
constexpr QuantTables MakeQuantTables(const uint8_t (&base)[64]) {
    // Slot `quality - 1` holds the tables of one quality, the same index QuantTableFor uses, so
    // the two must change together.
    QuantTables tables{};
    for (int quality = kMinQuality; quality <= kMaxQuality; ++quality) {
        // Percentage by which the base steps are scaled: 5000 at quality 1, 100 at 50, 50 at 75
        // and 2 at 99.
        const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
        QuantTable& table = tables[quality - 1];
        for (int i = 0; i < 64; ++i) {
            // The base table is row-major but `values` is in zigzag order, as a DQT segment stores
            // it, so the header writers can copy it without reordering. Adding 50 before dividing
            // by 100 rounds to nearest: base 16 at quality 75 gives (16 * 50 + 50) / 100 = 8.
            int q = (base[kZigZag[i].row * 8 + kZigZag[i].column] * scale + 50) / 100;
            // Both limits are reached: base 16 becomes 800 at quality 1 and is cut to 255, the
            // largest step an 8-bit table can carry, and becomes 0 at quality 99 and is raised to
            // 1, which also keeps the division below from dividing by zero.
            q = q < 1 ? 1 : (q > 255 ? 255 : q);
            table.values[i] = static_cast<uint8_t>(q);
            // Step as a 15-bit fixed-point reciprocal, rounded down: 8 gives 4096 and 3 gives
            // 10922. A step of 1 gives 32768, which needs an unsigned 16-bit value.
            table.reciprocals[i] = 32768 / q;
        }
    }
    return tables;
}

constexpr QuantTables kLuminanceQuant = MakeQuantTables(kLuminanceBase);
constexpr QuantTables kChrominanceQuant = MakeQuantTables(kChrominanceBase);

// A Huffman table as the DHT segment carries it: code counts per length 1..16, then symbols.
template <size_t N>
struct HuffmanTableData {
    // `counts[i]` is the number of codes of length i + 1. The counts must add up to N, because
    // AssignCodes takes one symbol for each counted code.
    uint8_t counts[16];
    // Ordered by increasing code length; the order alone decides which code a symbol gets.
    uint8_t symbols[N];
};

// The symbols of a DC table are the bit sizes of the difference from the previous DC value, 0 to
// 11.
constexpr HuffmanTableData<12> kDcLuminance = {  // Table K.3
    {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
constexpr HuffmanTableData<12> kDcChrominance = {  // Table K.4
    {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
// An AC symbol holds the run of zeros before a coefficient in its high four bits and the
// coefficient's bit size in its low four. 16 runs by 10 sizes plus 0x00 (end of block) and 0xF0
// (sixteen zeros) make 162.
constexpr HuffmanTableData<162> kAcLuminance = {  // Table K.5
    {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d},
    {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
     0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
     0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
     0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
     0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
     0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
     0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
     0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
     0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}};
constexpr HuffmanTableData<162> kAcChrominance = {  // Table K.6
    {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77},
    {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
     0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1,
     0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36,
     0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
     0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
     0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
     0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
     0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
     0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}};

// Canonical code assignment (Annex C of the standard): codes of one length are consecutive,
// and each longer length continues from the doubled next code.
template <size_t N, size_t M>
constexpr void AssignCodes(const HuffmanTableData<N>& table, std::array<HuffmanCode, M>& codes) {
    // `code` is the next free code of the current length, and `k` walks the symbols across all
    // lengths without restarting.
    int code = 0, k = 0;
    for (int length = 1; length <= 16; ++length) {
        // For kDcLuminance, symbol 0 gets 00, symbols 1 to 5 get 010 to 110, and symbol 6 gets
        // 1110. The result is indexed by symbol, so the coder looks a code up directly.
        for (int i = 0; i < table.counts[length - 1]; ++i, ++code, ++k)
            codes[table.symbols[k]] = {static_cast<uint8_t>(length), static_cast<uint16_t>(code)};
        // Shifting even after a length without codes keeps the prefix property: no shorter code
        // begins a longer one.
        code <<= 1;
    }
}

constexpr HuffmanCodes MakeCodes(const HuffmanTableData<12>& dc, const HuffmanTableData<162>& ac) {
    HuffmanCodes codes{};
    AssignCodes(dc, codes.dc);
    AssignCodes(ac, codes.ac);
    return codes;
}

constexpr HuffmanCodes kLuminanceCodes = MakeCodes(kDcLuminance, kAcLuminance);
constexpr HuffmanCodes kChrominanceCodes = MakeCodes(kDcChrominance, kAcChrominance);

// These check the codes of end of block and of a run of sixteen zeros at compile time, so a slip
// in the counts or in the early symbols stops the build.
static_assert(kLuminanceCodes.ac[0x00].length == 4 && kLuminanceCodes.ac[0x00].code == 0b1010);
static_assert(kChrominanceCodes.ac[0x00].length == 2 && kChrominanceCodes.ac[0x00].code == 0);
static_assert(kLuminanceCodes.ac[0xF0].length == 11 && kLuminanceCodes.ac[0xF0].code == 0x7F9);
static_assert(kChrominanceCodes.ac[0xF0].length == 10 && kChrominanceCodes.ac[0xF0].code == 0x3FA);

// Builds a header template byte by byte; the per-call fields stay zero.
template <size_t Size>
struct HeaderBuilder {
    std::array<uint8_t, Size> bytes{};
    size_t at = 0;
    // Takes ints so that lengths and characters can be mixed in one list; each is cut to its low
    // byte.
    constexpr void Put(std::initializer_list<int> values) {
        for (int v : values) bytes[at++] = static_cast<uint8_t>(v);
    }
    // Leaves zeros where the header writers later put the values of a call.
    constexpr void Skip(size_t n) { at += n; }
    template <size_t N>
    constexpr void PutHuffman(int classAndId, const HuffmanTableData<N>& table) {
        // A segment length counts its own two bytes but not the marker: 31 for a DC table of 12
        // symbols, 181 for an AC table of 162.
        const int length = 2 + 1 + 16 + int(N);
        Put({0xFF, 0xC4, length >> 8, length & 0xFF, classAndId});
        for (uint8_t c : table.counts) bytes[at++] = c;
        for (uint8_t s : table.symbols) bytes[at++] = s;
    }
    // The 14 bytes before the densities put them at kDensityOffset. The last 1 of the list sets
    // dots per inch as their unit, and the two closing zeros mean no thumbnail.
    constexpr void PutStartAndApp0() {
        Put({0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 2, 1});
        Skip(4);  // densities
        Put({0, 0});
    }
};

// Offsets of the fields filled per call.
constexpr size_t kDensityOffset = 0x0E;
// 20 bytes of start marker and APP0 plus 5 bytes of DQT marker, length and table id give 25.
// Offsets here must follow any change to the templates.
constexpr size_t kLuminanceQuantOffset = 0x19;
constexpr size_t kGreyFrameSizeOffset = 0x5E;
// Equal to the grey frame size offset because in both templates a five-byte segment start follows
// the luminance values at 0x59; the two fields are never in the same header.
constexpr size_t kChrominanceQuantOffset = 0x5E;
constexpr size_t kColourFrameSizeOffset = 0xA3;

constexpr std::array<uint8_t, kGreyHeaderSize> MakeGreyTemplate() {
    HeaderBuilder<kGreyHeaderSize> h;
    h.PutStartAndApp0();
    h.Put({0xFF, 0xDB, 0, 67, 0x00});
    h.Skip(64);
    h.Put({0xFF, 0xC0, 0, 11, 8});
    h.Skip(4);  // height, width
    // One component, with id 1, sampling 1 x 1 and quantisation table 0.
    h.Put({1, 1, 0x11, 0});
    h.PutHuffman(0x00, kDcLuminance);
    h.PutHuffman(0x10, kAcLuminance);
    h.Put({0xFF, 0xDA, 0, 8, 1, 1, 0x00, 0, 63, 0});
    // In constant evaluation a throw is a compile error, so a template that does not match its
    // declared size never builds.
    if (h.at != kGreyHeaderSize) throw "grey header length";
    return h.bytes;
}

constexpr std::array<uint8_t, kColourHeaderSize> MakeColourTemplate() {
    HeaderBuilder<kColourHeaderSize> h;
    h.PutStartAndApp0();
    h.Put({0xFF, 0xDB, 0, 67, 0x00});
    h.Skip(64);
    h.Put({0xFF, 0xDB, 0, 67, 0x01});
    h.Skip(64);
    h.Put({0xFF, 0xC0, 0, 17, 8});
    h.Skip(4);
    // Component 1 is sampled 2 x 2 with quantisation table 0, components 2 and 3 are sampled 1 x 1
    // with table 1. This fixes the MCU as four luminance blocks, then Cb, then Cr, the order in
    // which EncodeColourJpeg codes them.
    h.Put({3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1});
    h.PutHuffman(0x00, kDcLuminance);
    h.PutHuffman(0x10, kAcLuminance);
    h.PutHuffman(0x01, kDcChrominance);
    h.PutHuffman(0x11, kAcChrominance);
    // Component 1 uses Huffman tables 0, components 2 and 3 tables 1, matching the ids given to
    // PutHuffman above.
    h.Put({0xFF, 0xDA, 0, 12, 3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0});
    if (h.at != kColourHeaderSize) throw "colour header length";
    return h.bytes;
}

constexpr std::array<uint8_t, kGreyHeaderSize> kGreyTemplate = MakeGreyTemplate();
constexpr std::array<uint8_t, kColourHeaderSize> kColourTemplate = MakeColourTemplate();

// Stores the low 16 bits, high byte first as JPEG requires; kMaxDimension is the largest side that
// fits.
void PutWord(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
}

void FillCommonFields(uint8_t* out, size_t frameSizeOffset, uint32_t width, uint32_t height, uint32_t dpi,
                      int quality) {
    PutWord(out + kDensityOffset, dpi);
    PutWord(out + kDensityOffset + 2, dpi);
    std::memcpy(out + kLuminanceQuantOffset, QuantTableFor(Component::Luminance, quality).values.data(), 64);
    // A frame header holds the height before the width.
    PutWord(out + frameSizeOffset, height);
    PutWord(out + frameSizeOffset + 2, width);
}

}  // namespace

// `quality` must already be within kMinQuality to kMaxQuality, as it is used as an index
// unchecked; the Encode functions reject others first. The reference stays valid for the whole
// run.
const QuantTable& QuantTableFor(Component component, int quality) {
    return component == Component::Luminance ? kLuminanceQuant[quality - 1] : kChrominanceQuant[quality - 1];
}

const HuffmanCodes& HuffmanCodesFor(Component component) {
    return component == Component::Luminance ? kLuminanceCodes : kChrominanceCodes;
}

// `out` needs room for kGreyHeaderSize bytes. The template goes first, since copying it later
// would put zeros over the fields.
void WriteGreyHeader(uint8_t* out, uint32_t width, uint32_t height, uint32_t dpi, int quality) {
    std::memcpy(out, kGreyTemplate.data(), kGreyHeaderSize);
    FillCommonFields(out, kGreyFrameSizeOffset, width, height, dpi, quality);
}

void WriteColourHeader(uint8_t* out, uint32_t width, uint32_t height, uint32_t dpi, int quality) {
    std::memcpy(out, kColourTemplate.data(), kColourHeaderSize);
    FillCommonFields(out, kColourFrameSizeOffset, width, height, dpi, quality);
    std::memcpy(out + kChrominanceQuantOffset, QuantTableFor(Component::Chrominance, quality).values.data(), 64);
}

}  // namespace imaging::jpeg
