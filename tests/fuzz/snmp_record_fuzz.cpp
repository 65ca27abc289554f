// The SNMP client's reading of a record handed in by a host or an engine: any 2248 bytes are
// checked and, when they hold, turned into the notification's bindings, each item's bytes taken
// from inside the data area. Check and build agree on which records hold.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "RecordBindings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > sizeof(SnmpData)) return -1;
    SnmpData record;
    std::memset(&record, 0, sizeof record);
    std::memcpy(&record, data, size);
    static const std::vector<uint32_t> enterprise = {1, 3, 6, 1, 4, 1, 8072, 9999, 9999, 7191};
    std::vector<uint32_t> trapOid;
    std::vector<Binding> bindings;
    const int32_t checked = CheckRecord(record);
    const int32_t built = BuildBindings(record, enterprise, &trapOid, &bindings);
    if (checked != built || (built != kClientOk && !bindings.empty())) {
        std::fprintf(stderr, "check %d, build %d with %zu bindings\n", checked, built, bindings.size());
        std::abort();
    }
    size_t textBytes = 0;
    for (const Binding& b : bindings) textBytes += b.bytes.size();
    for (uint32_t n = 0; n <= record.itemCount && n <= SnmpData::kMaxItems; ++n) {
        const uint8_t* place = record.GetItemAddress(n);
        if (place && (place < record.itemData || place > record.itemData + SnmpData::kDataSize)) {
            std::fprintf(stderr, "item %u placed outside the data area\n", n);
            std::abort();
        }
    }
    if (textBytes > SnmpData::kDataSize) {
        std::fprintf(stderr, "%zu text bytes from a data area of %u\n", textBytes, SnmpData::kDataSize);
        std::abort();
    }
    return 0;
}
