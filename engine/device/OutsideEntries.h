// The C signatures of the outside libraries' entry points that the compression thread calls:
// print-quality analysis, micro-perforation reading and the money-order filter. Images are
// packed DIBs, their sizes count the header and the palette; texts are zero-terminated.
#pragma once

#include <cstdint>

extern "C" {

// Print-quality analysis.
using PqaIsEnabledFn = int (*)();
using PqaSetLoadRegistryFn = void (*)(int load);
using PqaSetRegistryEngineFn = void (*)(const char* key, int length);
using PqaSetImageFn = int (*)(const unsigned char* dib, uint32_t size, int colourSource);
using PqaMakeAnalysisFn = int (*)();
using PqaGetAlarmStatusFn = int (*)();
using PqaGetLevelFn = float (*)();  // darkness and nozzles

// Micro-perforation reading: the image of a side, then the texts it read.
using UpOcrSetImageFn = int (*)(uint32_t documentId, const unsigned char* dib, uint32_t size, int colourSource,
                                const char* serialNumber, const char* codeline, uint32_t codelineSize);
using UpOcrGetStringFn = int (*)(char* text, uint32_t size, const char* serialNumber);

// The money-order filter, which changes the image in place.
using MoeFilterFn = int (*)(unsigned char* dib, uint32_t size, int reserved1, int reserved2, int docClass,
                            const char* codeline, uint32_t codelineSize, int inPlace);
}

// The length of the strings the micro-perforation reader fills.
inline constexpr uint32_t kUpOcrStringSize = 50;
