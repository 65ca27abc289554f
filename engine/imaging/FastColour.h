// The scanner's fast-colour scan: one colour per pixel column in the cycle green, red, green,
// blue, starting at a phase 0..3. Reconstruction of full colour rows and the row sources
// that code such a scan straight into JPEG.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/JpegImage.h"

namespace imaging::fastcolour {

// Colour carried by column x: 0 green, 1 red, 2 green, 3 blue.
inline int CycleOf(int phase, uint32_t x) { return int((uint32_t(phase) + x) & 3); }
inline bool IsGreen(int phase, uint32_t x) { return (CycleOf(phase, x) & 1) == 0; }

// Estimates blue, green and red of every pixel of a row (3 bytes per pixel) from the samples
// of that row: the own sample for its colour, means of the nearest samples of the others; in
// the first and last three columns only samples inside the row are used.
void EstimateRow(const uint8_t* samples, uint32_t width, int phase, uint8_t* bgr);

// Luminance of a row as the grey conversion forms it: green columns give their sample, red
// and blue columns the table luminance of their estimates, or their green estimate in the
// first and last three columns.
void GreyRow(const uint8_t* samples, const uint8_t* bgr, uint32_t width, int phase, uint8_t* grey);

// The fast-colour scan of an 8-bit DIB (rows bottom-up) as grey JPEG block rows, with the grey
// values of the grey conversion formed as the rows are needed.
class CFastColourGreyRows final : public jpeg::IGreyBlockRows {
public:
    CFastColourGreyRows(const jpeg::RowLayout& layout, int phase);
    void Fill(uint32_t blockRow, uint8_t* plane, size_t stride) override;

private:
    jpeg::RowLayout layout_;
    int phase_;
    std::vector<uint8_t> bgr_;
};

// The fast-colour scan as colour JPEG MCU rows: luminance is the green sample in green
// columns, the green estimate in columns 0 to 2, else the table luminance of the estimates;
// chrominance per 2 x 2 group from the estimates, the group of columns 0 and 1 from its
// top-left pixel alone.
class CFastColourMcuRows final : public jpeg::IColourMcuRows {
public:
    CFastColourMcuRows(const jpeg::RowLayout& layout, int phase);
    void Fill(uint32_t mcuRow, uint8_t* luma, uint8_t* cb, uint8_t* cr, size_t lumaStride) override;

private:
    jpeg::RowLayout layout_;
    int phase_;
    std::vector<uint8_t> bgr_;  // 16 rows of estimates, padded
};

}  // namespace imaging::fastcolour
