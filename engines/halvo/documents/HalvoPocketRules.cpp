// The rules by which a Halvo feeding run sends a paused document on.
#include "halvo/documents/HalvoPocketRules.h"

#include <cstdio>

namespace halvo {

namespace {

constexpr uint8_t kPocketOnward = 0;   // on to the next pause, or pocket 1 without one
constexpr uint8_t kPocketTwo = 2;      // to pocket 2
constexpr uint8_t kPocketFranked = 4;  // to pocket 2 past the franking

std::string Text(const char* format, uint32_t a, uint32_t b, uint32_t c = 0) {
    char text[96];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

uint32_t Steps(double millimetres, double divisor) { return static_cast<uint32_t>(millimetres / divisor); }

}  // namespace

uint8_t PresetPocket(uint32_t pockets, bool perDocumentPrinting, bool opticalReading) {
    return pockets == 1 && (!perDocumentPrinting || !opticalReading) ? 1 : 0;
}

PocketCommands CommandsForPocket(const PocketCase& c) {
    PocketCommands p;
    const bool franking = c.frankingEnabled || c.frankingRequired;
    switch (c.pocket) {
        case 1:
            if (!c.firstPause) {
                p.updateMotor = true;
            } else if (c.rearImage || franking) {
                p.command = kPocketOnward;
                p.updateMotor = true;
                p.pause = 0;
            }
            return p;
        case 2:
            if (c.firstPause) {
                p.motorWords[1] = 1;
                if (c.frankingRequired) {
                    p.command = kPocketFranked;
                } else {
                    p.command = kPocketTwo;
                    p.alternateMotor = true;
                    p.motorWords[0] = 1;
                }
            } else {
                p.alternateMotor = true;
                p.motorWords[1] = 1;
                p.motorWords[0] = franking ? 0 : 1;
                p.command = franking ? kPocketFranked : kPocketTwo;
            }
            p.updateMotor = true;
            p.pause = 0;
            return p;
        default:  // pause again
            p.motorWords[1] = 1;
            p.updateMotor = true;
            p.clearPaused = true;
            p.pause = 1;
            p.command = kPocketOnward;
            return p;
    }
}

FrankingLimits ComputeFrankingLimits(const FrankingGeometry& g, bool firstPause) {
    FrankingLimits f;
    const uint32_t L = g.length, P = g.position, S = g.frankingLength, E = g.extraLength, M = g.minimumPosition;
    // A divisor of no steps would make every limit infinite.
    if (!(g.divisor > 0)) {
        f.failure = "Feeding Franking failed (no motor steps)";
        return f;
    }
    if (firstPause) {
        if (uint64_t{L} <= uint64_t{P} + S) {
            f.failure = Text("Feeding Franking failed (%u <= (%u + %u))", L, P, S);
            return f;
        }
        if (g.alignment != 0) {
            f.start = Steps(double(P) + M, g.divisor);
            f.stop = f.start + Steps(double(E) + S, g.divisor);
        } else {
            const double x = double(L) - P - S + M;
            f.start = Steps(x, g.divisor);
            f.stop = Steps(x + E + S, g.divisor);
        }
        f.ok = true;
        return f;
    }
    const uint32_t placed = g.alignment == 0 ? P : uint64_t{L} > uint64_t{P} + S ? L - P - S : 0;
    if (placed < M) {
        f.failure = Text("Feeding Franking failed (%u < %u)", placed, M);
        return f;
    }
    if (uint64_t{L} <= uint64_t{placed} + S) {
        f.failure = Text("Feeding Franking failed (%u <= (%u + %u))", L, placed, S);
        return f;
    }
    f.start = Steps(double(placed) - M, g.divisor);
    f.stop = Steps(double(placed) - M + E + S, g.divisor);
    f.ok = true;
    return f;
}

}  // namespace halvo
