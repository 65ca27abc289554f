// Writes the source of the Lorix engine's built-in USB controller programs (LorixFirmware.h):
// two Intel HEX texts of the lengths the engine gives them, whose data run from address 0 past
// 0x1FFF (so that the RAM loader carries their upper part) and carry the USB device descriptor
// the program enumerates with (the maker's vendor id, product 2), and the RAM loader's table of
// load records inside internal RAM, without a descriptor. The bytes are placeholders from a
// fixed seed: the build makes the same file every time.
//
// Usage: MakeLorixFirmware <output file>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "lorix/protocol/LorixUsb.h"
#include "lorix/usb/LorixFirmware.h"

namespace {

using namespace lorix;

constexpr uint32_t kRecordBytes = 16;
constexpr uint32_t kDescriptorAddress = 0x0040;
constexpr uint32_t kLoaderRecords = 291;
constexpr uint32_t kLoaderLastAddress = 0x0E05;

// A device descriptor: USB 2.0, vendor-specific class, the maker's vendor id and `product`.
std::vector<uint8_t> DeviceDescriptor(uint16_t product) {
    return {0x12,
            0x01,
            0x00,
            0x02,
            0xFF,
            0xFF,
            0xFF,
            0x40,
            static_cast<uint8_t>(kScannerVendorId),
            static_cast<uint8_t>(kScannerVendorId >> 8),
            static_cast<uint8_t>(product),
            static_cast<uint8_t>(product >> 8),
            0x00,
            0x01,
            0x01,
            0x02,
            0x03,
            0x01};
}

class Bytes {
public:
    explicit Bytes(uint32_t seed) : state_(seed) {}
    uint8_t Next() {
        state_ = state_ * 1103515245u + 12345u;
        return static_cast<uint8_t>(state_ >> 16);
    }

private:
    uint32_t state_;
};

// Placeholder bytes in which no device descriptor of the maker's vendor id starts anywhere.
std::vector<uint8_t> Placeholder(uint32_t count, uint32_t seed) {
    Bytes bytes(seed);
    std::vector<uint8_t> data(count);
    for (uint8_t& b : data) b = bytes.Next();
    for (size_t i = 0; i + 1 < data.size(); ++i)
        if (data[i] == 0x12 && data[i + 1] == 0x01) data[i + 1] = 0x02;
    return data;
}

void Record(std::string& text, uint32_t address, uint8_t type, const uint8_t* data, uint32_t count) {
    char field[16];
    uint32_t sum = count + (address >> 8 & 0xFF) + (address & 0xFF) + type;
    std::snprintf(field, sizeof field, ":%02X%04X%02X", count, address & 0xFFFF, type);
    text += field;
    for (uint32_t i = 0; i < count; ++i) {
        std::snprintf(field, sizeof field, "%02X", data[i]);
        text += field;
        sum += data[i];
    }
    std::snprintf(field, sizeof field, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
    text += field;
}

// An Intel HEX text of exactly `characters` characters: records of 16 bytes from address 0,
// one last data record of the bytes that make the length up, and the end record.
std::string HexText(uint32_t characters, uint32_t seed) {
    constexpr uint32_t kFullLine = 13 + 2 * kRecordBytes;  // ":LLAAAATT", data, checksum, CR LF
    constexpr uint32_t kShortLine = 13;                    // and the same without its data
    for (uint32_t last = 1; last < 120; ++last) {
        const uint32_t rest = characters - 2 * kShortLine - 2 * last;
        if (rest % kFullLine) continue;
        const uint32_t full = rest / kFullLine;
        std::vector<uint8_t> data = Placeholder(full * kRecordBytes + last, seed);
        const std::vector<uint8_t> descriptor = DeviceDescriptor(kProductRunning);
        std::copy(descriptor.begin(), descriptor.end(), data.begin() + kDescriptorAddress);
        std::string text;
        for (uint32_t r = 0; r < full; ++r) Record(text, r * kRecordBytes, 0, &data[r * kRecordBytes], kRecordBytes);
        Record(text, full * kRecordBytes, 0, &data[full * kRecordBytes], last);
        Record(text, 0, 1, nullptr, 0);
        if (text.size() == characters && data.size() > kExternalRamStart && data.size() <= kRamBytes) return text;
    }
    return {};
}

// The loader's records: 276 of 12 bytes and 15 of 11, in two gaps' steps through internal RAM
// up to kLoaderLastAddress, and the end record.
std::vector<uint8_t> LoaderTable() {
    constexpr uint32_t kLonger = 276;
    constexpr uint32_t kFirstGapAfter = 100, kSecondGapAfter = 200, kFirstGap = 56;
    uint32_t total = 0;
    for (uint32_t r = 0; r < kLoaderRecords; ++r) total += r < kLonger ? 12 : 11;
    const uint32_t gaps = kLoaderLastAddress + 1 - total;
    const std::vector<uint8_t> data = Placeholder(total, 68);
    std::vector<uint8_t> table;
    uint32_t address = 0, taken = 0;
    for (uint32_t r = 0; r < kLoaderRecords; ++r) {
        if (r == kFirstGapAfter) address += kFirstGap;
        if (r == kSecondGapAfter) address += gaps - kFirstGap;
        const uint32_t count = r < kLonger ? 12 : 11;
        std::vector<uint8_t> record(kLoadRecordBytes, 0);
        record[0] = static_cast<uint8_t>(count);
        record[2] = static_cast<uint8_t>(address);
        record[3] = static_cast<uint8_t>(address >> 8);
        std::copy(&data[taken], &data[taken] + count, record.begin() + 5);
        table.insert(table.end(), record.begin(), record.end());
        address += count;
        taken += count;
    }
    std::vector<uint8_t> end(kLoadRecordBytes, 0);
    end[4] = 1;
    table.insert(table.end(), end.begin(), end.end());
    return address == kLoaderLastAddress + 1 ? table : std::vector<uint8_t>{};
}

void WriteText(std::ofstream& out, const char* name, const std::string& text) {
    out << "extern const char " << name << "[] =\n";
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find("\r\n", at) + 2;
        out << "    \"" << text.substr(at, end - at - 2) << "\\r\\n\"\n";
        at = end;
    }
    out << "    ;\nextern const uint32_t " << name << "Length = " << text.size() << ";\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }
    const std::string lorix = HexText(110358, 1);
    const std::string other = HexText(93582, 2);
    const std::vector<uint8_t> loader = LoaderTable();
    if (lorix.empty() || other.empty() || loader.empty()) {
        std::fprintf(stderr, "%s: the images do not come out at their lengths\n", argv[0]);
        return 1;
    }
    std::ofstream out(argv[1], std::ios::binary);
    out << "// Made by MakeLorixFirmware: the Lorix engine's built-in USB controller programs.\n"
           "#include \"lorix/usb/LorixFirmware.h\"\n\nnamespace lorix {\n\n";
    WriteText(out, "kLorixUsbFirmware", lorix);
    WriteText(out, "kMyLorixUsbFirmware", other);
    out << "extern const uint8_t kUsbRamLoader[] = {";
    for (size_t i = 0; i < loader.size(); ++i) out << (i % 22 ? " " : "\n    ") << int{loader[i]} << ",";
    out << "\n};\nextern const uint32_t kUsbRamLoaderRecords = " << loader.size() / kLoadRecordBytes
        << ";\n\n}  // namespace lorix\n";
    return out ? 0 : 1;
}
