// send.exe into an Amiga floppy image, run as a program and read back by unadf: new disks,
// names, refusals that leave the image as it was, the lock, signals and senders at once.
#include "sender_support.hpp"
#include "unadf.hpp"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace sender_test;
using test::unadf_read;
using test::UnadfView;

std::string image_env(const fs::path& image) {
    return "SKEINPORT_DEST=" + image.string();
}

// An image holding one file, made by send.exe itself, and read back.
fs::path image_with_a_file(const Scratch& s) {
    fs::path image = s.root / "dest" / "disk.adf";
    s.write(s.root / "src" / "first.txt", "first");
    const Result r = send(s, {"send.exe", "first.txt"}, {image_env(image)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(unadf_read(image.string()).files,
              (std::map<std::string, std::string>{{"first.txt", "first"}}));
    return image;
}

TEST(DiskImageTransport, MissingAdfIsFormattedWithTheLabelAndGetsTheFileWithItsDate) {
    Scratch s;
    const std::string content = std::string(70000, 'a') + "end";
    s.write(s.root / "src" / "Game.exe", content);
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}}; // 2001-09-09 01:46:40 UTC
    ASSERT_EQ(utimensat(AT_FDCWD, (s.root / "src" / "Game.exe").c_str(), times, 0), 0);
    const fs::path image = s.root / "dest" / "games.ADF";
    const Result r = send(s, {"send.exe", "Game.exe"},
                          {image_env(image), "SKEINPORT_LABEL=Work Disk", "TZ=UTC"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "send.exe: Game.exe: made a new disk " + image.string() + " (FFS, double density)\n");
    EXPECT_EQ(fs::file_size(image), 901120u);
    const UnadfView view = unadf_read(image.string());
    EXPECT_TRUE(view.listed) << view.log;
    EXPECT_NE(view.log.find("\"Work Disk\""), std::string::npos) << view.log;
    EXPECT_NE(view.log.find("FFS"), std::string::npos) << view.log;
    EXPECT_NE(view.log.find("2001/09/09   1:46:40  Game.exe"), std::string::npos) << view.log;
    EXPECT_EQ(view.files, (std::map<std::string, std::string>{{"Game.exe", content}}));
    EXPECT_EQ(listing(s.root / "dest"), std::vector<std::string>{"games.ADF"});
}

TEST(DiskImageTransport, NamesTheAmigaCannotHoldGoUnderADerivedNameAndSaySo) {
    Scratch s;
    const fs::path image = image_with_a_file(s);
    s.write(s.root / "src" / "a:b.txt", "colon");
    const Result r = send(s, {"send.exe", "a:b.txt"}, {image_env(image)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "send.exe: a:b.txt: sent as a_b~w70rd7bn.txt\n");
    // Latin-1 on the disk, UTF-8 on the host: the same name, no report.
    s.write(s.root / "src" / "caf\xc3\xa9", "accent");
    const Result accent = send(s, {"send.exe", "caf\xc3\xa9"}, {image_env(image)});
    EXPECT_EQ(accent.status, 0) << accent.err;
    EXPECT_EQ(accent.err, "");
    s.write(s.root / "src" / "esc\033", "control");
    const Result control = send(s, {"send.exe", "esc\033"}, {image_env(image)});
    EXPECT_EQ(control.err, "send.exe: esc\\033: sent as esc_~2hbakgfg\n");
    const UnadfView view = unadf_read(image.string());
    EXPECT_EQ(view.files, (std::map<std::string, std::string>{{"first.txt", "first"},
                                                              {"a_b~w70rd7bn.txt", "colon"},
                                                              {"caf\xe9", "accent"},
                                                              {"esc_~2hbakgfg", "control"}}));
    // A derived name's file keeps its own name as its comment, which the listing shows.
    EXPECT_NE(view.log.find("a_b~w70rd7bn.txt, a:b.txt"), std::string::npos) << view.log;
    EXPECT_NE(view.log.find("esc_~2hbakgfg, esc?"), std::string::npos) << view.log;
    EXPECT_EQ(view.log.find("caf\xe9,"), std::string::npos) << view.log;
}

struct Format {
    const char* setting;
    std::uintmax_t size;
    char dos_flags;
    const char* file_system; // as unadf names it
};

TEST(DiskImageTransport, SkeinportFormatChoosesTheKindOfANewDiskOnly) {
    const std::vector<Format> cases = {
        {"", 901120, 1, "FFS"},         {"ofs", 901120, 0, "OFS"},
        {"FFS-INTL", 901120, 3, "FFS"}, {"ofs-intl,hd", 1802240, 2, "OFS"},
        {"ffs,HD", 1802240, 1, "FFS"},  {"ofs,hd", 1802240, 0, "OFS"},
    };
    for (const Format& c : cases) {
        SCOPED_TRACE(c.setting);
        Scratch s;
        const fs::path image = s.root / "dest" / "new.adf";
        const std::string content = std::string(5000, 'o') + "end"; // blocks of each kind
        s.write(s.root / "src" / "f.txt", content);
        const std::string format = std::string("SKEINPORT_FORMAT=") + c.setting;
        Result r = send(s, {"send.exe", "f.txt"}, {image_env(image), format});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(fs::file_size(image), c.size);
        EXPECT_EQ(slurp(image).substr(0, 4), std::string("DOS") + c.dos_flags);
        UnadfView view = unadf_read(image.string());
        EXPECT_NE(view.log.find(std::string(c.file_system) + " "), std::string::npos) << view.log;
        EXPECT_EQ(view.files, (std::map<std::string, std::string>{{"f.txt", content}}));
        // An existing disk keeps its kind, whatever the setting says now.
        const std::string other = c.dos_flags & 1 ? "ofs" : "ffs,hd";
        r = send(s, {"send.exe", "f.txt"}, {image_env(image), "SKEINPORT_FORMAT=" + other});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(fs::file_size(image), c.size);
        EXPECT_EQ(slurp(image).substr(0, 4), std::string("DOS") + c.dos_flags);
    }
}

TEST(DiskImageTransport, TheImageKeepsItsModeOwnerAndGroup) {
    for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0604}, mode_t{0666}}) {
        SCOPED_TRACE(mode);
        Scratch s;
        const fs::path image = image_with_a_file(s);
        ASSERT_EQ(chmod(image.c_str(), mode), 0);
        // Someone else's image, which root writes into: it stays theirs.
        const bool root = geteuid() == 0;
        if (root) {
            ASSERT_EQ(chown(image.c_str(), 4321, 8765), 0);
        }
        s.write(s.root / "src" / "new.txt", "new");
        const Result r = send(s, {"send.exe", "new.txt"}, {image_env(image), "SKEINPORT_FORMAT="});
        ASSERT_EQ(r.status, 0) << r.err;
        struct stat st {};
        ASSERT_EQ(stat(image.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        if (root) {
            EXPECT_EQ(st.st_uid, 4321u);
            EXPECT_EQ(st.st_gid, 8765u);
        }
        EXPECT_EQ(unadf_read(image.string()).files,
                  (std::map<std::string, std::string>{{"first.txt", "first"}, {"new.txt", "new"}}));
    }
    if (geteuid() != 0) GTEST_SKIP() << "the owner is kept only where root can give it";
}

TEST(DiskImageTransport, AnImageWhoseOwnerCannotBeKeptIsRefusedAndKept) {
    if (geteuid() != 0) GTEST_SKIP() << "running the sender as another user needs root";
    Scratch s;
    const fs::path image = image_with_a_file(s);
    // Another user's image that this sender may write but not give away: its new copy would
    // change hands.
    fs::permissions(s.root, fs::perms::all);
    fs::permissions(s.root / "dest", fs::perms::all);
    ASSERT_EQ(chown(image.c_str(), 5555, 5555), 0);
    ASSERT_EQ(chmod(image.c_str(), 0666), 0);
    s.write(s.root / "src" / "new.txt", "new");
    const std::string before = slurp(image);
    const pid_t pid =
        spawn({"setpriv", "--reuid=4321", "--regid=4321", "--clear-groups", SEND_EXE, "new.txt"},
              s.root / "src", {image_env(image)}, s.root / "err", -1, -1, "setpriv");
    EXPECT_EQ(wait_for(pid, 30).value_or(-1), 1 << 8);
    EXPECT_EQ(slurp(s.root / "err"), "send.exe: cannot give the new copy of " + image.string() +
                                         " its owner 5555:5555: Operation not permitted; it was "
                                         "not changed\n");
    EXPECT_EQ(slurp(image), before);
    struct stat st {};
    ASSERT_EQ(stat(image.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 5555u);
    EXPECT_EQ(listing(s.root / "dest"), std::vector<std::string>{"disk.adf"});
}

TEST(DiskImageTransport, AnImageWithOtherHardLinksIsRefusedAndKept) {
    Scratch s;
    const fs::path image = image_with_a_file(s);
    const fs::path other = s.root / "dest" / "other.adf";
    fs::create_hard_link(image, other);
    const std::string before = slurp(image);
    s.write(s.root / "src" / "new.txt", "new");
    const Result r = send(s, {"send.exe", "new.txt"}, {image_env(image)});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "send.exe: " + image.string() +
                         " has other hard links, which would keep the old disk; send.exe writes "
                         "only an image of one name; it was not changed\n");
    EXPECT_EQ(slurp(image), before);
    EXPECT_EQ(fs::hard_link_count(image), 2u);
    EXPECT_EQ(listing(s.root / "dest"), (std::vector<std::string>{"disk.adf", "other.adf"}));
}

TEST(DiskImageTransport, SameNameInAnotherCaseIsReplaced) {
    Scratch s;
    const fs::path image = image_with_a_file(s);
    fs::remove(s.root / "src" / "first.txt"); // no twin beside it
    s.write(s.root / "src" / "FIRST.TXT", "second");
    const Result r = send(s, {"send.exe", "FIRST.TXT"}, {image_env(image)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(unadf_read(image.string()).files,
              (std::map<std::string, std::string>{{"FIRST.TXT", "second"}}));
}

TEST(DiskImageTransport, AnImageNamedLikeATemporaryIsRefusedAndKept) {
    Scratch s;
    const fs::path image = s.root / "dest" / ".skeinport-sending-0123456789abcdef";
    fs::rename(image_with_a_file(s), image);
    const std::string before = slurp(image);
    s.write(s.root / "src" / "new.txt", "new");
    const Result r = send(s, {"send.exe", "new.txt"}, {image_env(image)});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "send.exe: " + image.string() +
                         ": that name is kept for send.exe's temporary copies; rename the image\n");
    EXPECT_TRUE(fs::exists(image) && slurp(image) == before) << "the image was changed or removed";
}

struct ImageLink {
    const char* what;
    fs::path link;   // under dest/
    fs::path target; // what the link says
};

TEST(DiskImageTransport, ALinkToAnImageWritesThatImageAndStaysALink) {
    const std::vector<ImageLink> cases = {
        {"beside it", "link.adf", "disk.adf"},
        {"from another folder", "sub/link.adf", "../disk.adf"},
        {"through another link", "sub/again.adf", "../link.adf"},
    };
    for (const ImageLink& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        const fs::path image = image_with_a_file(s);
        const fs::path dest = s.root / "dest";
        fs::create_directories(dest / "sub");
        fs::create_symlink("disk.adf", dest / "link.adf");
        if (c.link != "link.adf") fs::create_symlink(c.target, dest / c.link);
        const auto before = listing(dest), before_sub = listing(dest / "sub");
        s.write(s.root / "src" / "new.txt", "new");
        const Result r = send(s, {"send.exe", "new.txt"}, {image_env(dest / c.link)});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        std::error_code ec; // a plain file in the link's place is a failure, not an exception
        EXPECT_EQ(fs::read_symlink(dest / c.link, ec), c.target) << ec.message();
        EXPECT_EQ(unadf_read(image.string()).files,
                  (std::map<std::string, std::string>{{"first.txt", "first"}, {"new.txt", "new"}}));
        // No temporary copy or lock left beside the link or the image.
        EXPECT_EQ(listing(dest), before);
        EXPECT_EQ(listing(dest / "sub"), before_sub);
    }
}

TEST(DiskImageTransport, ALinkToNothingIsRefusedAndNoDiskIsMade) {
    // Directly, and through a link that names the dangling one.
    for (const char* given : {"dangling.adf", "again.adf"}) {
        SCOPED_TRACE(given);
        Scratch s;
        const fs::path dest = s.root / "dest";
        fs::create_symlink("nowhere.adf", dest / "dangling.adf");
        fs::create_symlink("dangling.adf", dest / "again.adf");
        const auto before = listing(dest);
        s.write(s.root / "src" / "new.txt", "new");
        const Result r = send(s, {"send.exe", "new.txt"}, {image_env(dest / given)});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "send.exe: " + (dest / given).string() +
                             " is a link to nowhere.adf, which does not exist\n");
        EXPECT_EQ(listing(dest), before);
        std::error_code ec;
        EXPECT_EQ(fs::read_symlink(dest / "dangling.adf", ec), "nowhere.adf") << ec.message();
    }
}

TEST(DiskImageTransport, ALoopOfLinksIsSaidToBeOneAndNoDiskIsMade) {
    Scratch s;
    const fs::path dest = s.root / "dest";
    fs::create_symlink("b.adf", dest / "a.adf");
    fs::create_symlink("a.adf", dest / "b.adf");
    const auto before = listing(dest);
    s.write(s.root / "src" / "new.txt", "new");
    const Result r = send(s, {"send.exe", "new.txt"}, {image_env(dest / "a.adf")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "send.exe: " + (dest / "a.adf").string() +
                         " is one of a loop of links, which names no disk image\n");
    EXPECT_EQ(listing(dest), before);
}

struct Damage {
    const char* what;
    std::size_t offset; // into the image
    std::string bytes;  // written there
    const char* reason;
    std::size_t reseal = 0; // a block whose contents are damaged under a good checksum
};

void reseal(std::string& bytes, std::size_t block) {
    const std::size_t start = block * 512;
    const auto long_at = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 24 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 2])) << 8 |
               static_cast<unsigned char>(bytes[i + 3]);
    };
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < 512; i += 4)
        if (i != 20) sum += long_at(start + i);
    const std::uint32_t checksum = 0u - sum;
    for (std::size_t k = 0; k < 4; ++k)
        bytes[start + 20 + k] = static_cast<char>(checksum >> (24 - 8 * k));
}

TEST(DiskImageTransport, DamagedImagesAreRefusedAndLeftByteForByte) {
    const std::size_t root = std::size_t{880} * 512, header = std::size_t{882} * 512;
    const std::vector<Damage> cases = {
        {"dircache", 3, std::string(1, '\x05'), "a directory-cache disk (DOS5)"},
        {"not DOS", 0, "KICK", "not an AmigaDOS disk (its boot block says KICK)"},
        {"root checksum", root + 100, "x", "root block 880 has a bad checksum"},
        {"bitmap invalid", root + 312, std::string(4, '\0'), "validate the disk on the Amiga first",
         880},
        {"hash chain out of range", root + 24, "\xff\xff\xff\xff", "points out of the disk", 880},
        {"second bitmap page", root + 320, std::string("\x20\0\0\0", 4),
         "lists more bitmap blocks than the disk needs", 880},
        {"volume name length", root + 432, "\xa0", "names the disk with 160 characters", 880},
        // The one file's header is the first block after the root and its bitmap.
        {"header checksum", header + 300, "x", "block 882 has a bad checksum"},
        {"hash chain loop", header + 496, std::string("\0\0\x03\x72", 4), "loop or cross", 882},
        {"too short", 901119, "", "not an Amiga floppy image (901119 bytes"},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        const fs::path image = image_with_a_file(s);
        std::string bytes = slurp(image);
        if (c.bytes.empty())
            bytes.resize(c.offset);
        else
            bytes.replace(c.offset, c.bytes.size(), c.bytes);
        if (c.reseal) reseal(bytes, c.reseal);
        s.write(image, bytes);
        s.write(s.root / "src" / "new.txt", "new");
        const Result r = send(s, {"send.exe", "new.txt"}, {image_env(image)});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("it was not changed"), std::string::npos) << r.err;
        EXPECT_EQ(slurp(image), bytes);
        EXPECT_EQ(listing(s.root / "dest"), std::vector<std::string>{"disk.adf"});
    }
}

TEST(DiskImageTransport, NoRoomOnTheImageSaysBlocksNeededAndFree) {
    Scratch s;
    s.write(s.root / "src" / "huge.bin", std::string(900000, 'h'));
    const fs::path fresh = s.root / "dest" / "new.adf";
    const Result none = send(s, {"send.exe", "huge.bin"}, {image_env(fresh)});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("no room on the volume: 1783 blocks needed, 1756 free"),
              std::string::npos)
        << none.err;
    EXPECT_FALSE(fs::exists(fresh)); // a new disk that got nothing is not left behind

    const fs::path image = image_with_a_file(s);
    const std::string before = slurp(image);
    const Result full = send(s, {"send.exe", "huge.bin"}, {image_env(image)});
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("blocks needed, 1754 free"), std::string::npos) << full.err;
    EXPECT_EQ(slurp(image), before);
}

TEST(DiskImageTransport, WriteFailureOnTheHostLeavesTheImageAndNoTemporaryFile) {
    Scratch s;
    const fs::path image = image_with_a_file(s);
    const std::string before = slurp(image);
    s.write(s.root / "src" / "b.txt", "b");
    // A file size limit makes the new copy's writes fail, for root too.
    const Result r = send_after(s, "ulimit -f 100", "b.txt", {image_env(image)});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write beside"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(image), before);
    EXPECT_EQ(listing(s.root / "dest"), std::vector<std::string>{"disk.adf"});
}

TEST(DiskImageTransport, FullHostFileSystemLeavesTheImageAndNoTemporaryFile) {
    Scratch s;
    // Room for the image but not for a second copy beside it.
    const SmallFileSystem tmpfs(s.root / "small", "1200k");
    if (!tmpfs.why.empty()) GTEST_SKIP() << tmpfs.why;
    const fs::path& small = tmpfs.at;
    const fs::path image = image_with_a_file(s);
    fs::copy_file(image, small / "disk.adf");
    const std::string before = slurp(small / "disk.adf");
    s.write(s.root / "src" / "b.txt", "b");
    const Result r = send(s, {"send.exe", "b.txt"}, {image_env(small / "disk.adf")});
    const std::string after = slurp(small / "disk.adf");
    const auto left = listing(small);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no room on the host for a new copy of " + (small / "disk.adf").string() +
                         "; make room there and send again; it was not changed"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(after, before);
    EXPECT_EQ(left, std::vector<std::string>{"disk.adf"});
}

// Holds the image's lock, as another sender would, for as long as it lives.
struct Holder {
    int fd;
    explicit Holder(const fs::path& image) : fd(open(image.c_str(), O_RDONLY)) {
        EXPECT_EQ(flock(fd, LOCK_EX), 0);
    }
    ~Holder() { close(fd); }
};

TEST(DiskImageTransport, StopSignalWhileWaitingForTheLockLeavesTheImageAsItWas) {
    Scratch s;
    const fs::path image = image_with_a_file(s);
    const std::string before = slurp(image);
    s.write(s.root / "src" / "b.txt", "b");
    const Holder other(image);
    const pid_t pid =
        spawn({"send.exe", "b.txt"}, s.root / "src", {image_env(image)}, s.root / "err");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    signal_child(pid, SIGTERM);
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGTERM) << st;
    EXPECT_EQ(slurp(image), before);
    EXPECT_EQ(listing(s.root / "dest"), std::vector<std::string>{"disk.adf"});
}

TEST(DiskImageTransport, ALockHeldTooLongIsAClearErrorWithinItsBound) {
    Scratch s;
    const fs::path image = image_with_a_file(s);
    s.write(s.root / "src" / "b.txt", "b");
    const Holder other(image);
    const auto start = std::chrono::steady_clock::now();
    const Result r = send(s, {"send.exe", "b.txt"}, {image_env(image)});
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("still in use by another sender after 10 s"), std::string::npos) << r.err;
    EXPECT_GE(waited, std::chrono::seconds(10));
    EXPECT_LT(waited, std::chrono::seconds(15));
}

TEST(DiskImageTransport, SendersAtOnceAllLand) {
    Scratch s;
    const fs::path image = s.root / "dest" / "shared.adf";
    std::map<std::string, std::string> expected;
    // Twice: racing to make the new disk, then racing on the one made.
    for (int round = 0; round < 2; ++round) {
        std::vector<pid_t> senders;
        for (int i = 0; i < 6; ++i) {
            const std::string name = "r" + std::to_string(round) + "f" + std::to_string(i);
            expected[name] =
                std::string(static_cast<std::size_t>(20000 + i * 1000), static_cast<char>('a' + i));
            s.write(s.root / "src" / name, expected[name]);
            senders.push_back(spawn({"send.exe", name}, s.root / "src", {image_env(image)},
                                    s.root / ("err" + name)));
        }
        for (const pid_t pid : senders) {
            int st = 0;
            waitpid(pid, &st, 0);
            EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
        }
    }
    EXPECT_EQ(unadf_read(image.string()).files, expected);
    EXPECT_EQ(listing(s.root / "dest"), std::vector<std::string>{"shared.adf"});
}

// send.exe run on `name` with a status channel as descriptor 3 (named in `env` or not): its
// exit status and every line it wrote there.
struct Channelled {
    int status;
    std::string lines;
};

Channelled send_with_channel(const Scratch& s, const std::string& name,
                             const std::vector<std::string>& env) {
    int fds[2];
    if (pipe(fds) != 0) return {-1, ""};
    const pid_t pid =
        spawn({"send.exe", name}, s.root / "src", env, s.root / "err", -1, -1, SEND_EXE, fds[1]);
    close(fds[1]);
    std::string lines;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        lines.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    const std::optional<int> st = wait_for(pid, 60);
    return {st && WIFEXITED(*st) ? WEXITSTATUS(*st) : -1, lines};
}

// A mistyped name makes a new disk as surely as a meant one: the send says so, on the status
// channel for Skeinport's notice, else on standard error; a send onto it after says nothing.
TEST(DiskImageTransport, ANewDiskMadeForASendIsSaid) {
    Scratch s;
    s.write(s.root / "src" / "a.txt", "a");
    const fs::path image = s.root / "dest" / "transfer.adf";
    const std::string made = "made a new disk " + image.string() + " (FFS, double density)\n";
    for (const bool channel : {true, false}) {
        SCOPED_TRACE(channel ? "channel" : "standard error");
        fs::remove(image);
        for (const bool first : {true, false}) {
            std::vector<std::string> env = {image_env(image)};
            if (channel) env.push_back("SKEINPORT_STATUS_FD=3");
            const Channelled r = send_with_channel(s, "a.txt", env);
            EXPECT_EQ(r.status, 0);
            const std::string said = channel ? r.lines : slurp(s.root / "err");
            const std::string expected = channel ? "\nnote " + made : "send.exe: a.txt: " + made;
            EXPECT_EQ(("\n" + said).find(expected) != std::string::npos, first) << said;
            if (channel) {
                EXPECT_EQ(slurp(s.root / "err"), "");
            }
        }
    }
}

TEST(DiskImageTransport, ProgressGoesToTheStatusChannelUpToTheWholeFile) {
    Scratch s;
    const fs::path image = image_with_a_file(s);
    s.write(s.root / "src" / "p.bin", std::string(300000, 'p'));
    const Channelled r = send_with_channel(s, "p.bin", {image_env(image), "SKEINPORT_STATUS_FD=3"});
    EXPECT_EQ(r.status, 0) << slurp(s.root / "err");
    EXPECT_NE(r.lines.find("progress 300000 300000\n"), std::string::npos) << r.lines;
    EXPECT_EQ(unadf_read(image.string()).files.at("p.bin"), std::string(300000, 'p'));
}

} // namespace
