// Simulated documents for the image-quality tests: a deck row's cheque, its sides cut out of
// the track as grey images and encoded by the engine's own writers as the scanner's host
// receives them (JPEG, G4 in TIFF, BMP).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "documents/DocumentDescription.h"
#include "documents/FrontImage.h"

namespace iqa_test {

enum class Encoding { Jpeg, G4Tiff, Bmp };

// The document of one deck row ("cheque ...", seeds from `seed`); fails the test on a bad row.
documents::DocumentDescription DeckDocument(const std::string& row, uint32_t seed);

// One side as the engine codes it: JPEG (of quality 75 unless given), or binarised (level 5, speed 4, without
// the speck filter) and coded G4 in a TIFF file, or an 8-bit grey BMP file.
std::vector<uint8_t> Encode(const documents::GreyImage& side, Encoding encoding, uint8_t jpegQuality = 75);

struct EncodedDocument {
    documents::GreyImage front, rear;
    std::vector<uint8_t> frontBytes, rearBytes;
};
EncodedDocument ScanAndEncode(const documents::DocumentDescription& document, Encoding encoding, uint32_t dpi = 200,
                              uint8_t jpegQuality = 75);

}  // namespace iqa_test
