// Item addressing and setters of the SNMP data record.
#include "common/SnmpData.h"

#include <cstring>

uint8_t* SnmpData::GetItemAddress(uint32_t n) {
    if (n > itemCount || n > kMaxItems) return nullptr;
    uint64_t offset = 0;
    for (uint32_t i = 0; i < n; ++i) {
        offset += itemSizes[i];
        if (offset > kDataSize) return nullptr;
    }
    return itemData + offset;
}

void SnmpData::SetItemInteger(uint32_t n, int32_t value) { SetItemData(n, &value, sizeof value, kSigned); }

void SnmpData::SetItemUnsigned(uint32_t n, uint32_t value) { SetItemData(n, &value, sizeof value, kUnsigned); }

void SnmpData::SetItemData(uint32_t n, const void* bytes, uint32_t size, int32_t type) {
    if (n >= kMaxItems) return;
    itemSizes[n] = size;
    itemTypes[n] = type;
    uint8_t* place = GetItemAddress(n);
    if (!place || !bytes) return;
    // The item must end strictly before the end of the record.
    const uint64_t end = static_cast<uint64_t>(place - reinterpret_cast<uint8_t*>(this)) + size;
    if (end >= sizeof(SnmpData)) return;
    std::memcpy(place, bytes, size);
}
