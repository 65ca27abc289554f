// The automatic run.
#include "app/AutoRun.h"

#include <QApplication>
#include <QPixmap>
#include <cstdio>

#include "ui/MainSheet.h"
#include "ui/SettingsDialog.h"

namespace demo {

namespace {

constexpr int kLookMs = 250;
// Time for the last document's previews, or the sheet's page, to be drawn before the picture.
constexpr int kSettleMs = 1000;
// A feeding run without a new document for this long has emptied the feeder. A loaded machine
// (or a sanitizer build) can take several seconds for one cheque's images and code line.
constexpr int kIdleMs = 10000;

SettingsDialog* OpenSettingsDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<SettingsDialog*>(widget); dialog && dialog->isVisible()) return dialog;
    return nullptr;
}

}  // namespace

AutoRun::AutoRun(MainSheet& sheet, AutoRunSteps steps) : sheet_(sheet), steps_(std::move(steps)) {
    connect(&timer_, &QTimer::timeout, this, &AutoRun::Look);
    timer_.start(kLookMs);
}

void AutoRun::Look() {
    elapsedMs_ += kLookMs;
    if (finished_) return;
    const auto pages = sheet_.Sheet().Pages();
    CDemoPage* page = pages.empty() ? nullptr : pages.front();
    if (page && !started_ && page->Connected() && page->Buttons().startEnabled && !page->Busy()) {
        if (!steps_.feed) {
            started_ = true;
            return Fed(*page, true);
        }
        page->OnStart();
        started_ = feeding_ = page->Busy();
        return;
    }
    if (feeding_ && page) {
        const size_t documents = page->Tree().Children(CDocumentTree::kNone).size();
        idleMs_ = documents == documents_ ? idleMs_ + kLookMs : 0;
        documents_ = documents;
        if (page->Busy() && documents > 0 && idleMs_ >= kIdleMs) page->OnStart();
        if (!page->Busy()) {
            feeding_ = false;
            return Fed(*page, documents > 0);
        }
    }
    if (elapsedMs_ >= steps_.limitSeconds * 1000) {
        std::printf(steps_.feed ? "The scanner did not finish feeding in time.\n"
                                : "The scanner did not come on line in time.\n");
        ok_ = false;
        Finish();
    }
}

void AutoRun::Fed(CDemoPage& page, bool fed) {
    if (!fed) {
        std::printf("The scanner did not finish feeding in time.\n");
        ok_ = false;
    }
    if (steps_.settingsTab.isEmpty()) return Finish();
    OpenSettings(page);
}

void AutoRun::OpenSettings(CDemoPage& page) {
    // The sheet runs modally: nothing to look at meanwhile.
    timer_.stop();
    const auto tab = TabNamed(steps_.settingsTab.toStdString());
    if (!tab) {
        std::printf("The settings sheet has no tab \"%s\".\n", qPrintable(steps_.settingsTab));
        ok_ = false;
        return Finish();
    }
    page.Settings().SetStartTab(*tab);
    if (!steps_.screenshot.isEmpty()) QTimer::singleShot(kSettleMs, this, &AutoRun::PictureOfSettings);
    page.OnSettings();
    if (!steps_.screenshot.isEmpty() && !pictureTaken_) {
        std::printf("The settings sheet did not open.\n");
        ok_ = false;
    }
    Finish();
}

void AutoRun::PictureOfSettings() {
    SettingsDialog* dialog = OpenSettingsDialog();
    if (finished_ || !dialog) return;
    pictureTaken_ = true;
    const QString asked = QString::fromUtf8(TabTitle(*TabNamed(steps_.settingsTab.toStdString())));
    const QString shown = dialog->Tabs()->tabText(dialog->Tabs()->currentIndex());
    if (shown != asked) {
        std::printf("The settings sheet of this scanner has no tab \"%s\".\n", qPrintable(asked));
        ok_ = false;
    } else if (dialog->grab().save(steps_.screenshot, "PNG")) {
        std::printf("Screenshot: %s\n", qPrintable(steps_.screenshot));
    } else {
        std::printf("Screenshot: (not saved)\n");
        ok_ = false;
    }
    std::fflush(stdout);
    dialog->reject();
}

void AutoRun::Finish() {
    finished_ = true;
    timer_.stop();
    if (steps_.screenshot.isEmpty()) {
        result_ = ok_ ? 0 : 1;
        return;
    }
    const auto pages = sheet_.Sheet().Pages();
    if (!steps_.settingsTab.isEmpty()) {
        if (!pages.empty()) std::printf("Output folder: %s\n", pages.front()->DeviceFolder().c_str());
        std::fflush(stdout);
        result_ = ok_ ? 0 : 1;
        sheet_.close();
        return;
    }
    QTimer::singleShot(kSettleMs, this, [this] {
        const auto pages = sheet_.Sheet().Pages();
        // The document tree the picture shows, in the page's Log folder.
        if (!pages.empty() && pages.front()->TreeShown()) pages.front()->SaveLog();
        const bool saved = sheet_.grab().save(steps_.screenshot, "PNG");
        std::printf("Screenshot: %s\n", saved ? qPrintable(steps_.screenshot) : "(not saved)");
        if (!pages.empty()) std::printf("Output folder: %s\n", pages.front()->DeviceFolder().c_str());
        std::fflush(stdout);
        result_ = ok_ && saved ? 0 : 1;
        sheet_.close();
    });
}

}  // namespace demo
