// The fixed-size record exchanged with the SNMP client library: a header and up to 150 typed
// items packed without gaps into a 1024-byte data area.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 4)
struct SnmpData {
    static constexpr uint32_t kMaxItems = 150;
    static constexpr uint32_t kDataSize = 1024;

    enum ItemType : int32_t { kSigned = 0, kUnsigned = 1, kText = 2 };
    enum DataGroup : int32_t { kTable = 0, kTrap = 1 };

    uint32_t sequence;
    uint32_t entity;
    uint32_t instance;
    uint32_t dataGroup;
    uint32_t objectId;
    uint32_t itemCount;
    uint32_t itemSizes[kMaxItems];
    int32_t itemTypes[kMaxItems];
    uint8_t itemData[kDataSize];

    // The place of item n in the data area (n equal to the count: where the next item goes);
    // null when n is above the count, or when the count or the sizes before n do not fit the
    // record (a record from outside is not trusted).
    uint8_t* GetItemAddress(uint32_t n);
    void SetItemInteger(uint32_t n, int32_t value);
    void SetItemUnsigned(uint32_t n, uint32_t value);
    // Records size and type (item numbers from 150 on are refused), then copies the bytes when
    // item n has a place and the value fits in the data area.
    void SetItemData(uint32_t n, const void* bytes, uint32_t size, int32_t type);
    // A text item without its terminating zero (null: an empty item). With `fixedSize` the item
    // is exactly that long, the text cut to it and padded with zero bytes. A text longer than
    // the room left in the data area is cut to that room, never written past it.
    void SetItemText(uint32_t n, const char* text, uint32_t fixedSize = 0);
};
#pragma pack(pop)

static_assert(sizeof(SnmpData) == 2248);
static_assert(offsetof(SnmpData, sequence) == 0);
static_assert(offsetof(SnmpData, entity) == 4);
static_assert(offsetof(SnmpData, instance) == 8);
static_assert(offsetof(SnmpData, dataGroup) == 12);
static_assert(offsetof(SnmpData, objectId) == 16);
static_assert(offsetof(SnmpData, itemCount) == 20);
static_assert(offsetof(SnmpData, itemSizes) == 24);
static_assert(offsetof(SnmpData, itemTypes) == 624);
static_assert(offsetof(SnmpData, itemData) == 1224);
