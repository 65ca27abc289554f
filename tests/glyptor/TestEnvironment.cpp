// The test programs of the code-line reader run OpenCV on the calling thread only: its worker
// pool (TBB) is not instrumented, and ThreadSanitizer would take the pool's hand-offs for races.
// GDAL, which OpenCV's image codecs load, takes two of its own locks in both orders while it
// starts; that is not ours to mend.
#include <opencv2/core.hpp>

namespace {

const bool g_serialOpenCv = [] {
    cv::setNumThreads(1);
    return true;
}();

}  // namespace

// Read by ThreadSanitizer at start-up, when the program is built with it.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() { return "deadlock:libgdal.so\n"; }
