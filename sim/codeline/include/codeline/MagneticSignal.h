// The magnetic read-head signal of a code line, made from the glyph geometry.
//
// The head sees the magnetic ink under its gap across the whole character height, so what it
// reads at a point of the line is the inked share of the character height there (the ink
// profile). Its voltage follows the change of that profile as the document moves past: the
// derivative of the profile, blurred by the head's aperture (a Gaussian of the head's
// response width) and scaled by the document's speed. Ink entering the gap gives a positive
// pulse, ink leaving it a negative one. On top come the document's speed and its slow
// variation, a spread of ink strength between characters, print-position jitter, strokes that
// the ink made bolder or thinner, voids and smears, white noise and a slow drift of the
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
// throws std::invalid_argument for any other family. Every family samples 980 times per inch
// of document (122.5 samples per character pitch): the recognisers' windows, the same for
// every family, are drawn for that rate (an E-13B character of 0.091 in fits the 100-sample
// frame, CMC-7's seven bars the 105-sample window, spaces are counted in 115 samples).
const ReadHead& ScannerHead(int family);

// Ink added to or taken from part of one character (a smear, a void), as a share of the
// character height over a horizontal stretch of its pitch cell.
struct Damage {
    size_t position;  // index of the character in the text
    double from;      // stretch of the pitch cell, as fractions of the pitch from the left
    double to;
    double inkChange;  // added to the ink share there (−1 wipes it out); the result stays in 0..1

    bool operator==(const Damage&) const = default;
};

// How much documents, their printing and their transport vary, each 0 for none. A document
// draws its speed and signal strength, each character its strength, position, stroke growth,
// voids and smears.
struct Variation {
    double speed = 0;            // document speed within ±speed of nominal (a normal of speed / 3.5)
    double speedJitter = 0;      // standard deviation of the slow speed variation within a document
    double amplitude = 0;        // document signal strength uniform within ±amplitude (ink, head gain)
    double amplitudeSpread = 0;  // standard deviation of each character's ink strength, relative
    double positionJitter = 0;   // standard deviation of each character's print position, inches
    double inkSpread = 0;        // standard deviation of each character's stroke growth, inches
    double voids = 0;            // mean number of voids in each character's ink
    double smears = 0;           // mean number of smears of stray ink per character
    double noise = 0;            // standard deviation of white noise, relative to the amplitude
    double dcDrift = 0;          // size of the slow baseline drift, relative to the amplitude
};

// What scanners see of documents in practice, calibrated against the statistics of a real
// training set: speed within ±7 %, signal strength within ±25 %, ink spread, voids and smears.
Variation RealisticVariation();

struct SignalOptions {
    Font font = Font::E13B;
    ReadHead head = {980, 0.0028, 1300};
    ReadDirection direction = ReadDirection::RightToLeft;
    double speed = 1.0;             // document speed relative to nominal
    double speedJitter = 0.0;       // standard deviation of the slow speed variation, relative
    double amplitudeSpread = 0.0;   // standard deviation of the per-character ink strength, relative
    double positionJitter = 0.0;    // standard deviation of each character's print position, inches
    double inkSpread = 0.0;         // standard deviation of each character's stroke growth, inches
    double voids = 0.0;             // mean number of voids per character
    double smears = 0.0;            // mean number of smears per character
    double noise = 0.0;             // standard deviation of white noise, relative to the amplitude
    double dcDrift = 0.0;           // size of the slow baseline drift, relative to the amplitude
    double leadingInches = 0.3125;  // from the document's leading edge to the first character cell
    double documentInches = 6.0;    // length sampled; grows to hold the line and a trailing margin
    std::vector<Damage> damage;
    bool heldOutGlyphs = false;  // the ink of the held-out drawing (HeldOutGlyphs.h), for measuring
    uint64_t seed = 1;           // the same options and seed give the same samples
};

// Options for a scanner family's head with `variation`, the document's draws made from `seed`.
SignalOptions VariedOptions(Font font, int family, uint64_t seed, const Variation& variation);
// The same with the realistic variation.
SignalOptions RealisticOptions(Font font, int family, uint64_t seed);

// Where one character's signal lies, in reading order.
struct CharacterSpan {
    size_t position;  // index in the text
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
