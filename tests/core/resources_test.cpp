#include <gtest/gtest.h>

#include "core/platform.h"
#include "core/resources.h"

using namespace murvela;

TEST(ResourcePath, JoinsBesideTheExecutable) {
    struct Case {
        const char* exe;
        char sep;
        const char* rel;
        const char* expected;
    } cases[] = {
        {"C:\\murvela.exe", '\\', "model", "C:\\model"},
        {"C:\\Program Files\\Murvela\\murvela.exe", '\\', "assets/icon.svg",
         "C:\\Program Files\\Murvela\\assets/icon.svg"},
        {"Z:\\a\\b.exe", '\\', "model", "Z:\\a\\model"},
        {"/opt/murvela/murvela", '/', "model", "/opt/murvela/model"},
        {"/murvela", '/', "assets/icon.svg", "/assets/icon.svg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resource_path_for(c.exe, c.sep, c.rel), c.expected) << c.exe;
}

TEST(IsFrozen, OnlyDotExeInAnyCase) {
    EXPECT_TRUE(path_is_frozen("C:\\a\\murvela.exe"));
    EXPECT_TRUE(path_is_frozen("C:\\a\\MURVELA.EXE"));
    EXPECT_TRUE(path_is_frozen("/tmp/x/murvela.Exe"));
    EXPECT_FALSE(path_is_frozen("/tmp/x/murvela"));
    EXPECT_FALSE(path_is_frozen("/tmp/x/murvela.exe.bak"));
    EXPECT_FALSE(path_is_frozen("exe"));
}

TEST(ResourcePath, UsesTheRunningExecutableNotTheWorkingDirectory) {
    const std::string exe = platform::executable_path();
    ASSERT_FALSE(exe.empty());
    const auto dir_end = exe.find_last_of(platform::path_separator());
    EXPECT_EQ(resource_path("model"), exe.substr(0, dir_end + 1) + "model");
}
