// The images a document names, checked against their descriptors before anything reads them.
#pragma once

#include <cstdint>

#include "corvanocr/KetraRecords.h"

// One image as the engines are handed it: a file name or a buffer of `size` bytes.
struct ImageSource {
    const char* image = nullptr;
    uint32_t kind = 0;
    uint32_t size = 0;  // of a memory image; 0 for a file
};

// The descriptor's image when it can be read as described: a file name of up to 4095
// characters, or a memory image of at least 8 bytes whose first bytes are of the descriptor's
// format (a BMP's own file size within the buffer). False otherwise.
bool UsableImage(const ImageDescriptor& descriptor, ImageSource* source);
// The document's rear descriptor, or null when it has none.
const ImageDescriptor* RearImage(const RecognitionDocument& document);
