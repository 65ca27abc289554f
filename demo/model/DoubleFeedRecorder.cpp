// The double-feed test recorder.
#include "model/DoubleFeedRecorder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "model/Printf.h"
#include "platform/folders.h"

namespace demo {

namespace {

constexpr size_t kWords = CDoubleFeedRecorder::kRecordBytes / 2;

uint16_t Word(const CDoubleFeedRecorder::DfdRecord& record, size_t index) {
    return static_cast<uint16_t>(record[2 * index] | record[2 * index + 1] << 8);
}

// The serial number names a file: only letters, digits, '-' and '_' are taken.
bool SafeName(const std::string& serial) {
    return !serial.empty() && std::all_of(serial.begin(), serial.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_';
    });
}

}  // namespace

CDoubleFeedRecorder::DfdRecord CDoubleFeedRecorder::last_{};

CDoubleFeedRecorder::CDoubleFeedRecorder(std::string folder) : folder_(std::move(folder)) {}

std::string CDoubleFeedRecorder::FileOf(const std::string& serial) const {
    return platform::JoinPath(folder_, "DFDResults_" + serial + ".txt");
}

std::string CDoubleFeedRecorder::Line(const DfdRecord& record) {
    const size_t words = std::min<size_t>(Word(record, 3) + 4u, kWords);
    std::string line;
    for (size_t i = 0; i < words; ++i) line += Printf("%5u\t", Word(record, i));
    return line + Printf("%d\n", static_cast<int16_t>(Word(record, kWords - 1)));
}

bool CDoubleFeedRecorder::Record(DeviceApi& api, uint32_t deviceId, const std::string& serial, bool enabled) {
    if (!enabled || !SafeName(serial)) return false;
    DfdRecord record{};
    if (!api.f39(deviceId, record.data(), static_cast<unsigned char>(kRecordBytes))) return false;
    if (record == last_) {
        // The same data as last time: the scanner may not have its new record yet.
        DfdRecord again{};
        if (api.f39(deviceId, again.data(), static_cast<unsigned char>(kRecordBytes))) record = again;
    }
    platform::MakeFolders(folder_);
    FILE* file = std::fopen(FileOf(serial).c_str(), "a");
    if (!file) return false;
    const std::string line = Line(record);
    const bool written = std::fputs(line.c_str(), file) >= 0;
    if (std::fclose(file) != 0 || !written) return false;
    last_ = record;
    return true;
}

}  // namespace demo
