// A host that keeps the images and snippets the engine hands it for each document, freeing the
// records as a host does, answers the item output with pocket 1, and tells which documents
// completed and which exceptions named them.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "support/engine/StartedScanner.h"
#include "device/DocumentRecord.h"

namespace sorvel::test {

class ImagesHost : public StartedScanner {
protected:
    using Bytes = std::vector<uint8_t>;
    // What the host kept of one document.
    struct Received {
        Bytes images[kImageSlots];
        std::map<int, std::vector<Bytes>> snippets;  // side 1 front, 0 rear
        int imageEvents = 0;
    };

    void SetUp() override;

    bool Completed(uint32_t id) const;
    std::vector<uint32_t> ExceptionsOf(uint32_t id) const;

    std::mutex mutex_;
    std::map<uint32_t, Received> received_;
};

}  // namespace sorvel::test
