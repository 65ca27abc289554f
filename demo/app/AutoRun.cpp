// The automatic run.
#include "app/AutoRun.h"

#include <QPixmap>
#include <cstdio>

#include "ui/MainSheet.h"

namespace demo {

namespace {

constexpr int kLookMs = 250;
// Time for the last document's previews to be drawn before the picture is taken.
constexpr int kSettleMs = 1000;
// A feeding run without a new document for this long has emptied the feeder.
constexpr int kIdleMs = 4000;

}  // namespace

AutoRun::AutoRun(MainSheet& sheet, QString screenshot, int limitSeconds)
    : sheet_(sheet), screenshot_(std::move(screenshot)), limitMs_(limitSeconds * 1000) {
    connect(&timer_, &QTimer::timeout, this, &AutoRun::Look);
    timer_.start(kLookMs);
}

void AutoRun::Look() {
    elapsedMs_ += kLookMs;
    if (finished_) return;
    const auto pages = sheet_.Sheet().Pages();
    CDemoPage* page = pages.empty() ? nullptr : pages.front();
    if (page && !started_ && page->Connected() && page->Buttons().startEnabled && !page->Busy()) {
        page->OnStart();
        started_ = page->Busy();
        return;
    }
    if (started_ && page) {
        const size_t documents = page->Tree().Children(CDocumentTree::kNone).size();
        idleMs_ = documents == documents_ ? idleMs_ + kLookMs : 0;
        documents_ = documents;
        if (page->Busy() && documents > 0 && idleMs_ >= kIdleMs) page->OnStart();
        if (!page->Busy()) return Finish(documents > 0);
    }
    if (elapsedMs_ >= limitMs_) Finish(false);
}

void AutoRun::Finish(bool fed) {
    finished_ = true;
    timer_.stop();
    if (screenshot_.isEmpty()) {
        result_ = fed ? 0 : 1;
        return;
    }
    QTimer::singleShot(kSettleMs, this, [this, fed] {
        const auto pages = sheet_.Sheet().Pages();
        // The document tree the picture shows, in the page's Log folder.
        if (!pages.empty() && pages.front()->TreeShown()) pages.front()->SaveLog();
        const bool saved = sheet_.grab().save(screenshot_, "PNG");
        std::printf("Screenshot: %s\n", saved ? qPrintable(screenshot_) : "(not saved)");
        if (!pages.empty()) std::printf("Output folder: %s\n", pages.front()->DeviceFolder().c_str());
        if (!fed) std::printf("The scanner did not finish feeding in time.\n");
        std::fflush(stdout);
        result_ = fed && saved ? 0 : 1;
        sheet_.close();
    });
}

}  // namespace demo
