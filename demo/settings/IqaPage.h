// The settings sheet's image-quality page without widgets: per image (Front 1, Front 2,
// Rear 1, Rear 2) which of the sixteen tests run and their thresholds, kept in one panel per
// test and written back into the sheet's table when the page is left.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "model/IqaTable.h"
#include "settings/SettingsSheet.h"

namespace demo {

class CSettingsIqaPage {
public:
    static constexpr int kMaxProperties = 8;
    struct TestInfo {
        int32_t number;
        const char* name;                     // in the "Select Test" list
        std::vector<const char*> properties;  // in table order
    };
    // The sixteen tests in list order.
    static const std::vector<TestInfo>& Tests();
    static const char* const kImageNames[kIqaSlots];

    CSettingsIqaPage();

    void TakeFeatureRecord(const DeviceFeatureRecord& features) { features_ = features; }
    void SetChequeRecord(const _DeviceParameters* record) { record_ = record; }
    // Keeps the table and loads every entry into the panels.
    void TakeIqaTable(IqaTables* tables);
    void SetActiveKind(int* cell) { activeKind_ = cell; }

    void OnSetActive();
    // Every panel's values into the table.
    void OnKillActive();

    // The "Image" list and its selection (-1 none), the "Select Test" selection.
    const std::vector<std::string>& Images() const { return images_; }
    int ImageSelection() const { return image_; }
    int TestSelection() const { return test_; }
    bool ControlsEnabled() const { return !images_.empty(); }
    void SelectImage(int index);
    void SelectTest(int index);

    // The test shown: "Enable", the property labels and edits (one per property).
    bool Enabled() const { return enabled_; }
    const std::vector<std::string>& PropertyNames() const { return names_; }
    const std::vector<std::string>& PropertyTexts() const { return texts_; }
    bool PropertiesEnabled() const { return enabled_; }
    void ClickEnable(bool checked);
    void EditProperty(int index, const std::string& text);
    void EnableAll() { SetAll(1); }
    void DisableAll() { SetAll(0); }

private:
    struct Panel {
        std::array<int32_t, kIqaSlots> enable{};
        std::array<std::array<int32_t, kMaxProperties>, kIqaSlots> values{};
    };
    int Slot() const;  // the current image's group: 0 Front 1, 1 Front 2, 2 Rear 1, 3 Rear 2
    void ShowTest();
    void ReadBack();
    void SetAll(int32_t word);

    DeviceFeatureRecord features_{};
    const _DeviceParameters* record_ = nullptr;
    IqaTables* tables_ = nullptr;
    int* activeKind_ = nullptr;
    std::vector<Panel> panels_;
    std::vector<std::string> images_;
    int image_ = -1;
    int test_ = 0;
    bool enabled_ = false;
    std::vector<std::string> names_, texts_;
};

}  // namespace demo
