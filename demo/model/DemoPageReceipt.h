// What the Quirn and Lorix pages share: the Eject and Print buttons, the printer decision by
// the scanner's speed, franking set up at the start and per document, magnetic-card results,
// the chip-card presence display and their keys. Each family adds its pockets, its counters,
// its card reader's messages and what an exception tells.
#pragma once

#include "model/DemoPage.h"

namespace demo {

class CDemoPageReceipt : public CDemoPage {
public:
    void OnDeviceMessage(WPARAM code, LPARAM data) override;
    void OnStart() override;
    bool OnKeyUp(PageKey key) override;
    void OnKillActive() override;
    bool HasEject() const override { return true; }
    bool HasPrint() const override { return true; }
    void OnEject() override { FreeTrackEject(); }
    void OnPrint() override { PrintReceipt(); }

protected:
    CDemoPageReceipt(DeviceApi& api, int engineType, std::string serial, const DemoOptions& options);

    // The family's own steps at the pocket decision, after the printer decision.
    virtual void ItemOutput(uint32_t documentId) = 0;
    virtual void OnCodelineEvent(uint32_t /*documentId*/) {}
    // An exception with its device error (Eject and Print are on again already).
    virtual void OnSorterException(uint32_t deviceError) = 0;
    virtual void OnMagCard(uint32_t status) = 0;

    // The magnetic-card files of the device folder; empty without one.
    std::string DeviceFile(const char* name) const;
    // Appends "%06u - %s\n" to MagCardResult.txt; writes the 512 bytes to MagCardBitStream.bin.
    void AppendCardText(uint32_t number, const std::string& text) const;
    void WriteBitStream(const char* data, size_t size) const;
    // A message box over the page, only while the page is shown.
    void CardMessage(const std::string& text, UINT icon) const;
    int MaxDpm() const { return maxDpm_; }

private:
    // Per-document franking, unless a rejected document is to be skipped.
    void Franking();

    int maxDpm_ = 0;
};

}  // namespace demo
