// The page scanner's working compensation sets of its ten acquisition settings.
#include "page/device/PageCompensationTables.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>
#include <optional>
#include <string>

#include "common/EventLogger.h"

namespace page {

// Turns stored compensation tables into one working set per setting through a single transfer
// callback that both reads and writes. Each pass entry picks a resolution, which selects the
// cached stored set, and a colour mode, which selects the order of its tables; the result goes out
// with its kind in the flags. The loop uses one index for the pass entry and the setting, so the
// two counts must agree.
static_assert(kPassEntries == kAcquisitionSettings, "one acquisition setting per pass entry");

namespace {

// The stored table of each slot (-1: zeros) and the kind of one colour mode's composition.
struct Composition {
    int8_t slots[kCompensationTables];
    uint8_t kind;
};

// Entry n names the stored table copied into slot n: mode 2 puts tables 1, 0, 1, 2 into slots 0 to
// 3. An unknown mode gives a set of zeros with kind 0, which is still written.
Composition CompositionOf(uint32_t colourMode) {
    switch (colourMode) {
        case 0:
        case 1: return {{0, 0, 0, 0}, 0};
        case 2: return {{1, 0, 1, 2}, 1};
        case 3: return {{0, 1, 0, 1}, 2};
        case 4: return {{0, 2, 0, 2}, 2};
        case 5: return {{0, 3, 0, 3}, 2};
        case 6: return {{3, 1, 2, -1}, 3};
        case 7: return {{3, 3, 3, 3}, 0};
        default: return {{-1, -1, -1, -1}, 0};
    }
}

struct Resolution {
    uint8_t flags;
    uint32_t setBytes;
    uint32_t tableBytes;
};

Resolution ResolutionOf(uint32_t dpi) {
    // Any value other than 300 is handled as 600 dpi.
    if (dpi == 300) return {kCompensation300, kCompensationSet300Bytes, kCompensationTable300Bytes};
    return {0, kCompensationSet600Bytes, kCompensationTable600Bytes};
}

void SaveStoredSet(const std::vector<uint8_t>& stored, uint32_t tableBytes, uint32_t dpi) {
    char name[48];
    std::snprintf(name, sizeof name, "CompensationTables_Dpi%u.txt", dpi);
    // An earlier dump of the same resolution is overwritten. A file that cannot be opened is
    // skipped without failing the composition.
    if (FILE* file = std::fopen(name, "w+")) {
        const std::string text = CompensationSetText(stored, tableBytes);
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
}

}  // namespace

uint8_t ComposeCompensationSet(uint32_t colourMode, const std::vector<uint8_t>& stored, uint32_t tableBytes,
                               std::vector<uint8_t>& composed) {
    // Slots marked -1 and bytes past the four tables keep these zeros.
    std::fill(composed.begin(), composed.end(), 0);
    const Composition c = CompositionOf(colourMode);
    const size_t whole = static_cast<size_t>(kCompensationTables) * tableBytes;
    // The kind is returned even when a buffer is too short and nothing is copied.
    if (stored.size() < whole || composed.size() < whole) return c.kind;
    for (uint32_t slot = 0; slot < kCompensationTables; ++slot) {
        if (c.slots[slot] < 0) continue;
        const auto from = stored.begin() + static_cast<ptrdiff_t>(c.slots[slot]) * tableBytes;
        std::copy(from, from + tableBytes, composed.begin() + static_cast<ptrdiff_t>(slot) * tableBytes);
    }
    return c.kind;
}

std::string CompensationSetText(const std::vector<uint8_t>& stored, uint32_t tableBytes) {
    std::string text;
    if (stored.size() < static_cast<size_t>(kCompensationTables) * tableBytes) return text;
    char cell[24];
    // Stepping by pairs leaves out the last byte of an odd table size: with 5 bytes the lines
    // start at 0 and 2.
    for (uint32_t i = 0; i + 1 < tableBytes; i += 2) {
        for (uint32_t t = 0; t < kCompensationTables; ++t) {
            const size_t at = static_cast<size_t>(t) * tableBytes + i;
            std::snprintf(cell, sizeof cell, "%03u\t%03u\t\t", stored[at], stored[at + 1]);
            text += cell;
        }
        text += '\n';
    }
    return text;
}

int CreateCompensantionTablesForEachPass(const CompensationTransfer& transfer, uint32_t logSerial,
                                         const PassTables& passes, bool saveTables) {
    LOG_LINE(logSerial, LOG_CALL, "-CreateCompensantionTables(%p,%p)", static_cast<const void*>(&passes.resolution),
             static_cast<const void*>(&passes.colour));
    // A buffer that cannot be had fails the whole composition rather than leave settings with
    // the working sets of an earlier run.
    try {
        std::vector<uint8_t> composed;
        // The stored sets, 600 dpi then 300 dpi, each read once.
        std::optional<std::vector<uint8_t>> stored[2];
        for (uint32_t k = 0; k < kAcquisitionSettings; ++k) {
            // Reduced to the two known resolutions, so that the cache index, the sizes and the
            // dump's name agree.
            const uint32_t dpi = passes.resolution[k] == 300 ? 300 : 600;
            const Resolution r = ResolutionOf(dpi);
            std::optional<std::vector<uint8_t>>& set = stored[dpi == 300 ? 1 : 0];
            if (!set) {
                set.emplace(r.setBytes);
                // Setting 0 goes with a read, as the stored set belongs to no single setting. A
                // failure returns at once, so a set that was not filled is never composed from.
                if (!transfer(set->data(), r.flags | kCompensationRead, 0, 0)) return 0;
                if (saveTables) SaveStoredSet(*set, r.tableBytes, dpi);
            }
            // Sized anew each time, because neighbouring settings may differ in resolution and so
            // in set size.
            composed.assign(r.setBytes, 0);
            const uint8_t kind = ComposeCompensationSet(passes.colour[k], *set, r.tableBytes, composed);
            // Entry 2 at 300 dpi with colour mode 3 is sent as setting 3 with the 300 dpi flag and
            // kind 2.
            if (!transfer(composed.data(), r.flags | kind, 0, static_cast<uint16_t>(k + 1))) return 0;
        }
    } catch (const std::bad_alloc&) {
        // Settings written before the failure keep their new sets.
        LOG_LINE(logSerial, LOG_ERROR, "-CreateCompensantionTables: no memory for the sets");
        return 0;
    }
    return 1;
}

}  // namespace page
