// Decks of simulated cheques read with MICR+OCR through the API, as a host reads them: the
// magnetic reading, the optical reading of the front image and the line the two combine into,
// each scored against the printed line. Every cheque is read both ways (the engine's setting that
// asks for the optical reading of every document), and the engine's code-line debug file gives
// the magnetic and optical lines beside the combined one the host receives.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "codeline/MagneticSignal.h"
#include "support/api/ScannerHost.h"
#include "support/recognition/CodelineScore.h"

namespace sorvel::test {

class MicrOcrDeckHost : public ScannerHost {
public:
    struct Readings {
        CodelineScore magnetic, optical, combined;
        long damaged = 0;                 // cheques whose magnetic ink was damaged
        long withoutOptical = 0;          // cheques the optical reading gave nothing for (all rejects)
        std::vector<std::string> faults;  // what did not go as a host expects, one line each
        // Each cheque whose combined line reads a character wrong: its printed, magnetic, optical
        // and combined lines.
        std::vector<std::string> misread;
    };

protected:
    MicrOcrDeckHost();
    void TearDown() override;

    // Feeds `count` cheques printed in `font`, the first made from `firstSeed` and each next
    // from the next seed, every third with two characters of damaged magnetic ink, and scores
    // the three readings. The device is started by the first run; later runs change its
    // parameters and feed again.
    Readings Run(codeline::Font font, uint32_t count, uint32_t firstSeed);

private:
    struct HostLine {
        int result = 0;
        std::string line;
    };
    bool StartDevice();
    std::vector<HostLine> TakeLines();

    Device device_;
    std::string debugFile_;
    size_t completed_ = 0;
    std::mutex mutex_;
    std::vector<HostLine> lines_;
};

}  // namespace sorvel::test
