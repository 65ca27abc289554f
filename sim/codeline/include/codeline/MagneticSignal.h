// The magnetic read-head signal of a code line, made from the glyph geometry.
//
// The head sees the magnetic ink under its gap across the whole character height, so what it
// reads at a point of the line is the inked share of the character height there (the ink
// profile). Its voltage follows the change of that profile as the document moves past: the
// derivative of the profile, blurred by the head's aperture (a Gaussian of the head's
// response width) and scaled by the document's speed. Ink entering the gap gives a positive
// pulse, ink leaving it a negative one. On top come slow speed variation, a spread of ink
// strength between characters, print-position jitter, white noise and a slow drift of the
// baseline, each a parameter. Values are in the units the engine's recognisers receive
// (after the device has removed the offset and applied its scale), sampled at fixed time
// steps over the whole document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "codeline/CodelineGlyphs.h"

namespace codeline {

// How the head crosses the line. Scanners read the code line from its right end, so the
// characters arrive last first and each one mirrored; the engine turns the result round.
enum class ReadDirection { RightToLeft, LeftToRight };

// What a scanner family's magnetic head and sampling are like.
struct ReadHead {
    double samplesPerInch;  // at nominal document speed
    double responseInches;  // standard deviation of the head's aperture
    double amplitude;       // pulse height of a full-height ink edge at nominal speed
};

// The read head of a scanner family: 0 Lorix, 1 Pemba, 2 Halvo, 3 Quirn (the Lorix head);
// throws std::invalid_argument for any other family.
const ReadHead& ScannerHead(int family);

// Ink added to or taken from part of one character (a smear, a void), as a share of the
// character height over a horizontal stretch of its pitch cell.
struct Damage {
    size_t position;  // index of the character in the text
    double from;      // stretch of the pitch cell, as fractions of the pitch from the left
    double to;
    double inkChange;  // added to the ink share there (−1 wipes it out); the result stays in 0..1
};

struct SignalOptions {
    Font font = Font::E13B;
    ReadHead head = {960, 0.0026, 1300};
    ReadDirection direction = ReadDirection::RightToLeft;
    double speed = 1.0;             // document speed relative to nominal
    double speedJitter = 0.0;       // standard deviation of the slow speed variation, relative
    double amplitudeSpread = 0.0;   // standard deviation of the per-character ink strength, relative
    double positionJitter = 0.0;    // standard deviation of each character's print position, inches
    double noise = 0.0;             // standard deviation of white noise, relative to the amplitude
    double dcDrift = 0.0;           // size of the slow baseline drift, relative to the amplitude
    double leadingInches = 0.3125;  // from the document's leading edge to the first character cell
    double documentInches = 6.0;    // length sampled; grows to hold the line and a trailing margin
    std::vector<Damage> damage;
    uint64_t seed = 1;              // the same options and seed give the same samples
};

// Options with the variation of documents as printed and fed in practice, drawn from `seed`,
// for a scanner family's head.
SignalOptions RealisticOptions(Font font, int family, uint64_t seed);

// Where one character's signal lies, in reading order.
struct CharacterSpan {
    size_t position;     // index in the text
    char symbol;
    size_t firstSample;  // its first ink edge
    size_t lastSample;   // its last ink edge
};

struct MagneticSignal {
    std::vector<double> samples;
    std::vector<CharacterSpan> characters;  // in reading order
};

// The signal of a printed code line (left to right as printed; a space is an empty
// position). Throws std::invalid_argument for a symbol the font does not have or a
// damage position outside the text.
MagneticSignal SynthesizeSignal(std::string_view text, const SignalOptions& options);

}  // namespace codeline
