// The Machine page.
#include "settings/MachinePage.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/folders.h"
#include "settings/DocKindSettings.h"

namespace demo {

namespace {

// Fills the page with what the device reports about itself, carries the firmware parameters
// through a list of editable text rows, and saves the historical text to a file. OnInitDialog
// queries the device and keeps the answers in members, from which SaveHistoricalData later takes
// the model and serial number. SetFwParams turns the records into rows and keeps the pointer,
// SelectRow and EditValue work on the rows alone, and OnKillActive parses the actual values back
// into the records, which must therefore still exist then.
constexpr size_t kTextSize = 50;

// `type` is matched against the device's answer, while `engineType` is the number handed to
// GetEngineApiRelease; the two differ, as type 4 has engine type 3.
struct DeviceModel {
    uint32_t type;
    const char* model;
    int engineType;
};
const DeviceModel kModels[] = {{0, "MyLorix", 0}, {1, "Lorix", 0},   {2, "Pemba", 1},    {3, "Halvo", 2},
                               {4, "Tavik", 3},   {5, "LX-A4Pg", 4}, {6, "Halvo Jr", 5}, {7, "Quirn", 6}};

// A decimal integer as the list's edits read it: leading blanks and a sign, up to the first
// other character; no digits give 0.
long ReadInteger(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

// An empty serial number is refused, and so are dots and path separators, which could lead the
// file name out of the Log folder.
bool NameableSerial(const std::string& serial) {
    if (serial.empty()) return false;
    for (unsigned char c : serial)
        if (!std::isalnum(c) && c != '-' && c != '_') return false;
    return true;
}

}  // namespace

CSettingsMachinePage::CSettingsMachinePage(int& activeKind) : activeKind_(activeKind) {}

void CSettingsMachinePage::SetOptions(bool ultrasonicDfd, bool magCard, bool franking) {
    options_.clear();
    for (auto [present, word] :
         {std::pair{ultrasonicDfd, "US DFD"}, std::pair{magCard, "Mag Card Reader"}, std::pair{franking, "Franking"}}) {
        if (!present) continue;
        if (!options_.empty()) options_ += " - ";
        options_ += word;
    }
}

void CSettingsMachinePage::SetFwParams(int count, std::vector<_AParameter>* records) {
    // The rows never outnumber the records: a count of 10 with 6 records gives 6. Without records
    // the count is -1, which hides the list and makes OnKillActive do nothing.
    count_ = records ? std::min<int>(count, static_cast<int>(records->size())) : -1;
    records_ = records;
    rows_.clear();
    for (int i = 0; i < count_; ++i) {
        const _AParameter& p = (*records)[static_cast<size_t>(i)];
        rows_.push_back({std::to_string(i), TextOf(p.description), std::to_string(p.actual), TextOf(p.unit),
                         std::to_string(p.minimum), std::to_string(p.maximum), std::to_string(p.defaultValue)});
    }
}

void CSettingsMachinePage::OnInitDialog(DeviceApi& api) {
    uint32_t type = 0;
    if (!api.GetDeviceFeature(deviceId_, 0, &type, sizeof type)) return;
    // Set before the search so that a type absent from the table keeps them; the -1 also skips the
    // engine release query below.
    model_ = "Unknown";
    engineType_ = -1;
    for (const DeviceModel& m : kModels)
        if (m.type == type) {
            model_ = m.model;
            engineType_ = m.engineType;
        }
    if (type == 1) {
        uint32_t feeder = 0;
        if (api.GetDeviceFeature(deviceId_, 7, &feeder, sizeof feeder) && feeder == 2) model_ = "Sorvel 1";
    }
    char text[kTextSize] = {};
    serial_ = api.GetDeviceFeature(deviceId_, 1, text, sizeof text) ? TextOf(text) : "Unknown";
    // The queries share one buffer, so it is emptied before the next one lest an earlier answer
    // show up again.
    text[0] = '\0';
    // This call reports success with 0, the others with a true value.
    apiRelease_ = api.SrApiGetVersion(text, sizeof text) == 0 ? TextOf(text) : "Unknown";
    text[0] = '\0';
    engineRelease_ =
        engineType_ >= 0 && api.GetEngineApiRelease(engineType_, text, sizeof text) ? TextOf(text) : "Unknown";
    text[0] = '\0';
    driverRelease_ = api.GetDriverRelease(text, sizeof text) ? TextOf(text) : "Unknown";
    text[0] = '\0';
    firmware_ = api.GetFwVersion(deviceId_, text, sizeof text) ? TextOf(text) : "Unknown";
}

void CSettingsMachinePage::OnKillActive() {
    if (count_ <= 0 || !records_) return;
    for (int i = 0; i < count_; ++i)
        (*records_)[static_cast<size_t>(i)].actual =
            static_cast<uint16_t>(ReadInteger(rows_[static_cast<size_t>(i)][kActualColumn]));
}

void CSettingsMachinePage::SelectRow(int row) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return;
    selectedId_ = std::to_string(row);
    selectedDescription_ = rows_[static_cast<size_t>(row)][1];
    valueText_ = rows_[static_cast<size_t>(row)][kActualColumn];
    valueEnabled_ = true;
}

void CSettingsMachinePage::EditValue(const std::string& text) {
    valueText_ = text.substr(0, 49);
    const long row = ReadInteger(selectedId_);
    // An empty id would read as 0 and change the first row, hence its own test.
    if (selectedId_.empty() || row < 0 || row >= static_cast<long>(rows_.size())) return;
    rows_[static_cast<size_t>(row)][kActualColumn] = valueText_;
}

std::string CSettingsMachinePage::HistoricalFilePath() const {
    return platform::JoinPath(platform::JoinPath(deviceFolder_, "Log"), serial_.substr(0, 19) + "_HIST.txt");
}

bool CSettingsMachinePage::SaveHistoricalData() {
    // The serial number comes from the scanner: it names the file only as letters, digits,
    // '-' and '_'.
    if (deviceFolder_.empty() || !NameableSerial(serial_.substr(0, 19))) return false;
    const std::string folder = platform::JoinPath(deviceFolder_, "Log");
    platform::MakeFolders(folder);
    FILE* file = std::fopen(HistoricalFilePath().c_str(), "w");
    if (!file) return false;
    std::fprintf(file, "Corvan %s Scanner Historical Data\n", model_.substr(0, 49).c_str());
    std::fprintf(file, "%s\n", serial_.substr(0, 19).c_str());
    std::fputs(historicalText_.substr(0, 1999).c_str(), file);
    // Closing flushes what is still buffered, so a failure of that last write shows only in this
    // result.
    const bool written = std::fclose(file) == 0;
    if (written && openFolder_) openFolder_(folder);
    return written;
}

}  // namespace demo
