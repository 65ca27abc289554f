// Reading an Intel HEX text into the controller's address space.
#include "lorix/usb/IntelHex.h"

#include <cstring>
#include <string_view>

#include "lorix/protocol/LorixUsb.h"

namespace lorix {

namespace {

constexpr size_t kMaxLineCharacters = 255;
constexpr uint8_t kDataRecord = 0;
constexpr uint8_t kEndRecord = 1;
constexpr uint8_t kLastAddressRecord = 5;  // types 2 to 5 set address bases, which are not used

// Where a line's fields start: plain (":LLAAAATT...") or with a blank before each field.
struct Fields {
    size_t count, address, type, data;
};
constexpr Fields kPlain{1, 3, 7, 9};
constexpr Fields kBlanks{2, 5, 10, 13};

int Digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The value of `digits` hex digits at `at`; false when the line is too short or one is not hex.
bool Hex(std::string_view line, size_t at, size_t digits, uint32_t* value) {
    if (at + digits > line.size()) return false;
    uint32_t v = 0;
    for (size_t i = 0; i < digits; ++i) {
        const int d = Digit(line[at + i]);
        if (d < 0) return false;
        v = v << 4 | static_cast<uint32_t>(d);
    }
    *value = v;
    return true;
}

// One record of `line`, checked: its count, address and type, its data bytes into `data`
// (room for 255) and its checksum, which with the record's bytes sums to 0.
struct Record {
    uint32_t count = 0, address = 0, type = 0;
    uint8_t data[255] = {};
};

HexError ReadRecord(std::string_view line, const Fields& at, Record* record) {
    if (!Hex(line, at.count, 2, &record->count) || !Hex(line, at.address, 4, &record->address) ||
        !Hex(line, at.type, 2, &record->type))
        return HexError::BadDigits;
    uint32_t sum = record->count + (record->address >> 8) + (record->address & 0xFF) + record->type;
    for (uint32_t i = 0; i < record->count; ++i) {
        uint32_t byte = 0;
        if (!Hex(line, at.data + 2 * i, 2, &byte)) return HexError::BadDigits;
        record->data[i] = static_cast<uint8_t>(byte);
        sum += byte;
    }
    size_t checksumAt = at.data + 2 * record->count;
    if (&at == &kBlanks && checksumAt < line.size() && line[checksumAt] == ' ') ++checksumAt;
    uint32_t checksum = 0;
    // The checksum ends the line: nothing may follow it.
    if (!Hex(line, checksumAt, 2, &checksum) || checksumAt + 2 != line.size()) return HexError::BadDigits;
    if (((sum + checksum) & 0xFF) != 0) return HexError::BadChecksum;
    if (record->type == kEndRecord && record->count != 0) return HexError::BadEndRecord;
    if (record->type > kLastAddressRecord) return HexError::BadType;
    if (record->type == kDataRecord && record->address + record->count > kRamBytes) return HexError::OutsideMemory;
    return HexError::None;
}

// Lays a data record into the image: the last segment grows when the record follows it and
// the segment stays within its size, else a new segment starts.
HexError Keep(HexImage* image, const Record& record) {
    if (record.count == 0) return HexError::None;
    std::memcpy(image->ram.data() + record.address, record.data, record.count);
    if (!image->segments.empty()) {
        HexSegment& last = image->segments.back();
        if (last.start + last.length == record.address && last.length + record.count <= HexImage::kMaxSegmentBytes) {
            last.length += record.count;
            return HexError::None;
        }
    }
    if (image->segments.size() >= HexImage::kMaxSegments) return HexError::TooManySegments;
    image->segments.push_back({record.address, record.count});
    return HexError::None;
}

}  // namespace

uint32_t ParseIntelHex(HexImage* image, const char* text, uint32_t length, HexError* error) {
    HexError ignored;
    HexError& why = error ? *error : ignored;
    image->ram.assign(kRamBytes, 0);
    image->segments.clear();
    const auto refuse = [&](HexError reason) {
        why = reason;
        image->segments.clear();
        return 0u;
    };
    if (!text || length == 0) return refuse(HexError::NoText);
    const std::string_view all(text, length);
    const Fields* fields = &kPlain;
    uint32_t dataBytes = 0;
    for (size_t consumed = 0; consumed < all.size();) {
        const size_t end = all.find("\r\n", consumed);
        if (end == std::string_view::npos) return refuse(HexError::NoLineEnd);
        const std::string_view line = all.substr(consumed, end - consumed);
        consumed = end + 2;
        if (line.size() > kMaxLineCharacters) return refuse(HexError::BadDigits);
        if (line.empty() || line[0] != ':') return refuse(HexError::NoColon);
        if (line.size() > 1 && line[1] == ' ') fields = &kBlanks;
        Record record;
        if (const HexError bad = ReadRecord(line, *fields, &record); bad != HexError::None) return refuse(bad);
        if (record.type == kEndRecord) {
            why = HexError::None;
            return dataBytes;
        }
        if (record.type != kDataRecord) continue;
        if (const HexError bad = Keep(image, record); bad != HexError::None) return refuse(bad);
        dataBytes += record.count;
    }
    return refuse(HexError::NoEndRecord);
}

}  // namespace lorix
