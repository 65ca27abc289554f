// Combination of a magnetic and an optical reading of one code line: the two are aligned
// character by character, and runs of magnetic rejects are filled from the optical reading
// where the characters around the run agree in both.
#pragma once

#include <cstddef>

inline constexpr size_t kVstMaxAlignedLength = 80;
inline constexpr size_t kVstCombinedSize = 200;

// Rewrites both lines (NUL-terminated, buffers of at least kVstMaxAlignedLength + 1 bytes) in
// place into aligned forms of equal length, with a space at every gap. Lines longer than
// kVstMaxAlignedLength, a missing line, or an alignment that would be longer, leave both
// lines as they are. Always 0.
int VstAlignCodelines(char* first, char* second, char rejectSymbol = '?');

// Merges the magnetic line (spaces removed) and the optical line into `combined`
// (kVstCombinedSize bytes): a run of at most `largestRun` rejects is replaced by the optical
// characters at the same places when the two characters before and after it (the four before
// it, for a run at the end of the line) agree in both readings. The result takes the spacing
// of `reference`, the magnetic line as delivered. The three input lines are rewritten in
// place into their aligned forms.
void VstCombineCodelines(char* magnetic, char* optical, char rejectSymbol, char* combined, int largestRun,
                         char* reference);
