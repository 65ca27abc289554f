// The demo's automatic run ("/feed", "/screenshot=<file>"): starts feeding on the first page
// once its scanner is on line and, when no document has come for a few seconds (the feeder is
// empty), stops it, saves the document tree's log and a picture of the window, says where it
// and the device folder are, and closes the demo.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

namespace demo {

class MainSheet;

class AutoRun : public QObject {
    Q_OBJECT
public:
    // `screenshot` empty: feeding only, the demo stays open.
    AutoRun(MainSheet& sheet, QString screenshot, int limitSeconds = 240);
    // 0 when the run fed and (if asked) the picture was saved.
    int Result() const { return result_; }

private:
    void Look();
    void Finish(bool fed);

    MainSheet& sheet_;
    QString screenshot_;
    QTimer timer_;
    int elapsedMs_ = 0;
    int limitMs_;
    bool started_ = false;
    size_t documents_ = 0;
    int idleMs_ = 0;
    bool finished_ = false;
    int result_ = 1;
};

}  // namespace demo
