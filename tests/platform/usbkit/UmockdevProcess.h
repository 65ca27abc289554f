// Running a test program under umockdev's preload library, which sends the program's sysfs,
// /dev and uevent traffic to a testbed and the ioctls on its emulated device nodes to their
// handlers.
#pragma once

namespace sorvel::test {

// True when the preload library is mapped into this process.
bool UnderUmockdevPreload();
// Starts this program again (the same arguments) with the preload library and the sanitizer
// options it needs; returns only when that failed, with the exit code to use.
int RestartUnderUmockdev(char** argv);

}  // namespace sorvel::test
