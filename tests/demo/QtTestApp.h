// The one Qt application of a test program, on the offscreen platform, made when first asked.
#pragma once

class QApplication;

namespace sorvel::test {

QApplication& QtTestApp();
// Handles the application's pending events for `ms` milliseconds.
void ProcessEvents(int ms);

}  // namespace sorvel::test
