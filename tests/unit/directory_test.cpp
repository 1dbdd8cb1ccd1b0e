// The real directory listing: which kinds of entry count as plain files.
#include "bindings/directory.hpp"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace skein {
namespace {

namespace fs = std::filesystem;

struct InDirectory {
    fs::path root = fs::temp_directory_path() / ("skein_dir_" + std::to_string(getpid()));
    fs::path before = fs::current_path();
    InDirectory() {
        fs::create_directories(root);
        fs::current_path(root);
    }
    ~InDirectory() {
        fs::current_path(before);
        fs::permissions(root, fs::perms::owner_all);
        fs::remove_all(root);
    }
    std::vector<std::string> listed() {
        std::vector<std::string> names;
        directory::for_each_plain_file([&](std::string_view n) { names.emplace_back(n); });
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST(Directory, ListsRegularFilesAndLinksToThemOnly) {
    InDirectory d;
    std::ofstream("plain.txt") << "x";
    std::ofstream("readonly.txt") << "x";
    fs::permissions("readonly.txt", fs::perms::owner_read);
    std::ofstream(".hidden") << "x";
    fs::create_directory("subdir");
    fs::create_symlink("plain.txt", "link-to-file");
    fs::create_symlink("subdir", "link-to-dir");
    fs::create_symlink("nowhere", "broken-link");
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, "socket");
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(sock);
    EXPECT_EQ(d.listed(), (std::vector<std::string>{"link-to-file", "plain.txt", "readonly.txt"}));
}

TEST(Directory, UnreadableDirectoryListsNothing) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every directory";
    InDirectory d;
    std::ofstream("a.txt") << "x";
    fs::permissions(d.root, fs::perms::owner_write | fs::perms::owner_exec);
    EXPECT_TRUE(d.listed().empty());
}

TEST(Directory, SameFileFollowsTheInode) {
    InDirectory d;
    std::ofstream("one") << "x";
    std::ofstream("two") << "x";
    fs::create_hard_link("one", "also-one");
    EXPECT_TRUE(directory::same_file("one", "also-one"));
    EXPECT_FALSE(directory::same_file("one", "two"));
    EXPECT_FALSE(directory::same_file("one", "missing"));
}

} // namespace
} // namespace skein
