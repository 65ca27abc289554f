// The API library's detach, as a host's process ends.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/ChildProcess.h"
#include "support/TestFolders.h"

namespace sorvel::test {
namespace {

// The host's folders go while the library is loaded (as a test's teardown removes them), then
// the process ends: the library's detach makes nothing new. Its logger goes after the members
// that log as they end (the dashboard), so no line logged after it makes a new logger, whose
// lock file would bring the removed runtime folder back.
TEST(ApiLibraryDetach, MakesNoFileAfterTheHostsFoldersWentAway) {
    TestFolders folders;
    ASSERT_EQ(RunChild({"load-remove-exit", SORVEL_API_LIBRARY, folders.Root()}), 0);
    EXPECT_FALSE(std::filesystem::exists(folders.Root()));
}

}  // namespace
}  // namespace sorvel::test
