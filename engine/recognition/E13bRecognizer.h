// Magnetic E-13B recognition: from the sampled signal of a document's code line to its
// characters, through conditioning, framing, classification and assembly.
//
// The working tables and the last result details are the module's: recognitions from several
// devices run one at a time, and a read of the details never overlaps a recognition.
#pragma once

#include <cstdint>

// Longest line written (the line buffer must hold one more byte for the NUL), and the number
// of frames whose details are kept.
inline constexpr uint32_t kVstMaxCodelineLength = 199;
inline constexpr uint32_t kVstMaxDetailFrames = 200;

// Recognises the E-13B line of `samples` (filtered in place) into `line`, in the order the
// characters passed the head; NUL-terminated, at most kVstMaxCodelineLength characters.
//  reportMode  2 or 3 record result details; 4 also writes evaluation files
//  debugFile   where the device's MICR debug file would go: the evaluation and frame-dump
//              files are written into its folder; without it none are written
//  spacesMode  0 no spaces, 1 at most one space per gap, other: one per empty position
//  family, headVersion, matrixVersion  the training-set selection of the device
//  retryRejects nonzero: a frame read as a reject is classified again stretched and shrunk
//              by 7 %, and takes the character both agree on (or the one of them not a reject)
// 0 (also when no character was found), −1 missing samples or line, no training set, more
// frames than `maxFrames` or a frame file that cannot be opened, −2 no memory for
// smoothing, −3 fewer than 9 samples, −8 more than 9999 peaks, −9 no memory for framing,
// −10 no samples, −14 the frame summary file cannot be opened.
int VstReadCodeline(double* samples, uint32_t count, char* line, uint32_t maxFrames, char rejectSymbol, int reportMode,
                    const char* debugFile, int reserved2, int spacesMode, int highPass, int reserved3, int frameDump,
                    int reserved4, int reserved5, int frameDumpSelect, int smoothing, int reserved6, uint32_t family,
                    uint32_t headVersion, uint32_t matrixVersion, uint32_t logId, uint32_t* endPosition,
                    int leadingSpaces, int retryRejects);

// The same arguments; the recogniser is switched off: −13.
int VstReadCodelineDisabled(double* samples, uint32_t count, char* line, uint32_t maxFrames, char rejectSymbol,
                            int reportMode, const char* debugFile, int reserved2, int spacesMode, int highPass,
                            int reserved3, int frameDump, int reserved4, int reserved5, int frameDumpSelect,
                            int smoothing, int reserved6, uint32_t family, uint32_t headVersion, uint32_t matrixVersion,
                            uint32_t logId, uint32_t* endPosition, int leadingSpaces, int retryRejects);

// The per-frame results of the last recognition that recorded details: Gaussian and
// nearest-neighbour characters and scores. Each array must hold kVstMaxDetailFrames entries;
// `count` receives the number of frames copied. 0, −1 for a missing pointer, −11 when the
// last recognition recorded none.
int VstGetLastResultDetails(char* gaussianCharacters, int32_t* gaussianScores, char* nearestCharacters,
                            int32_t* nearestScores, int32_t* count);

// Mean |sample| over the samples above 200 in magnitude, truncated; also written to `level`.
// 0 (level untouched) when an argument is missing.
int VstGetMeanPeakLevel(const double* samples, uint32_t count, int32_t* level);
