// The device page of Quirn scanners: pockets by the pocketing mode when the scanner has two
// (cards to pocket 1), the double-feed record of each document in double-feed test mode, the
// magnetic card's text and bit stream, and its usage counters.
#pragma once

#include "model/DemoPageReceipt.h"

namespace demo {

class CDemoPageRV : public CDemoPageReceipt {
public:
    CDemoPageRV(DeviceApi& api, std::string serial, const DemoOptions& options);
    void OnSettings() override;

private:
    void ItemOutput(uint32_t documentId) override;
    void OnSorterException(uint32_t deviceError) override;
    void OnMagCard(uint32_t status) override;
};

}  // namespace demo
