// The PATH search that finds the sender.
#include "bindings/process.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace skein {
namespace {

TEST(PathSearch, LooksOnlyWherePathSaysInOrder) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("skein_path_" + std::to_string(getpid()));
    fs::create_directories(root / "a");
    fs::create_directories(root / "b");
    fs::create_directories(root / "c" / "send.exe"); // a directory of that name is no program
    auto make = [](const fs::path& p, bool exec) {
        std::ofstream(p) << "#!/bin/sh\n";
        fs::permissions(p, exec ? fs::perms::owner_all : fs::perms::owner_read);
    };
    make(root / "a" / "send.exe", false); // not executable
    make(root / "b" / "send.exe", true);
    const std::string a = (root / "a").string(), b = (root / "b").string(),
                      c = (root / "c").string();
    EXPECT_EQ(process::find_on_path("send.exe", (c + ":" + a + ":" + b).c_str()),
              (root / "b" / "send.exe").string());
    EXPECT_EQ(process::find_on_path("send.exe", (a + ":" + c).c_str()), std::nullopt);
    const fs::path here = fs::current_path();
    fs::current_path(root / "b");
    EXPECT_EQ(process::find_on_path("send.exe", a.c_str()),
              std::nullopt); // never the current directory
    EXPECT_EQ(process::find_on_path("send.exe", (a + "::").c_str()), "./send.exe");
    EXPECT_EQ(process::find_on_path("send.exe", (a + ":.").c_str()), "./send.exe");
    fs::current_path(here);
    fs::remove_all(root);
}

} // namespace
} // namespace skein
