// Little-endian TIFF files in memory: a compressed page (a G4 stream, or a baseline JPEG
// stream) wrapped as the first page of a new container or appended to one. Each page is its
// directory followed by its data; every directory starts on a word boundary.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

namespace imaging::tiff {
// Results besides the bytes in use.
inline constexpr int kNoContainer = -1;  // the first page's memory could not be obtained
inline constexpr int kNotEnlarged = -2;  // a further page's memory could not be obtained
inline constexpr int kUnusable = -4;     // the page or the container cannot be read
}  // namespace imaging::tiff

// Both writers take the container's address and capacity (in and out; a null address or a
// buffer that does not start with a TIFF header is taken as empty storage), the page's width
// and height, its data and length, and the dpi. They return the bytes of the container in use
// after the call. kNoContainer leaves a null address and capacity 0; kNotEnlarged and
// kUnusable (a negative length, missing data, a directory chain that leaves the buffer, a
// JPEG page whose header cannot be read) leave everything as it was. The container is
// virtual memory that the caller releases with the allocator.
int AddG4PageToTiff(BYTE** tiff, DWORD* capacity, int32_t width, int32_t height, const BYTE* page, int32_t length,
                    int32_t dpi);
// A JPEG page is declared with the stream's own header as its interchange format and the
// coded data behind it as its strip; grey streams as one 8-bit sample, black is zero, colour
// streams as three 8-bit YCbCr samples with the stream's subsampling.
int AddJpegPageToTiff(BYTE** tiff, DWORD* capacity, int32_t width, int32_t height, const BYTE* page, int32_t length,
                      int32_t dpi);
