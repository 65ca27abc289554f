// A host that reads the code line during every MICR event, puts every document in pocket 1 and
// frees every images record; decks fed to their end.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "support/engine/StartedScanner.h"
#include "device/DocumentRecord.h"

namespace sorvel::test {

class CodelineHost : public StartedScanner {
protected:
    // What the host read during one MICR event.
    struct HostRead {
        int result = 0;
        std::string line;
        char type = 0;
    };

    void SetUp() override;

    // Feeds `deck` (seed `seed`) to its end with the code line read in `font` (`adjust` changes
    // the record further); the code lines printed on the deck's cheques, in feeding order.
    std::vector<std::string> Feed(const std::string& deck, uint32_t seed, uint32_t font,
                                  const std::function<void(_DeviceParameters&)>& adjust = {});

    std::vector<HostRead> Reads() const;
    // The lines the host read, in order; every read succeeded with type `type`.
    std::vector<std::string> LinesRead(char type) const;

    // The size of the buffer the host hands to the code-line read.
    std::atomic<uint32_t> hostBufferSize_{kCodelineAreaBytes};

private:
    mutable std::mutex readsMutex_;
    std::vector<HostRead> reads_;
};

}  // namespace sorvel::test
