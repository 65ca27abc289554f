// The device pages of the Halvo, Halvo Jr, Tavik and Lorix page scanners: buttons on while
// connected, the printer decision on the new document or at the pocket decision, pockets by
// the pocketing mode (by document type on Tavik and Lorix page scanners), franking at the
// downstream-options event, and the usage counters of the Machine page. The Lorix page
// scanner also shows whether a chip card is in its reader.
#pragma once

#include "model/DemoPage.h"

namespace demo {

class CDemoPageSorter : public CDemoPage {
public:
    // Engine types EngineTypeHalvo, EngineTypeHalvoJr, EngineTypeTavik, EngineTypeLorixPage.
    CDemoPageSorter(DeviceApi& api, int engineType, std::string serial, const DemoOptions& options);
    void OnDeviceMessage(WPARAM code, LPARAM data) override;
    void OnSettings() override;
    bool OnKeyUp(PageKey key) override;
    void OnSetActive() override;
    void OnKillActive() override;

private:
    void SetItemOutput(uint32_t documentId);
    void DownstreamOptions(uint32_t documentId);
    bool Halvo() const { return EngineIndex() == EngineTypeHalvo; }
    bool PocketsByType() const { return EngineIndex() == EngineTypeTavik || EngineIndex() == EngineTypeLorixPage; }
    bool ChipCard() const { return EngineIndex() == EngineTypeLorixPage; }
};

}  // namespace demo
