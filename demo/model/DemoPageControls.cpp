// The device page's keys, its Eject and Print commands, and the chip-card presence display
// that the page classes share.
#include "model/DemoPage.h"
#include "model/Printf.h"
#include "model/Receipt.h"
#include "platform/clock.h"

namespace demo {

namespace {

// PC/SC results the presence display names.
constexpr int32_t kCardUnresponsive = static_cast<int32_t>(0x80100065);
constexpr int32_t kCardUnpowered = static_cast<int32_t>(0x80100066);
constexpr int32_t kCardRemoved = static_cast<int32_t>(0x80100069);
constexpr int32_t kNoService = static_cast<int32_t>(0x8010001D);
constexpr int32_t kUnknownReader = static_cast<int32_t>(0x80100009);
constexpr int32_t kNoReaders = static_cast<int32_t>(0x8010002E);

}  // namespace

bool CDemoPage::OnKeyUp(PageKey key) {
    if (key == PageKey::F5 && (buttons_.startEnabled || buttons_.stopEnabled)) {
        OnStart();
        return true;
    }
    // F7 runs the common Settings command, without the page class's own steps.
    if (key == PageKey::F7) {
        if (!busy_ && buttons_.settingsEnabled && !settings_->IsOpen()) CDemoPage::OnSettings();
        return true;
    }
    return false;
}

bool CDemoPage::HasRejectSymbol() const {
    const _DeviceParameters& cheque = records_[KindCheque];
    return cheque.MicrEnable && codeline_.find(static_cast<char>(cheque.MicrRejectSymbol)) != std::string::npos;
}

void CDemoPage::SetPreviewFlag(bool on) {
    previewFlag_ = on;
    for (size_t k = 1; k < previews_.size(); ++k) previews_[k].shown = previews_[k].shown && on;
    Changed(PageObserver::kPreviews);
}

void CDemoPage::SetEjectPrint(bool eject, bool print) {
    buttons_.ejectEnabled = eject && HasEject();
    buttons_.printEnabled = print && HasPrint();
    Changed(PageObserver::kButtons);
}

void CDemoPage::FreeTrackEject() {
    if (api_.FreeTrack(deviceId_, 1)) {
        AddMessage("FreeTrack Successful");
        status_[kStatusFeeding] = "ONLINE";
        Changed(PageObserver::kStatus);
    } else {
        AddMessage("FreeTrack failed");
        LogLastError();
    }
}

void CDemoPage::PrintReceipt() {
    std::unique_ptr<PrinterSurface> surface = receiptTarget_ ? receiptTarget_() : nullptr;
    if (!surface) return;  // cancelled, or nowhere to print
    SYSTEMTIME now;
    GetLocalTime(&now);
    CReceiptPrinterDC printer(*surface);
    if (!demo::PrintReceipt(printer, "Corvan OmnelDemo", *blocks_[KindCheque], tree_,
                            {static_cast<int>(now.wHour), static_cast<int>(now.wMinute), static_cast<int>(now.wMonth),
                             static_cast<int>(now.wDay), static_cast<int>(now.wYear)}))
        AddMessage("The receipt could not be printed");
}

void CDemoPage::StartPresenceTimer() {
    if (presenceTimerRunning_) return;
    presenceTimerRunning_ = true;
    if (observer_) observer_->PresenceTimer(true);
}

void CDemoPage::StopPresenceTimer() {
    if (!presenceTimerRunning_) return;
    presenceTimerRunning_ = false;
    if (observer_) observer_->PresenceTimer(false);
}

void CDemoPage::OnPresenceTimer() {
    StopPresenceTimer();
    const int32_t result = cardReader_ ? cardReader_->Probe() : kNoService;
    std::string& text = status_[kStatusDevice];
    if (!(result == lastCardResult_ && text.find('/') != std::string::npos) && !text.empty()) {
        // Without a reader or the PC/SC service the page says so once and goes on.
        if (result != lastCardResult_ && (result == kNoService || result == kUnknownReader || result == kNoReaders))
            AddMessage(result == kNoService ? "SmartCard: the PC/SC service is not running"
                                            : "SmartCard: the reader is not connected");
        lastCardResult_ = result;
        const size_t slash = text.find('/');
        if (slash != std::string::npos) {
            const size_t blank = text.rfind(' ', slash);
            text.erase(blank != std::string::npos ? blank : slash);
        }
        if (result == 0) text += " / SmartCard Inserted";
        else if (result == kCardUnresponsive || result == kCardUnpowered) text += " / SmartCard Badly Inserted";
        else if (result == kCardRemoved) text += " / SmartCard Not Inserted";
        Changed(PageObserver::kStatus);
    }
    StartPresenceTimer();
}

}  // namespace demo
