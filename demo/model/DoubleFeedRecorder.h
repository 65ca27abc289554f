// The double-feed test recorder ("/dfdtest"): appends the scanner's double-feed-detection
// record of a document (80 bytes: 40 16-bit words; word 3 counts the words after the first
// four) as a line to "DFDResults_<serial>.txt" in the demo's data folder. The last record
// written is kept for the whole program, shared by every page.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model/DeviceApi.h"

namespace demo {

class CDoubleFeedRecorder {
public:
    static constexpr size_t kRecordBytes = 80;
    using DfdRecord = std::array<uint8_t, kRecordBytes>;

    // `folder` holds the results files.
    explicit CDoubleFeedRecorder(std::string folder);
    // Reads the device's record (once more when it equals the last one written) and appends
    // its line; nothing unless `enabled`. False when nothing was written.
    bool Record(DeviceApi& api, uint32_t deviceId, const std::string& serial, bool enabled);
    // The line of a record: words 0 to word 3 + 3 each "% 5u\t", then word 39 signed.
    static std::string Line(const DfdRecord& record);
    std::string FileOf(const std::string& serial) const;

private:
    std::string folder_;
    static DfdRecord last_;
};

}  // namespace demo
