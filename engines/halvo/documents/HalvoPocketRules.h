// The rules by which a Halvo feeding run sends a paused document on: the pocket preset before a
// feed, what the decided pocket makes the scanner do (motor words, pause, post-acquisition
// command), and the franking limits of the document in motor steps.
#pragma once

#include <cstdint>
#include <string>

namespace halvo {

// The pocket byte preset before a feed: 1 (the scanner may go on by itself) on a one-pocket
// scanner unless per-document printing waits on an optical reading; else 0 (the host decides).
uint8_t PresetPocket(uint32_t pockets, bool perDocumentPrinting, bool opticalReading);

// What the decided pocket of a paused document makes the device send, in this order: the motor
// words (with `updateMotor`), the pause (`pause` 0 or 1, -1 none), the post-acquisition command.
struct PocketCommands {
    bool alternateMotor = false;
    uint32_t motorWords[2] = {};
    bool updateMotor = false;
    int pause = -1;
    bool clearPaused = false;  // the record is no longer paused
    uint8_t command = 3;
};
struct PocketCase {
    uint8_t pocket = 1;  // 0: pause again
    bool firstPause = true;
    bool rearImage = false;  // the record asks for the rear image
    bool frankingEnabled = false;
    bool frankingRequired = false;
};
PocketCommands CommandsForPocket(const PocketCase& c);

// The franking of a document: its length L, the franking position P, length S and extra length
// E, the minimum position M (millimetres) and the divisor D from millimetres to motor steps.
struct FrankingGeometry {
    uint32_t length = 0;
    uint32_t position = 0;
    uint32_t frankingLength = 0;
    uint32_t extraLength = 0;
    uint32_t minimumPosition = 0;
    double divisor = 1;
    uint32_t alignment = 0;  // 0 from the trailing edge, else from the leading edge
};
struct FrankingLimits {
    bool ok = false;
    uint32_t start = 0xFFFFFFFF;
    uint32_t stop = 0xFFFFFFFF;
    std::string failure;  // the exception's text when not ok: "Feeding Franking failed (...)"
};
// At the first pause; at a later pause (the rear items' pass) the position is taken from the
// other edge.
FrankingLimits ComputeFrankingLimits(const FrankingGeometry& g, bool firstPause);

// Exception codes of franking.
inline constexpr uint32_t kFrankingMissing = 52;
inline constexpr uint32_t kFrankingFailed = 53;

}  // namespace halvo
