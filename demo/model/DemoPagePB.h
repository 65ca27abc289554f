// The device page of Pemba scanners: the Eject button (on while connected and after each
// document in one-document mode, F9), and the main preview alone.
#pragma once

#include "model/DemoPage.h"

namespace demo {

class CDemoPagePB : public CDemoPage {
public:
    CDemoPagePB(DeviceApi& api, std::string serial, const DemoOptions& options);
    void OnDeviceMessage(WPARAM code, LPARAM data) override;
    bool OnKeyUp(PageKey key) override;
    bool HasEject() const override { return true; }
    void OnEject() override { FreeTrackEject(); }
    void EnableEject(bool on) { SetEjectPrint(on, false); }
};

}  // namespace demo
