// The device page's Settings command: everything the page knows goes to its settings sheet,
// the sheet runs, and on OK the results come back and the changed firmware parameters and
// the image adjustment go to the device; the parameter record is logged and the receipt
// fields saved either way.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "model/DemoPage.h"
#include "model/ImageFormats.h"
#include "model/Printf.h"
#include "platform/user_prompt.h"
#include "settings/PrinterSetup.h"

namespace demo {

namespace {

// A scanner's list of firmware parameters is read no further than this.
constexpr int kMaxFirmwareParameters = 256;

bool EndsTheList(const _AParameter& p) {
    return p.actual == 0 && p.defaultValue == 0 && p.minimum == 0 && p.maximum == 0;
}

}  // namespace

int CDemoPage::ReadFirmwareParameters(std::vector<_AParameter>& list) {
    list.clear();
    for (int i = 0; i < kMaxFirmwareParameters; ++i) {
        _AParameter parameter{};
        if (!api_.GetSorterParameter(deviceId_, static_cast<unsigned short>(i), &parameter)) {
            list.clear();
            return -1;
        }
        if (EndsTheList(parameter)) return static_cast<int>(list.size());
        list.push_back(parameter);
    }
    AddMessage(Printf("The device lists more than %d firmware parameters: only the first %d are shown",
                      kMaxFirmwareParameters, kMaxFirmwareParameters));
    return static_cast<int>(list.size());
}

void CDemoPage::ExchangeSorterParameters(const std::vector<_AParameter>& sheetList) {
    const size_t count = std::min(fwParams_.size(), sheetList.size());
    for (size_t i = 0; i < count; ++i)
        if (sheetList[i].actual != fwParams_[i].actual)
            api_.SetSorterParameter(deviceId_, static_cast<unsigned short>(i), sheetList[i].actual);
    ReadDoubleFeedOptions();
}

void CDemoPage::ReadDoubleFeedOptions() {
    _AParameter parameter{};
    if (api_.GetSorterParameter(deviceId_, 0, &parameter)) doubleFeedOptions_[0] = parameter.actual != 0;
    if (DeviceType() == 1 && api_.GetSorterParameter(deviceId_, 10, &parameter))
        doubleFeedOptions_[1] = parameter.actual != 0;
}

void CDemoPage::UpdateIqaFlags() {
    for (size_t slot = 0; slot < iqa_.size(); ++slot) {
        bool on = false;
        for (const IqaEntry& e : iqa_[slot]) on = on || (e.kind == 0 && e.value == 1);
        iqaSwitches_[slot] = on;
    }
}

void CDemoPage::LogDeviceParameters(const _DeviceParameters& record) {
    AddMessage(std::string(27, '-'));
    AddMessage("Device Parameter Set");
    AddMessage(Printf("MICR Enable: %d", static_cast<int>(record.MicrEnable)));
    AddMessage(Printf("MICR Font: %d", static_cast<int>(record.MicrFont)));
    AddMessage(Printf("MICR Samples: %d", static_cast<int>(record.MicrSaveSamples)));
    AddMessage(Printf("MICR Spaces: %d", static_cast<int>(record.MicrSpaces)));
    const char* const names[] = {"Front 1", "Front 2", "Rear 1", "Rear 2"};
    const ImageSpec* specs[] = {&record.ImgF1, &record.ImgF2, &record.ImgR1, &record.ImgR2};
    for (int slot = 0; slot < 4; ++slot) {
        const ImageSpec& spec = *specs[slot];
        // A format the name table does not know is shown by its number only.
        const char* name = FormatName(FormatNumber(spec.Format));
        AddMessage(Printf("%s Format: %s  (0x%x)", names[slot], name ? name : "UNKNOWN", spec.Format));
        AddMessage(Printf("%s Res : %d", names[slot], static_cast<int>(spec.Resolution)));
        AddMessage(Printf("%s Paging: %d", names[slot], static_cast<int>(spec.Paging)));
        AddMessage(Printf("%s Quality: %d", names[slot], static_cast<int>(spec.Comp)));
    }
    AddMessage(Printf("One Doc: %d", static_cast<int>(record.OneDoc)));
}

void CDemoPage::LoadPrinterSetup() { CPrinterSetup::Load(*blocks_[KindCheque], printerSetupPath_); }

void CDemoPage::SavePrinterSetup() {
    if (!CPrinterSetup::Save(*blocks_[KindCheque], printerSetupPath_))
        AddMessage("The printer setup file " + printerSetupPath_ + " cannot be written");
}

std::string CDemoPage::CountersText() const {
    std::string text;
    for (const UsageCounter& row : counters_) text += row.label + "\t" + row.value + "\r\n";
    return text;
}

void CDemoPage::OnSettings() {
    fwParamCount_ = ReadFirmwareParameters(fwParams_);
    CSettingsSheet& sheet = *settings_;
    sheet.AllocFwParams(fwParamCount_);
    if (fwParamCount_ > 0) sheet.FwParams() = fwParams_;

    sheet.Features() = features_.record;
    sheet.Record(KindCheque) = records_[KindCheque];
    sheet.Record(KindCard) = records_[KindCard];
    sheet.Record(KindPage) = records_[KindPage];
    for (int kind = 0; kind < kDocumentKinds; ++kind) sheet.Block(kind) = *blocks_[static_cast<size_t>(kind)];
    sheet.Extended() = extended_;
    sheet.SnippetFront() = {snippetFrontImage_, snippetFrontResolution_};
    sheet.SnippetRear() = {snippetRearImage_, snippetRearResolution_};
    sheet.Iqa() = iqa_;
    sheet.SetDeviceId(deviceId_);
    DocKindSettings& sheetCheques = sheet.Block(KindCheque);
    sheetCheques.DeviceId = static_cast<int32_t>(deviceId_);
    // The Machine page's historical data: the usage counters.
    std::snprintf(sheetCheques.HistoricalText, sizeof sheetCheques.HistoricalText, "%s", CountersText().c_str());
    sheet.ActiveKindCell() = ActiveMachine;
    sheet.SetDeviceLinks(&api_, &tree_);
    sheet.AddPage(SettingsTab::Machine);
    sheet.AddPages(0);

    pageShown_ = false;
    const int result = sheet.DoModal();
    if (result == IDOK) {
        records_[KindCheque] = sheet.Record(KindCheque);
        records_[KindCard] = sheet.Record(KindCard);
        records_[KindPage] = sheet.Record(KindPage);
        features_.record = sheet.Features();
        for (int kind = 0; kind < kDocumentKinds; ++kind) *blocks_[static_cast<size_t>(kind)] = sheet.Block(kind);
        extended_ = sheet.Extended();
        iqa_ = sheet.Iqa();
        UpdateIqaFlags();
        ExchangeSorterParameters(sheet.FwParams());
        const DocKindSettings& cheques = *blocks_[KindCheque];
        api_.SetImageAdjustment(deviceId_, cheques.FRONTContrast, cheques.FRONTBrightness, 1);
        api_.SetImageAdjustment(deviceId_, cheques.REARContrast, cheques.REARBrightness, 0);
        if (records_[KindPage].OneDoc || records_[KindCard].OneDoc)
            for (_DeviceParameters& record : records_) record.OneDoc = 1;
    }
    pageShown_ = true;
    sheet.RemovePages(0);
    sheet.RemoveSettingsPage(SettingsTab::Machine);
    sheet.FreeFwParams();
    fwParams_.clear();
    fwParamCount_ = 0;

    LogDeviceParameters(DeviceType() == 5 ? records_[KindPage] : records_[KindCheque]);
    SavePrinterSetup();
    api_.ChangeParameters(deviceId_);
    Changed(PageObserver::kButtons | PageObserver::kPreviews);
}

}  // namespace demo
