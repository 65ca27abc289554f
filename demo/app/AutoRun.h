// The demo's automatic run, as its command line asks for it: "/feed" starts feeding on the
// first page once its scanner is on line; a hopper run ends by itself once the feeder is
// empty, a hand-drop run is stopped when no document has come for a few seconds;
// "/settings=<tab>" then opens the page's settings sheet on that tab, and "/snippets" its
// snippet editor ("Manage Snippets ..."); "/screenshot=<file>" saves a picture of the window
// shown last (the snippet editor or the sheet when they were opened, else the main window,
// after the document tree's log), says where it and the device folder are, and closes the demo.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QWidget;

namespace demo {

class MainSheet;
class CDemoPage;

struct AutoRunSteps {
    bool feed = false;
    QString settingsTab;    // empty: the sheet is not opened
    QString screenshot;     // empty: no picture, the demo stays open
    bool snippets = false;  // the tab's snippet editor is opened
    int limitSeconds = 240;
};

class AutoRun : public QObject {
    Q_OBJECT
public:
    AutoRun(MainSheet& sheet, AutoRunSteps steps);
    // 0 when every step asked for was done (the run fed, the sheet showed its tab, the
    // picture was saved).
    int Result() const { return result_; }

private:
    void Look();
    void Fed(CDemoPage& page, bool fed);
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
    AutoRunSteps steps_;
    QTimer timer_;
    int elapsedMs_ = 0;
    bool started_ = false;
    bool feeding_ = false;
    size_t documents_ = 0;
    int idleMs_ = 0;
    bool finished_ = false;
    bool ok_ = true;
    bool sheetShown_ = false;
    bool snippetsShown_ = false;
    int result_ = 1;
};

}  // namespace demo
