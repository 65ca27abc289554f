// Magnetic CMC-7 decoding. Every CMC-7 character is seven vertical bars; read magnetically each
// bar gives a rising edge (positive peak) and a falling edge (negative peak), and which two
// of the six gaps between the bars are long gives the character. No training set is needed.
//
// The decoder is a pull parser over the module's sample buffer: VstCmc7Setup prepares it,
// VstCmc7NextChar returns one character, space or reject symbol per call and 0 at the end of
// the line. Its state is module-wide, so VstReadCmc7Codeline runs one decoding at a time
// under the named mutex "CorvanCMC7", which every device of every engine process shares.
#pragma once

#include <cstdint>

// Decodes the CMC-7 line of `samples` into `line` (`lineSize` bytes, NUL included), in the
// order the characters passed the head. The samples are left as they are.
//  spacesMode  0 no spaces, 1 at most one per gap, other: one per empty position (110 samples)
//  highPass    runs VstHighPassFilter on the decoder's copy first
//  endPosition when given, receives the sample where the last character ends
// 0, −1 for missing samples or line (or no room), −3 with the high-pass filter and fewer
// than 9 samples, −2 without memory.
int VstReadCmc7Codeline(const double* samples, uint32_t count, char* line, uint32_t lineSize, char rejectSymbol,
                        int reserved1, const char* debugFile, int reserved2, int spacesMode, int highPass,
                        uint32_t* endPosition, int leadingSpaces);

// Resets the decoder for the samples in the module's buffer (the caller holds "CorvanCMC7").
void VstCmc7Setup(int spacesMode, char rejectSymbol, int leadingSpaces);

// The next character, a space, the reject symbol, or 0 at the end of the line (the caller
// holds "CorvanCMC7").
char VstCmc7NextChar();

// The character whose six bar gaps (in samples, in reading order) these are: gaps of at least
// the second-largest length and under 26 samples are long, and the two long ones must match
// the code table; else the reject symbol.
char VstCmc7CharacterFromGaps(const int* gaps, char rejectSymbol);
