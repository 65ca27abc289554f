// Module loading by full path only.
#include <gtest/gtest.h>

#include "platform/module.h"
#include "platform/sync.h"

namespace {

TEST(Module, LoadsByFullPathAndBindsByName) {
    HMODULE module = LoadLibrary(SORVEL_TEST_MODULE);
    ASSERT_NE(module, nullptr) << platform::LastLoadError();
    auto answer = reinterpret_cast<int (*)()>(GetProcAddress(module, "TestModuleAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(GetProcAddress(module, "NoSuchEntry"), nullptr);
    char path[4096];
    EXPECT_GT(GetModuleFileName(module, path, sizeof path), 0u);
    EXPECT_STREQ(path, SORVEL_TEST_MODULE);
    EXPECT_TRUE(FreeLibrary(module));
}

TEST(Module, NamesWithoutAFolderAreNeverSearchedFor) {
    const std::string path = SORVEL_TEST_MODULE;
    const std::string folder = path.substr(0, path.rfind('/'));
    const std::string file = path.substr(path.rfind('/') + 1);
    EXPECT_EQ(LoadLibrary(file.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(LoadLibrary("libc.so.6"), nullptr);
    EXPECT_EQ(platform::LoadLibraryFromFolder(folder, "../" + file), nullptr);
    HMODULE module = platform::LoadLibraryFromFolder(folder, file);
    ASSERT_NE(module, nullptr);
    FreeLibrary(module);
    EXPECT_EQ(platform::LoadLibraryFromFolder(folder, "libAbsent.so"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace

namespace {

TEST(Module, AttachRunsOnceAndARefusingLibraryIsNotLoaded) {
    HMODULE first = LoadLibrary(SORVEL_TEST_MODULE);
    HMODULE second = LoadLibrary(SORVEL_TEST_MODULE);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first, second);
    auto attached = reinterpret_cast<int (*)()>(GetProcAddress(first, "TestModuleAttached"));
    EXPECT_EQ(attached(), 1);
    FreeLibrary(second);
    EXPECT_EQ(attached(), 1) << "still loaded once";
    FreeLibrary(first);

    setenv("TEST_MODULE_REFUSE", "1", 1);
    EXPECT_EQ(LoadLibrary(SORVEL_TEST_MODULE), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
    unsetenv("TEST_MODULE_REFUSE");
    HMODULE again = LoadLibrary(SORVEL_TEST_MODULE);
    ASSERT_NE(again, nullptr);
    FreeLibrary(again);
}

}  // namespace
