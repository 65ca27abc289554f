// The test programs' Qt application.
#include "QtTestApp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstdlib>

namespace sorvel::test {

QApplication& QtTestApp() {
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "demo_tests";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);  // lives as long as the process
    }();
    return *app;
}

void ProcessEvents(int ms) {
    QElapsedTimer timer;
    timer.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    } while (timer.elapsed() < ms);
}

}  // namespace sorvel::test
