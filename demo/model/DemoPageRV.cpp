// The Quirn device page.
#include "model/DemoPageRV.h"

namespace demo {

namespace {

// At this speed or below the printer decision waits for the document's own pocket decision.
constexpr int kSlowScanner = 60;
constexpr uint32_t kErrorSorter = 7;
// The sorter error's third byte of a double feed.
constexpr uint32_t kDoubleFeed = 0x09;

}  // namespace

CDemoPageRV::CDemoPageRV(DeviceApi& api, std::string serial, const DemoOptions& options)
    : CDemoPage(api, EngineTypeQuirn, std::move(serial), options) {
    SetFirstImagesThreshold(2);
}

void CDemoPageRV::OnDeviceMessage(WPARAM code, LPARAM data) {
    CDemoPage::OnDeviceMessage(code, data);
    if (stopRequested_) stopRequested_ = false;
    const auto id = static_cast<uint32_t>(data);
    switch (code) {
        case DeviceEventConnected:
            maxDpm_ = 0;
            api_.GetMaxDPM(DeviceId(), &maxDpm_);
            break;
        case DeviceEventDisconnected: DestroyThisPage(); break;
        case DeviceEventNewDocument:
            if (!LatePrinterDecision() && maxDpm_ > kSlowScanner) PrinterDecision(id, 0);
            break;
        case DeviceEventSetItemOutput:
            SetItemOutput(id);
            RecordDoubleFeedResult();
            break;
        case DeviceEventException: OnException(); break;
        default: break;
    }
}

void CDemoPageRV::OnException() {
    uint32_t deviceError = 0, sorterError = 0;
    api_.GetDeviceError(DeviceId(), &deviceError);
    if (deviceError == kErrorSorter && api_.GetSorterError(DeviceId(), &sorterError) &&
        ((sorterError >> 16) & 0xFF) == kDoubleFeed)
        RecordDoubleFeedResult();
}

void CDemoPageRV::SetItemOutput(uint32_t documentId) {
    const DocKindSettings& cheques = Block(KindCheque);
    const bool rejected = Record(KindCheque).MicrEnable && IsReject(Codeline()) && !Codeline().empty();
    if (cheques.Request && cheques.Vesk && !(cheques.SkipRejected && rejected))
        api_.EnableFranking(DeviceId(), static_cast<uint32_t>(cheques.TrailingEdgeAlign),
                            static_cast<uint32_t>(cheques.FrankingRotations * 65536 + cheques.FrankingPosition));
    if (LatePrinterDecision() || maxDpm_ <= kSlowScanner) PrinterDecision(documentId, 0);

    unsigned char pocket = 1;
    if (Features()[FeatPockets] > 1) {
        uint32_t type = 0;
        api_.GetDocumentType(DeviceId(), documentId, &type);
        pocket = PocketByMode(type == 1 ? 0 : cheques.PocketingMode, documentId, true);
    }
    if (pocket) api_.SetPocket(DeviceId(), documentId, pocket);
}

}  // namespace demo
