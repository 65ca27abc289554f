// The device page of Quirn scanners: pockets, franking and the timing of the printer decision
// by the scanner's speed, and the page goes when its scanner does.
#pragma once

#include "model/DemoPage.h"

namespace demo {

class CDemoPageRV : public CDemoPage {
public:
    CDemoPageRV(DeviceApi& api, std::string serial, const DemoOptions& options);
    void OnDeviceMessage(WPARAM code, LPARAM data) override;

private:
    void SetItemOutput(uint32_t documentId);
    void OnException();

    int maxDpm_ = 0;
};

}  // namespace demo
