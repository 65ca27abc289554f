// The automatic run.
#include "app/AutoRun.h"

#include <QApplication>
#include <QPixmap>
#include <QPushButton>
#include <cstdio>

#include "app/RunSummary.h"
#include "model/DeviceApi.h"
#include "model/DeviceErrors.h"
#include "ui/MainSheet.h"
#include "ui/SettingsDialog.h"
#include "ui/SnippetsDialog.h"

namespace demo {

namespace {

constexpr int kLookMs = 250;
// Time for the last document's previews, or the sheet's page, to be drawn before the picture.
constexpr int kSettleMs = 1000;
// A hand-drop run without a new document for this long has emptied the feeder (of a deck's plan,
// only once the deck's every document is heard of: a loaded machine or a sanitizer build can take
// longer than this for one cheque's images and code line).
constexpr int kIdleMs = 10000;
// An ended run's exceptions come one after the other (a jam names each document in the track):
// the run is judged once none has come for this long.
constexpr int kExceptionsSettleMs = 500;
// A scanner stops its run after an exception before it is on line again; one that is not on line
// after this long did not recover.
constexpr int kBackOnLineMs = 30000;

// The cheque scanner's run waits for the next cheque by hand (feeding mode 1); in hopper mode
// (0) the scanner ends the run itself once its feeder is empty, however long the cheques take.
bool HandDrop(CDemoPage& page) { return page.Record(KindCheque).FeedingMode != 0; }

// The open window of a kind (the settings sheet, the snippet editor).
template <typename Window>
Window* OpenWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<Window*>(widget); window && window->isVisible()) return window;
    return nullptr;
}

}  // namespace

AutoRun::AutoRun(MainSheet& sheet, DeviceApi& api, AutoRunSteps steps)
    : sheet_(sheet), api_(api), steps_(std::move(steps)) {
    connect(&timer_, &QTimer::timeout, this, &AutoRun::Look);
    timer_.start(kLookMs);
}

void AutoRun::Look() {
    elapsedMs_ += kLookMs;
    if (finished_) return;
    const auto pages = sheet_.Sheet().Pages();
    CDemoPage* page = pages.empty() ? nullptr : pages.front();
    if (page && !started_ && page->Connected() && page->Buttons().startEnabled && !page->Busy()) {
        started_ = true;
        if (!steps_.feed) return Fed(*page, true);
        if (steps_.hopper) page->Record(KindCheque).FeedingMode = 0;
        feeding_ = true;
        StartRun(*page);
        return;
    }
    if (feeding_ && page) FollowRun(*page);
    if (elapsedMs_ >= steps_.limitSeconds * 1000) {
        if (feeding_ && page) {
            faults_.push_back("the scanner did not finish feeding in time");
            PrintSummary(*page);
        } else {
            std::printf(steps_.feed ? "The scanner did not finish feeding in time.\n"
                                    : "The scanner did not come on line in time.\n");
        }
        ok_ = false;
        Finish();
    }
}

void AutoRun::StartRun(CDemoPage& page) {
    runFirstException_ = exceptionsSeen_ = page.Feeds().Exceptions().size();
    quietMs_ = 0;
    page.OnStart();
    if (page.Busy()) return;
    faults_.push_back("feeding did not start (the page's message list says why)");
    feeding_ = false;
    Fed(page, page.Feeds().AnnouncedCount() > 0);
}

void AutoRun::Recover(CDemoPage& page) {
    uint32_t state = 0;
    if (!api_.GetDeviceState(page.DeviceId(), &state) || state != DeviceStateOnLine) {
        if ((recoveringMs_ += kLookMs) < kBackOnLineMs) return;
        faults_.push_back("the scanner did not come back on line after the planned " + recovering_);
        recovering_.clear();
        feeding_ = false;
        return Fed(page, page.Feeds().AnnouncedCount() > 0);
    }
    recovering_.clear();
    // As the operator does: the document left in the track is taken out, feeding starts again.
    if (page.HasEject()) page.OnEject();
    StartRun(page);
}

void AutoRun::FollowRun(CDemoPage& page) {
    if (!recovering_.empty()) return Recover(page);
    const size_t documents = page.Feeds().AnnouncedCount();
    idleMs_ = documents == documents_ ? idleMs_ + kLookMs : 0;
    documents_ = documents;
    if (page.Busy()) {
        const bool deckThrough = !steps_.plan || documents >= steps_.plan->Documents();
        if (documents > 0 && idleMs_ >= kIdleMs && deckThrough && HandDrop(page)) page.OnStart();
        return;
    }
    const auto& exceptions = page.Feeds().Exceptions();
    if (exceptions.size() != exceptionsSeen_) {
        exceptionsSeen_ = exceptions.size();
        quietMs_ = 0;
        return;
    }
    if ((quietMs_ += kLookMs) < kExceptionsSettleMs) return;
    // The first exception of the run that is not the hopper's end tells why it ended.
    const CFeedRecord::Exception* ending = nullptr;
    for (size_t i = runFirstException_; i < exceptions.size() && !ending; ++i)
        if (exceptions[i].error != kErrorFeederEmpty) ending = &exceptions[i];
    // Each run that ends in an exception of an error recovers from the next fault of that error
    // the deck plans.
    if (const DeckPlan::Fault* fault =
            ending && steps_.plan ? steps_.plan->Telling(ending->error, recoveries_[ending->error]) : nullptr) {
        ++recoveries_[ending->error];
        // A page that cannot free the track leaves the fault's document to the operator's hands:
        // the feeding ends there, as planned.
        if (!page.HasEject()) {
            stoppedAt_ = fault;
            feeding_ = false;
            return Fed(page, documents > 0);
        }
        recovering_ = fault->name;
        recoveringMs_ = 0;
        return Recover(page);
    }
    if (ending)
        faults_.push_back("the feeding ended in an exception it did not recover from: " + ending->Said() +
                          " (device error " + std::to_string(ending->error) + ")");
    feeding_ = false;
    Fed(page, documents > 0);
}

void AutoRun::PrintSummary(const CDemoPage& page) {
    RunSummary summary = SummarizeRun(page.Feeds(), steps_.plan ? &*steps_.plan : nullptr, stoppedAt_);
    for (const std::string& line : summary.lines) std::printf("%s\n", line.c_str());
    summary.faults.insert(summary.faults.end(), faults_.begin(), faults_.end());
    for (const std::string& fault : summary.faults) std::printf("Fault: %s\n", fault.c_str());
    std::fflush(stdout);
    if (!summary.faults.empty()) ok_ = false;
}

void AutoRun::Fed(CDemoPage& page, bool fed) {
    if (!fed) faults_.push_back("the scanner fed no document");
    if (steps_.feed) PrintSummary(page);
    // An unattended run says where its files are once it has left its picture.
    if (steps_.feed && !Unattended()) {
        std::printf("Output folder: %s\n", page.DeviceFolder().c_str());
        std::fflush(stdout);
    }
    if (!faults_.empty()) ok_ = false;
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
    if (Unattended() || steps_.snippets) QTimer::singleShot(kSettleMs, this, &AutoRun::SettingsShown);
    page.OnSettings();
    if (Unattended() && !sheetShown_) {
        std::printf("The settings sheet did not open.\n");
        ok_ = false;
    }
    Finish();
}

void AutoRun::SettingsShown() {
    SettingsDialog* dialog = OpenWindow<SettingsDialog>();
    if (finished_ || !dialog) return;
    sheetShown_ = true;
    const QString asked = QString::fromUtf8(TabTitle(*TabNamed(steps_.settingsTab.toStdString())));
    const QString shown = dialog->Tabs()->tabText(dialog->Tabs()->currentIndex());
    if (shown != asked) {
        std::printf("The settings sheet of this scanner has no tab \"%s\".\n", qPrintable(asked));
        ok_ = false;
    } else if (steps_.snippets) {
        OpenSnippets(*dialog->Tabs()->currentWidget(), asked);
    } else if (!SavePicture(*dialog)) {
        ok_ = false;
    }
    std::fflush(stdout);
    if (Unattended()) dialog->reject();
}

void AutoRun::OpenSnippets(QWidget& tab, const QString& title) {
    QPushButton* manage = nullptr;
    for (QPushButton* button : tab.findChildren<QPushButton*>())
        if (button->text() == "Manage Snippets ...") manage = button;
    if (!manage) {
        std::printf("The tab \"%s\" has no snippet editor.\n", qPrintable(title));
        ok_ = false;
        return;
    }
    // The editor runs modally: its picture is taken meanwhile.
    if (Unattended()) QTimer::singleShot(kSettleMs, this, &AutoRun::PictureOfSnippets);
    manage->click();
    if (Unattended() && !snippetsShown_) {
        std::printf("The snippet editor did not open.\n");
        ok_ = false;
    }
}

void AutoRun::PictureOfSnippets() {
    SnippetsDialog* editor = OpenWindow<SnippetsDialog>();
    if (finished_ || !editor) return;
    snippetsShown_ = true;
    if (!SavePicture(*editor)) ok_ = false;
    editor->reject();
}

bool AutoRun::SavePicture(QWidget& window) {
    const bool saved = window.grab().save(steps_.screenshot, "PNG");
    std::printf("Screenshot: %s\n", saved ? qPrintable(steps_.screenshot) : "(not saved)");
    std::fflush(stdout);
    return saved;
}

void AutoRun::Finish() {
    finished_ = true;
    timer_.stop();
    if (!Unattended()) {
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
        // The message list and the document tree, in the page's Log folder; the picture shows
        // the view the page showed.
        if (!pages.empty()) {
            CDemoPage& page = *pages.front();
            const bool tree = page.TreeShown();
            page.ShowTree(!tree);
            page.SaveLog();
            page.ShowTree(tree);
            page.SaveLog();
        }
        const bool saved = SavePicture(sheet_);
        if (!pages.empty()) std::printf("Output folder: %s\n", pages.front()->DeviceFolder().c_str());
        std::fflush(stdout);
        result_ = ok_ && saved ? 0 : 1;
        sheet_.close();
    });
}

}  // namespace demo
