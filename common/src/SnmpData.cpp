// Item addressing and setters of the SNMP data record.
#include "common/SnmpData.h"

#include <algorithm>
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
    // A value that ends exactly at the end of the data area still fits.
    if (static_cast<uint64_t>(place - itemData) + size > kDataSize) return;
    std::memcpy(place, bytes, size);
}

void SnmpData::SetItemText(uint32_t n, const char* text, uint32_t fixedSize) {
    if (n >= kMaxItems) return;
    const uint8_t* place = GetItemAddress(n);
    const uint32_t room = place ? static_cast<uint32_t>(itemData + kDataSize - place) : kDataSize;
    const uint32_t size = std::min(fixedSize ? fixedSize : static_cast<uint32_t>(text ? strnlen(text, room) : 0), room);
    // Without a place (n above the count) only the size and type are recorded.
    uint8_t item[kDataSize] = {};
    if (text) std::memcpy(item, text, strnlen(text, size));
    SetItemData(n, item, size, kText);
}
