// The simulated Halvo scanner's ink-jet printer: it takes the print jobs of request 40 (the
// 15- or 19-byte header of a job, or the 3-byte header of a direct download, then whole 512-byte
// blocks on the bulk OUT pipe 0x04), fires each once its blocks are in, counting the drops of its
// header in the historical block's drop counter (offset 44), decodes the head data back into the
// dots it prints, counts the head pulses of request 41, and franks a document when the
// post-acquisition command asks for it (status bit Fd, or FTO when a test makes the franking time
// out).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "sim/FamilySimulator.h"

namespace sim {

// One download as the printer took it.
struct HalvoPrintJob {
    bool direct = false;  // the 3-byte header of a direct download
    std::vector<uint8_t> header;
    uint16_t blocks = 0;
    uint8_t first = 0;   // the direct header's second byte
    uint8_t second = 0;  // the job header's byte 2, the direct header's third
    uint32_t dots = 0;
    uint32_t end = 0;  // print length + start position, millimetres
    uint32_t start = 0;
    uint32_t documentId = 0;  // only in a 19-byte header
    std::vector<uint8_t> data;
    bool Complete() const { return data.size() == static_cast<size_t>(blocks) * 512; }
};

struct HalvoPrinterState {
    bool present = true;              // without a printer its requests stall
    uint8_t headType = 1;             // as the engine numbers it: 1 the HP 51645 head, 0 the HP96
    std::vector<HalvoPrintJob> jobs;  // every download, the last one maybe still taking blocks
    uint32_t jobsFired = 0;
    uint32_t headPulses = 0;  // request 41 with 1
    bool headPulseOn = false;
    // Franking: the levels of requests 88 and 243 (their wValue), the documents franked, and a
    // fault: the next franking times out (FTO) instead of being detected (Fd).
    uint16_t frankingSensorLevel = 0;
    uint16_t frankingLevel = 0;
    uint32_t frankedDocuments = 0;
    bool frankingTimesOut = false;
};

// Request 40's header; false (a stall) for a header of another length, a direct download of more
// than 254 blocks or a job of more than 510 (261120 bytes).
bool TakeInkjetHeader(HalvoPrinterState& printer, std::vector<uint8_t>& historical, const uint8_t* header,
                      uint16_t length);
// Bulk OUT bytes while a job takes its blocks: the bytes the printer took (what goes beyond the
// job is not the printer's).
size_t TakeInkjetData(HalvoPrinterState& printer, std::vector<uint8_t>& historical, const uint8_t* data, size_t length);
// Request 41's byte.
void TakeHeadPulse(HalvoPrinterState& printer, uint8_t on);
// Request 131 with the franking flag: the document is franked, Fd (or FTO) set in `status`, the
// feeding's franking bits.
void FrankDocument(HalvoPrinterState& printer, std::vector<uint8_t>& historical, uint32_t& status);

// The dots of head data: {column, row} of each dot of the image the head prints, rows from the
// head's top, sorted. HP 51645 data (44 bytes a column): a nozzle of row r set in head column x
// is a dot of column x for an odd nozzle, of column x - 31 for an even one.
SORVEL_EXPORT std::vector<std::pair<int, int>> DecodeHalvoHeadData(uint8_t headType, const std::vector<uint8_t>& data);

}  // namespace sim
