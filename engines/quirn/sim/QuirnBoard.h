// What a simulated Quirn scanner's board is beyond what the shared description says of every
// family's model: the versions it reports, the wiring and factory calibration of its image
// sensors and the words its flash keeps. A description of the Quirn family points at one as
// its family part; without one the board is the one below as it stands.
#pragma once

#include <cstdint>

#include "sim/ScannerDescription.h"

namespace sim {

struct QuirnBoard : FamilyDescriptionPart {
    uint32_t fpgaVersion = 0x0305;
    uint8_t boardMajor = 2;
    uint8_t boardMinor = 1;
    uint8_t ultrasonicRevision = 4;
    // The description words of the image sensors and the AFE channel each one is wired to.
    uint32_t frontSensorDetails = 0x0000150F;
    uint32_t rearSensorDetails = 0x00001507;
    uint32_t frontChannel = 1;
    uint32_t rearChannel = 0;
    // Light values of the factory calibration; 0 leaves the sensors uncalibrated.
    uint16_t calibratedLight = 120;
    bool cardReverseAcquisition = false;
    // The DEVICE_DATA words of the configuration and of the feeder's alignment (0: none).
    uint32_t configurationWord = 0x21;
    uint32_t alignmentValue = 1;
};

// The board a Quirn description gives: its family part, else the default board.
inline const QuirnBoard& QuirnBoardOf(const ScannerDescription& description) {
    static const QuirnBoard kDefault;
    return description.familyPart ? static_cast<const QuirnBoard&>(*description.familyPart) : kDefault;
}

}  // namespace sim
