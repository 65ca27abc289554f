// libVarnek.so loaded as the engines load it, its symbols local: opening a reader's session keeps
// the OpenBLAS the library links to the calling thread. The program links no BLAS of its own, so
// the only OpenBLAS in the process is the one the library brought, out of the global scope.
#include <gtest/gtest.h>

#include "platform/module.h"

namespace {

TEST(VarnekLoadedLocally, OpeningASessionKeepsTheLibrarysOpenBlasToOneThread) {
    HMODULE varnek = LoadLibrary(VARNEK_LIBRARY);
    ASSERT_NE(varnek, nullptr) << platform::LastLoadError();
    using GetThreads = int (*)();
    using SetThreads = void (*)(int);
    using OpenSession = int (*)(int);
    using CloseSession = void (*)(int);
    // Looked up through the library's handle: the library's dependencies, as its own code sees them.
    const auto getThreads = reinterpret_cast<GetThreads>(GetProcAddress(varnek, "openblas_get_num_threads"));
    const auto setThreads = reinterpret_cast<SetThreads>(GetProcAddress(varnek, "openblas_set_num_threads"));
    const auto open = reinterpret_cast<OpenSession>(GetProcAddress(varnek, "ocr_open_session"));
    const auto close = reinterpret_cast<CloseSession>(GetProcAddress(varnek, "ocr_close_session"));
    ASSERT_TRUE(getThreads && setThreads && open && close);
    // Whatever the machine's cores and the environment say, the library starts with several.
    setThreads(3);
    ASSERT_EQ(getThreads(), 3);

    const int e13b = open(1);
    ASSERT_GE(e13b, 0);
    EXPECT_EQ(getThreads(), 1);
    close(e13b);
    FreeLibrary(varnek);
}

}  // namespace
