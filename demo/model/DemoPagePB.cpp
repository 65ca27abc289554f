// The Pemba device page.
#include "model/DemoPagePB.h"

namespace demo {

CDemoPagePB::CDemoPagePB(DeviceApi& api, std::string serial, const DemoOptions& options)
    : CDemoPage(api, EngineTypePemba, std::move(serial), options) {
    SetPreviewFlag(false);
}

void CDemoPagePB::OnDeviceMessage(WPARAM code, LPARAM data) {
    CDemoPage::OnDeviceMessage(code, data);
    switch (code) {
        case DeviceEventConnected: EnableEject(true); break;
        case DeviceEventDisconnected:
            EnableEject(false);
            DestroyThisPage();
            break;
        case DeviceEventDocCompleted:
            if (Record(KindCheque).OneDoc) EnableEject(true);
            break;
        default: break;
    }
}

bool CDemoPagePB::OnKeyUp(PageKey key) {
    if (key == PageKey::F9 && !Busy() && Buttons().ejectEnabled) OnEject();
    return CDemoPage::OnKeyUp(key);
}

}  // namespace demo
