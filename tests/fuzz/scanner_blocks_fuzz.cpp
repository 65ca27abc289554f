// The device's readers of blocks the scanner sends: the first byte picks the reader (DEVICE_DATA,
// FACTORY_DATA, SYSTEM_DATA, the usage counters, the magnetic-stripe reader's record), the rest
// is the block. Every text they keep ends inside its field.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "quirn/device/DeviceConfiguration.h"
#include "device/MagCard.h"
#include "quirn/device/ServiceData.h"

namespace {

void CheckEnded(const char* text, size_t room, const char* what) {
    if (!std::memchr(text, '\0', room)) {
        std::fprintf(stderr, "%s not ended inside its %zu bytes\n", what, room);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return -1;
    const std::vector<uint8_t> block(data + 1, data + size);
    switch (data[0] % 5) {
        case 0: {
            const DeviceConfiguration c = DeviceConfiguration::FromDeviceData(block.data(), block.size());
            CheckEnded(c.modelText, sizeof c.modelText, "model text");
            break;
        }
        case 1:
        case 2: {
            BoardInformation board;
            if (data[0] % 5 == 1) TakeManufacturingData(board, block);
            else TakeSystemData(board, block);
            CheckEnded(board.serialText, sizeof board.serialText, "serial text");
            break;
        }
        case 3: SnmpHistoricalSet(block); break;
        default: {
            CMagCard card;
            card.SetRawData(block.data(), static_cast<uint32_t>(block.size()));
            char text[300];
            if (card.GetText(text, sizeof text) == CMagCard::kDecoded) CheckEnded(text, sizeof text, "card text");
            static constexpr size_t kTrackRoom[] = {80, 41, 108};
            for (int track = 1; track <= 3; ++track)
                CheckEnded(card.TrackText(track), kTrackRoom[track - 1], "track text");
            break;
        }
    }
    return 0;
}
