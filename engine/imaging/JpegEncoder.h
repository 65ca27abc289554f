// Baseline JPEG block coder: integer DCT, quantisation, Huffman coding and the stuffed bit
// writer, over an output buffer of a given size that it never writes past.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "imaging/Dib.h"
#include "imaging/JpegBlockTransform.h"
#include "imaging/JpegTables.h"
#include "imaging/VectorClones.h"

namespace imaging::jpeg {

// Stores one finished 32-bit word of entropy-coded data at `out`, most significant byte
// first, with a 00 byte inserted after every FF; returns the number of inserted bits. Writes
// within out[0..7]: a 00 may follow the stored bytes.
uint32_t JpegStuffWord(uint32_t word, uint8_t* out);

enum class StreamKind { Grey, Colour };

// The Huffman codes of a component with room for the value bits behind them (JpegEncoder.cpp).
struct HuffmanFields;

// Codes the blocks of one stream in the order the caller gives them, then finishes it. The
// entropy-coded data goes behind the space of the header, which Finish writes in front.
class CJpegEncoder {
public:
    // `quality` 1..99; `out` holds `capacity` bytes, or more once `grow` (when given) makes room.
    CJpegEncoder(StreamKind kind, int quality, uint8_t* out, size_t capacity, const GrowOutput* grow = nullptr);

    // Called before each block row (grey) or row of MCUs (colour): moves the coded data to the
    // output and lets the output grow.
    void BeforeRow() {
        Drain();
        Grow();
    }

    // Codes one 8 x 8 block of samples (`stride` bytes from row to row, top row first).
    void CodeLuminanceBlock(const uint8_t* samples, ptrdiff_t stride);
    // Codes two blocks, `left` and then `right`; both blocks of one colour MCU row half, or
    // two neighbours of a grey block row.
    void CodeLuminancePair(const uint8_t* left, const uint8_t* right, ptrdiff_t stride);
    // Codes the Cb block and then the Cr block of an MCU.
    void CodeChrominancePair(const uint8_t* cb, const uint8_t* cr, ptrdiff_t stride);

    // False once the data moved to the output has outgrown the buffer; coding further blocks
    // is then wasted.
    bool Fits() const { return fits_; }

    // Pads and flushes the data, appends the end marker and writes the header; returns the
    // stream length, or 0 when the stream does not fit the buffer.
    size_t Finish(uint32_t width, uint32_t height, uint32_t dpi);

private:
    struct ComponentState {
        const uint16_t* reciprocals;  // in the coder's transposed block order
        const HuffmanFields* codes;
        int previousDc = 0;
    };

    // Inlined into its callers: CodePair, built for the bit instructions of AVX2 processors
    // too, and the single block.
    // Codes block `half` of `pair`.
    __attribute__((always_inline)) inline void CodeBlock(const QuantisedPair& pair, int half,
                                                         ComponentState& component);
    // Transforms two blocks of the first component's table and codes them.
    SORVEL_BIT_CLONES void CodePair(const uint8_t* first, const uint8_t* second, ptrdiff_t stride,
                                    ComponentState& firstComponent, ComponentState& secondComponent);
    // Moves the staged bytes to the output, with a 00 after every FF.
    void Drain();
    // Drains the staged bytes when a pair of blocks might not fit behind them.
    void MakeRoomForPair() {
        if (size_t(staged_ - staging_.data()) > kStagingSize - 2 * kMaxBlockBytes - 8) Drain();
    }
    void Grow();
    void EmitByte(uint8_t value);

    // A block codes to at most 208 bytes (DC 22 bits, 63 AC fields of 26 bits, end of block).
    static constexpr size_t kMaxBlockBytes = 256;
    static constexpr size_t kStagingSize = 4096;

    StreamKind kind_;
    int quality_;
    uint8_t* out_;
    const GrowOutput* grow_;
    uint8_t* next_;
    uint8_t* end_;
    // Bits not yet a whole byte (fewer than 8 between blocks), in the low end of buffer_.
    uint64_t buffer_ = 0;
    uint32_t bufferedBits_ = 0;
    bool fits_;
    // The coded bytes before stuffing: blocks are coded into them without a test per byte,
    // and Drain stuffs them into the output, eight bytes at a time.
    uint8_t* staged_;
    alignas(16) std::array<uint8_t, kStagingSize> staging_;
    alignas(16) std::array<uint16_t, 64> luminanceReciprocals_;
    alignas(16) std::array<uint16_t, 64> chrominanceReciprocals_;
    ComponentState luminance_;
    ComponentState cb_;
    ComponentState cr_;
};

}  // namespace imaging::jpeg
