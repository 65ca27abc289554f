// The demo's automatic run, as its command line asks for it: "/feed" starts feeding on the
// first page once its scanner is on line ("/hopper": in hopper mode); a hopper run ends by
// itself once the feeder is empty, a hand-drop run is stopped when no document has come for a
// few seconds. A run that ends in an exception that the deck ("/deck=<file>") plans is
// recovered from as an operator does, by freeing the track and starting again, or, on a page
// that cannot free the track (the operator's hands clear it), ends there; the summary of
// what the page saw is printed once the feeding is over. "/settings=<tab>" then opens the
// page's settings sheet on that tab, and "/snippets" its snippet editor ("Manage Snippets
// ..."); "/screenshot=<file>" saves a picture of the window shown last (the snippet editor or
// the sheet when they were opened, else the main window, after the document tree's log), says
// where it and the device folder are, and closes the demo.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/DeckPlan.h"

class QWidget;

namespace demo {

class MainSheet;
class CDemoPage;
class DeviceApi;

struct AutoRunSteps {
    bool feed = false;
    bool hopper = false;           // the page's cheques are fed in hopper mode
    std::optional<DeckPlan> plan;  // the faults the scanner's deck plans
    QString settingsTab;           // empty: the sheet is not opened
    QString screenshot;            // empty: no picture, the demo stays open
    bool snippets = false;         // the tab's snippet editor is opened
    int limitSeconds = 240;
};

class AutoRun : public QObject {
    Q_OBJECT
public:
    AutoRun(MainSheet& sheet, DeviceApi& api, AutoRunSteps steps);
    // 0 when every step asked for was done (the run fed without a fault, the sheet showed its
    // tab, the picture was saved).
    int Result() const { return result_; }

private:
    void Look();
    void StartRun(CDemoPage& page);
    // Once the scanner is on line again after a planned fault: the track freed, feeding started.
    void Recover(CDemoPage& page);
    // A run of the page went on, or ended: then the deck is done, or a planned fault is
    // recovered from, or the feeding is over with a fault.
    void FollowRun(CDemoPage& page);
    void Fed(CDemoPage& page, bool fed);
    void PrintSummary(const CDemoPage& page);
    void OpenSettings(CDemoPage& page);
    void SettingsShown();
    void OpenSnippets(QWidget& tab, const QString& title);
    void PictureOfSnippets();
    // Saves the window's picture into the screenshot file and says so.
    bool SavePicture(QWidget& window);
    // A picture was asked for: the windows opened for it are closed again.
    bool Unattended() const { return !steps_.screenshot.isEmpty(); }
    void Finish();

    MainSheet& sheet_;
    DeviceApi& api_;
    AutoRunSteps steps_;
    QTimer timer_;
    int elapsedMs_ = 0;
    bool started_ = false;
    bool feeding_ = false;
    size_t documents_ = 0;
    int idleMs_ = 0;
    size_t runFirstException_ = 0;  // the page's first exception of the current run
    size_t exceptionsSeen_ = 0;
    int quietMs_ = 0;                             // since the last exception of an ended run
    std::map<uint32_t, size_t> recoveries_;       // by the device error of the run's end
    std::string recovering_;                      // the planned fault recovered from; empty: none
    const DeckPlan::Fault* stoppedAt_ = nullptr;  // the planned fault that ended the feeding for good
    int recoveringMs_ = 0;
    std::vector<std::string> faults_;  // of the feeding, beside those of the summary
    bool finished_ = false;
    bool ok_ = true;
    bool sheetShown_ = false;
    bool snippetsShown_ = false;
    int result_ = 1;
};

}  // namespace demo
