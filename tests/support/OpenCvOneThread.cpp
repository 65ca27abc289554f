// Linked into a test program, runs OpenCV's loops on the calling thread: its pool's threads
// (TBB) are invisible to ThreadSanitizer, which makes them slow there and reports them falsely.
#include <opencv2/core.hpp>

namespace {

const int kOneThread = (cv::setNumThreads(0), 0);

}  // namespace
