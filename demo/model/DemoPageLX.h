// The device page of Lorix scanners: pockets by the pocketing mode when the scanner has two,
// the reading details of each code line, the ultrasonic double-feed figures, the magnetic
// card's decoded text and raw data, and its usage record.
#pragma once

#include "model/DemoPageReceipt.h"

namespace demo {

class CDemoPageLX : public CDemoPageReceipt {
public:
    CDemoPageLX(DeviceApi& api, std::string serial, const DemoOptions& options);
    void OnSettings() override;
    void OnSetActive() override;

private:
    void ItemOutput(uint32_t documentId) override;
    void OnCodelineEvent(uint32_t documentId) override;
    void OnSorterException(uint32_t deviceError) override;
    void OnMagCard(uint32_t status) override;
    void LogUltrasonicFigures();
};

}  // namespace demo
