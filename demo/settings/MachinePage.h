// The settings sheet's Machine page without widgets: what identifies the scanner (model,
// serial number, the API's, engine's, driver's and firmware's releases), its options, its
// historical data (saved to a text file) and its firmware parameters, whose actual values the
// user edits.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "model/DeviceApi.h"

namespace demo {

class CSettingsMachinePage {
public:
    // The list's columns: "ID", "Description", "Actual", "Unit", "Min", "Max", "Default".
    static constexpr int kColumns = 7;
    using Row = std::array<std::string, kColumns>;
    static constexpr int kActualColumn = 2;

    explicit CSettingsMachinePage(int& activeKind);

    void SetDeviceId(uint32_t id) { deviceId_ = id; }
    // The options text from the ultrasonic double-feed, card-reader and franking flags.
    void SetOptions(bool ultrasonicDfd, bool magCard, bool franking);
    void SetDeviceFolder(const std::string& folder) { deviceFolder_ = folder; }
    void SetHistoricalText(std::string text) { historicalText_ = std::move(text); }
    // One row per record; the page writes the actual values back into `records` when left.
    void SetFwParams(int count, std::vector<_AParameter>* records);
    // Opens a folder in the file browser (the program's; none in tests).
    void SetFolderOpener(std::function<void(const std::string&)> open) { openFolder_ = std::move(open); }

    // Window creation: asks the device for its identification texts.
    void OnInitDialog(DeviceApi& api);
    void OnSetActive() { activeKind_ = 6; }
    // The edited actual values go back into the records.
    void OnKillActive();

    // What the page shows.
    const std::string& Model() const { return model_; }
    const std::string& Serial() const { return serial_; }
    const std::string& ApiRelease() const { return apiRelease_; }
    const std::string& EngineRelease() const { return engineRelease_; }
    const std::string& DriverRelease() const { return driverRelease_; }
    const std::string& Firmware() const { return firmware_; }
    const std::string& OptionsText() const { return options_; }
    const std::string& HistoricalText() const { return historicalText_; }
    int EngineType() const { return engineType_; }
    bool ListShown() const { return count_ > 0; }
    const std::vector<Row>& Rows() const { return rows_; }

    // The list's selection and the value edit.
    void SelectRow(int row);
    const std::string& SelectedId() const { return selectedId_; }
    const std::string& SelectedDescription() const { return selectedDescription_; }
    const std::string& ValueText() const { return valueText_; }
    bool ValueEnabled() const { return valueEnabled_; }
    void EditValue(const std::string& text);

    // "Save Historical Data": "<DeviceFolder>/Log/<serial>_HIST.txt", then the folder is
    // opened. False (nothing written) when the file cannot be made or the serial number holds
    // more than letters, digits, '-' and '_' (it names the file).
    bool SaveHistoricalData();
    std::string HistoricalFilePath() const;

private:
    int& activeKind_;
    uint32_t deviceId_ = 0;
    int engineType_ = -1;
    int count_ = -1;
    std::vector<_AParameter>* records_ = nullptr;
    std::vector<Row> rows_;
    std::string deviceFolder_;
    std::string historicalText_;
    std::string options_;
    std::string model_ = "XXXX", serial_ = "XXXXXXXXXX", apiRelease_ = "X.X.X.X", engineRelease_ = "X.X.X.X",
                driverRelease_ = "X.X.X.X", firmware_ = "X.X.X.X";
    std::string selectedId_, selectedDescription_, valueText_;
    bool valueEnabled_ = false;
    std::function<void(const std::string&)> openFolder_;
};

}  // namespace demo
