// The Halvo, Halvo Jr, Tavik and Lorix page-scanner pages.
#include "model/DemoPageSorter.h"

#include "model/Printf.h"

namespace demo {

namespace {

struct CounterRow {
    const char* label;
    uint32_t index;       // of f107
    bool connectionTime;  // minutes, shown as days, hours and minutes
};
const CounterRow kRows[] = {
    {"Processed Documents:", 2, false},   {"Processed Cards:", 3, false},           {"Connection Time:", 4, true},
    {"Acquired Images:", 8, false},       {"Pocketed Documents:", 13, false},       {"Returned Documents:", 14, false},
    {"Franked Documents Tot:", 9, false}, {"Franked Documents Roller:", 10, false}, {"Jams on Document:", 6, false},
    {"Jams on Cards:", 7, false},
};
// The rows a Lorix page scanner shows.
constexpr bool kPageScannerRows[] = {true, false, true, true, true, true, false, false, true, false};

}  // namespace

CDemoPageSorter::CDemoPageSorter(DeviceApi& api, int engineType, std::string serial, const DemoOptions& options)
    : CDemoPage(api, engineType, std::move(serial), options) {}

void CDemoPageSorter::OnDeviceMessage(WPARAM code, LPARAM data) {
    CDemoPage::OnDeviceMessage(code, data);
    const auto id = static_cast<uint32_t>(data);
    switch (code) {
        case DeviceEventConnected:
            EnableButtons(true);
            if (ChipCard()) StartPresenceTimer();
            break;
        case DeviceEventDisconnected:
            EnableButtons(false);
            if (ChipCard()) StopPresenceTimer();
            DestroyThisPage();
            break;
        case DeviceEventNewDocument:
            if (!LatePrinterDecision()) PrinterDecision(id, 0);
            break;
        case DeviceEventSetItemOutput: SetItemOutput(id); break;
        case DeviceEventDownstreamOptions: DownstreamOptions(id); break;
        default: break;
    }
}

void CDemoPageSorter::SetItemOutput(uint32_t documentId) {
    if (LatePrinterDecision()) PrinterDecision(documentId, 0);
    int32_t mode = Block(KindCheque).PocketingMode;
    if (PocketsByType()) {
        uint32_t type = 0;
        if (!api_.GetDocumentType(DeviceId(), documentId, &type)) type = 0;
        if (type == 1) {
            api_.SetPocket(DeviceId(), documentId, 2);
            return;
        }
        if (type > 2) return;
        mode = Block(type == 2 ? KindPage : KindCheque).PocketingMode;
    }
    if (const unsigned char pocket = PocketByMode(mode, documentId, false))
        api_.SetPocket(DeviceId(), documentId, pocket);
}

void CDemoPageSorter::DownstreamOptions(uint32_t documentId) {
    AddMessage(Printf("MSG: Set downstream options (ID %u)", documentId));
    const DocKindSettings& b = Block(KindCheque);
    if (!b.Request) return;
    const auto trailing = static_cast<uint32_t>(b.TrailingEdgeAlign);
    const auto position = static_cast<uint32_t>(b.FrankingPosition);
    const std::string done = Printf("EnableFranking (ID %u, Trailing %u, Pos %u mm)", documentId, trailing, position);
    if (Halvo()) {
        // Rejected documents stay unfranked when franking is decided per document.
        if (b.Vesk && b.SkipRejected && HasRejectSymbol()) return;
        api_.EnableFranking(DeviceId(), trailing, position);
        return AddMessage(done);
    }
    if (api_.EnableFranking(DeviceId(), trailing, position)) AddMessage(done);
}

void CDemoPageSorter::OnSettings() {
    counters_.clear();
    for (size_t row = 0; row < std::size(kRows); ++row) {
        if (EngineIndex() == EngineTypeLorixPage && !kPageScannerRows[row]) continue;
        uint32_t value = 0;
        api_.f107(DeviceId(), kRows[row].index, &value, 4);
        const std::string shown = kRows[row].connectionTime
                                      ? Printf("%u:%u:%u d:h:m", value / 1440, (value % 1440) / 60, value % 60)
                                      : Printf("%d", static_cast<int>(value));
        counters_.push_back({Printf("%-29s", kRows[row].label), shown});
    }
    CDemoPage::OnSettings();
}

bool CDemoPageSorter::OnKeyUp(PageKey key) {
    // Halvo Jr pages leave Delete, L and X to the common page.
    if (EngineIndex() != EngineTypeHalvoJr) {
        if (key == PageKey::Delete && !Busy()) ClearDisplays();
        if (key == PageKey::L) ShowTree(!TreeShown());
        if (key == PageKey::X && !Busy()) ResetDocuments();
    }
    return CDemoPage::OnKeyUp(key);
}

void CDemoPageSorter::OnSetActive() {
    if (ChipCard()) StartPresenceTimer();
}

void CDemoPageSorter::OnKillActive() {
    if (ChipCard()) StopPresenceTimer();
}

}  // namespace demo
