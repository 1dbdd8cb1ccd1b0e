// send.exe onto hard disks, run as a program: hardfiles and RDB images changed in place,
// partitions chosen, damage and busy disks refused untouched, kill -9 at any moment, and the
// drawer setting on every destination.
#include "disk/partitions.hpp"
#include "sender_support.hpp"
#include "test_disks.hpp"
#include "unadf.hpp"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace sender_test;

std::vector<std::uint8_t> bytes_of(const fs::path& p) {
    const std::string s = slurp(p);
    return {s.begin(), s.end()};
}

void write_bytes(const Scratch& s, const fs::path& p, const std::vector<std::uint8_t>& b) {
    s.write(p, std::string(b.begin(), b.end()));
}

// The files on volume `index` of the disk at `path`, after the full check of that volume.
test::Files read_disk(const fs::path& path, std::size_t index = 0) {
    sender::MemoryDevice device(bytes_of(path));
    std::string error;
    const auto volumes = sender::find_volumes(device, error);
    EXPECT_TRUE(volumes && index < volumes->size()) << error;
    if (!volumes || index >= volumes->size()) return {};
    test::expect_sound(device.bytes(), (*volumes)[index].geometry);
    auto img = sender::amigados::Volume::open(device, (*volumes)[index].geometry, error);
    EXPECT_TRUE(img) << error;
    return img ? test::own_read(*img) : test::Files{};
}

ino_t inode(const fs::path& p) {
    struct stat st {};
    stat(p.c_str(), &st);
    return st.st_ino;
}

fs::path hardfile(const Scratch& s, std::uint8_t flags = 1) {
    fs::path image = s.root / "dest" / "work.hdf";
    test::Disk d = test::formatted(16384, flags, 512, "Work");
    write_bytes(s, image, d.bytes());
    return image;
}

TEST(HardDiskTransport, AHardfileTakesFilesIntoADrawerInPlaceAsUnadfReadsThem) {
    Scratch s;
    const fs::path image = hardfile(s);
    const ino_t before = inode(image);
    const std::string big = pattern(300000);
    s.write(s.root / "src" / "a.txt", "first");
    s.write(s.root / "src" / "b.bin", big);
    const std::vector<std::string> env = {"SKEINPORT_DEST=" + image.string(),
                                          "SKEINPORT_DRAWER=Incoming/New"};
    for (const char* name : {"a.txt", "b.bin", "A.TXT"}) {
        // A.TXT, without a twin beside it, replaces the a.txt sent before.
        if (std::string(name) == "A.TXT") {
            fs::remove(s.root / "src" / "a.txt");
            s.write(s.root / "src" / "A.TXT", "second");
        }
        const Result r = send(s, {"send.exe", name}, env);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }
    const test::Files model = {{"Incoming/New/A.TXT", "second"}, {"Incoming/New/b.bin", big}};
    EXPECT_EQ(read_disk(image), model);
    const test::UnadfView view = test::unadf_read(image.string());
    EXPECT_EQ(view.files, model) << view.log;
    EXPECT_EQ(inode(image), before); // changed in place, not replaced by a copy
    EXPECT_EQ(listing(s.root / "dest"), std::vector<std::string>{"work.hdf"});
}

const std::vector<test::PartitionSpec> three = {
    {"DH0", 20, 512, 0x444F5303, "Workbench"},
    {"DH1", 40, 1024, 0x444F5301, "Work"},
    {"DH2", 10, 512, 0x444F5300, "Old"},
};

TEST(HardDiskTransport, AnRdbImageWithSeveralPartitionsTakesTheOneNamedByDeviceOrVolume) {
    Scratch s;
    const fs::path image = s.root / "dest" / "card.img";
    std::vector<sender::amigados::Geometry> g;
    write_bytes(s, image, test::rdb_disk(three, g));
    s.write(s.root / "src" / "f.txt", "to work");
    const std::string dest = "SKEINPORT_DEST=" + image.string();
    const std::string before = slurp(image);
    const Result none = send(s, {"send.exe", "f.txt"}, {dest});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("it has 3 partitions; set SKEINPORT_VOLUME to one of DH0 (Workbench, "
                            "DOS3, 1.2 MB), DH1 (Work, DOS1, 2.5 MB), DH2 (Old, DOS0, 640 KB)"),
              std::string::npos)
        << none.err;
    EXPECT_EQ(slurp(image), before);
    EXPECT_EQ(send(s, {"send.exe", "f.txt"}, {dest, "SKEINPORT_VOLUME=work"}).status, 0);
    s.write(s.root / "src" / "f.txt", "to old");
    EXPECT_EQ(send(s, {"send.exe", "f.txt"}, {dest, "SKEINPORT_VOLUME=dh2"}).status, 0);
    EXPECT_EQ(read_disk(image, 0), test::Files{});
    EXPECT_EQ(read_disk(image, 1), (test::Files{{"f.txt", "to work"}}));
    EXPECT_EQ(read_disk(image, 2), (test::Files{{"f.txt", "to old"}}));
    EXPECT_EQ(test::unadf_read(image.string(), 2).files, (test::Files{{"f.txt", "to old"}}));
}

TEST(HardDiskTransport, DamagedOrForeignDisksAreRefusedAndLeftByteForByte) {
    using test::put_long;
    std::vector<sender::amigados::Geometry> g;
    const std::vector<std::uint8_t> rdb = test::rdb_disk(three, g);
    const auto changed = [&](std::size_t block, std::uint32_t index, std::uint32_t value,
                             bool reseal) {
        std::vector<std::uint8_t> d = rdb;
        put_long(d, block * 512 + std::size_t{4} * index, value);
        if (reseal) test::reseal_rdb(d, block * 512);
        return d;
    };
    std::vector<std::uint8_t> pfs = rdb;
    const std::size_t part = std::size_t{2} * 512;
    put_long(pfs, part + std::size_t{4} * (test::part_env + 16), 0x50465303);
    test::reseal_rdb(pfs, part);
    test::Disk whole = test::formatted(8192, 1);
    std::vector<std::uint8_t> invalid = whole.bytes();
    test::set_bitmap_flag(invalid, std::size_t{4096} * 512, 0);
    std::vector<std::uint8_t> long_names = whole.bytes();
    put_long(long_names, 0, 0x444F5307);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> disk;
        const char* volume;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"RDSK checksum", changed(0, 17, 5, false), "DH1", "Rigid Disk Block (block 0) has a bad"},
        {"PART loop", changed(3, test::part_next, 2, true), "DH1", "chain loops back to block 2"},
        {"beyond the disk", changed(3, test::part_env + 10, 5000, true), "DH1",
         "partition DH2 lies beyond the end of the disk"},
        {"a PFS partition", pfs, "DH1", "a PFS disk (PFS3), which send.exe does not write"},
        {"bitmap invalid", invalid, "", "validate the disk on the Amiga first"},
        {"long names", long_names, "", "a long-name disk (DOS7)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        const fs::path image = s.root / "dest" / "disk.hdf";
        write_bytes(s, image, c.disk);
        s.write(s.root / "src" / "new.txt", "new");
        const Result r =
            send(s, {"send.exe", "new.txt"},
                 {"SKEINPORT_DEST=" + image.string(), std::string("SKEINPORT_VOLUME=") + c.volume});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("it was not changed"), std::string::npos) << r.err;
        EXPECT_TRUE(bytes_of(image) == c.disk);
    }
}

TEST(HardDiskTransport, AnImageOpenInAnotherProgramIsRefusedNamingIt) {
    Scratch s;
    const fs::path image = hardfile(s);
    const std::string before = slurp(image);
    s.write(s.root / "src" / "f.txt", "f");
    // An emulator stands in: a program that holds the image open.
    const pid_t holder = spawn({"sh", "-c", "exec 3<>\"$0\"; exec sleep 30", image.string()},
                               s.root, {}, s.root / "holder.err", -1, -1, "/bin/sh");
    ASSERT_GT(holder, 0);
    Result r{};
    for (int tries = 0; tries < 100; ++tries) { // until it has the image open
        r = send(s, {"send.exe", "f.txt"}, {"SKEINPORT_DEST=" + image.string()});
        if (r.status != 0 && r.err.find("open in") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    signal_child(holder, SIGKILL);
    wait_for(holder, 5);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("it is open in sleep (pid " + std::to_string(holder) +
                         "); close it there first; it was not changed"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(slurp(image), before);
}

// A loop device over an image file, detached when it goes; empty when none can be had (not
// root, or no loop devices here). One at a time, across test runs too: losetup opens every
// loop device while it looks for a free one, and a card test beside it would see its card
// open in another program.
struct LoopDevice {
    std::string path;
    explicit LoopDevice(const fs::path& image)
        : lock_(open((fs::temp_directory_path() / "skeinport-loop-devices.lock").c_str(),
                     O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
        if (lock_ >= 0) flock(lock_, LOCK_EX);
        const std::string out = s_run("losetup -f --show '" + image.string() + "' 2>/dev/null");
        if (out.rfind("/dev/loop", 0) == 0) path = out.substr(0, out.find('\n'));
    }
    ~LoopDevice() {
        if (!path.empty()) s_run("losetup -d " + path);
        if (lock_ >= 0) close(lock_);
    }
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;
    static std::string s_run(const std::string& command) {
        std::string out;
        if (FILE* p = popen(command.c_str(), "r")) {
            char buf[256];
            while (fgets(buf, sizeof buf, p))
                out += buf;
            pclose(p);
        }
        return out;
    }

  private:
    int lock_;
};

TEST(HardDiskTransport, ABlockDeviceIsWrittenInPlaceAndRefusedWhileAnotherProgramHoldsItAlone) {
    Scratch s;
    const fs::path image = hardfile(s);
    const LoopDevice card(image);
    if (card.path.empty()) GTEST_SKIP() << "no loop device to stand in for a card";
    s.write(s.root / "src" / "f.txt", "onto the card");
    const std::string dest = "SKEINPORT_DEST=" + card.path;
    const Result r = send(s, {"send.exe", "f.txt"}, {dest});
    ASSERT_EQ(r.status, 0) << r.err;
    LoopDevice::s_run("blockdev --flushbufs " + card.path);
    EXPECT_EQ(read_disk(image), (test::Files{{"f.txt", "onto the card"}}));

    // Another program holding it for itself alone, as a mounted file system holds it.
    const fs::path held = s.root / "held";
    const std::string hold = "import os,sys,time; os.open(sys.argv[1], os.O_RDONLY | os.O_EXCL); "
                             "open(sys.argv[2], 'w').close(); time.sleep(30)";
    const pid_t holder = spawn({"python3", "-c", hold, card.path, held.string()}, s.root, {},
                               s.root / "holder.err", -1, -1, "/usr/bin/python3");
    ASSERT_GT(holder, 0);
    for (int tries = 0; tries < 250 && !fs::exists(held); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const Result busy = send(s, {"send.exe", "f.txt"}, {dest});
    signal_child(holder, SIGKILL);
    wait_for(holder, 5);
    EXPECT_EQ(busy.status, 1) << slurp(s.root / "holder.err");
    EXPECT_EQ(read_disk(image), (test::Files{{"f.txt", "onto the card"}}));
    EXPECT_NE(busy.err.find(card.path + " is in use: mounted, or opened by another program for "
                                        "itself alone; it was not changed"),
              std::string::npos)
        << busy.err;
}

// A sparse hardfile on a host file system with no room left, at big block sizes whose root
// block holds pages of zeros that are holes: refused before the first write, every byte kept,
// also through a loop device over it.
TEST(HardDiskTransport, AFullHostFileSystemRefusesTheSendWithTheDiskUntouched) {
    for (const bool through_loop : {false, true})
        for (const std::uint32_t block_size : {512u, 16384u, 32768u}) {
            SCOPED_TRACE(std::to_string(block_size) +
                         (through_loop ? " through a loop device" : ""));
            Scratch s;
            const SmallFileSystem small(s.root / "small", "8m");
            if (!small.why.empty()) GTEST_SKIP() << small.why;
            const fs::path image = small.at / "work.hdf";
            test::Disk d = test::formatted((16u << 20) / block_size, 1, block_size, "Work");
            write_sparse(image, d.bytes());
            small.fill("filler");
            const std::optional<LoopDevice> card =
                through_loop ? std::optional<LoopDevice>(std::in_place, image) : std::nullopt;
            if (card && card->path.empty()) GTEST_SKIP() << "no loop device to stand in for a card";
            s.write(s.root / "src" / "f.bin", pattern(300000));
            const std::string before = slurp(image);
            const Result r = send(s, {"send.exe", "f.bin"},
                                  {"SKEINPORT_DEST=" + (card ? card->path : image.string())});
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find("the host's file system that holds it is full: this send writes "
                                 "up to"),
                      std::string::npos)
                << r.err;
            EXPECT_NE(r.err.find("make room there and send again; it was not changed"),
                      std::string::npos)
                << r.err;
            if (card) LoopDevice::s_run("blockdev --flushbufs " + card->path);
            EXPECT_TRUE(slurp(image) == before);
        }
}

TEST(HardDiskTransport, AMountedCardIsRefusedNamingWhereItIsMounted) {
    Scratch s;
    // A card whose other file system a desktop has mounted: ext2 stands in for it.
    const fs::path image = s.root / "card.img", point = s.root / "mnt";
    s.write(image, std::string(4 << 20, '\0'));
    fs::create_directories(point);
    LoopDevice::s_run("mkfs.ext2 -q '" + image.string() + "' 2>/dev/null");
    const LoopDevice card(image);
    if (card.path.empty()) GTEST_SKIP() << "no loop device to stand in for a card";
    LoopDevice::s_run("mount " + card.path + " '" + point.string() + "' 2>/dev/null");
    if (LoopDevice::s_run("findmnt -n -o TARGET " + card.path).empty())
        GTEST_SKIP() << "mounting needs privileges this run lacks";
    // The refusal comes before the device is opened; the mount itself writes to it.
    s.write(s.root / "src" / "f.txt", "f");
    const Result r = send(s, {"send.exe", "f.txt"}, {"SKEINPORT_DEST=" + card.path});
    LoopDevice::s_run("umount '" + point.string() + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "send.exe: " + card.path + ": it is mounted at " + point.string() +
                         "; unmount it first; it was not changed\n");
}

// The volume as validating it on the Amiga finds it, whatever its bitmap flag says: its
// files by path, the tree checked, the bitmap too when the root says it is up to date.
test::Files after_kill(const fs::path& path, bool& bitmap_valid) {
    std::vector<std::uint8_t> bytes = bytes_of(path);
    const std::size_t root = std::size_t{8192} * 512;
    bitmap_valid = test::get_long(bytes, root + 512 - 200) == 0xFFFFFFFF;
    if (!bitmap_valid) test::set_bitmap_flag(bytes, root, 0xFFFFFFFF);
    sender::MemoryDevice device(std::move(bytes));
    sender::amigados::Geometry g;
    g.blocks = 16384;
    std::string error;
    auto img = sender::amigados::Volume::open(device, g, error);
    EXPECT_TRUE(img) << error;
    if (!img) return {};
    if (bitmap_valid) test::expect_sound(device.bytes(), g);
    const auto entries = sender::amigados::check_volume(*img, error, bitmap_valid);
    EXPECT_TRUE(entries) << error;
    test::Files files;
    for (const auto& e : entries.value_or(std::vector<sender::amigados::Entry>{}))
        if (e.type == sender::amigados::st_file)
            if (const auto data = sender::amigados::read_file(*img, e, error))
                files[e.path] = std::string(data->begin(), data->end());
    return files;
}

// kill -9 at any moment leaves a disk the Amiga can validate; a stop signal, which send.exe
// catches, leaves one that needs no validating.
TEST(HardDiskTransport, KillNineOrAStopAtAnyMomentLeavesOldFilesWholeAndTheNewOneAbsentOrWhole) {
    Scratch s;
    const fs::path image = hardfile(s);
    const std::string old = pattern(20000), fresh = std::string(3000000, 'n') + "end";
    s.write(s.root / "src" / "keep.txt", "keep");
    s.write(s.root / "src" / "big.bin", old);
    const std::vector<std::string> env = {"SKEINPORT_DEST=" + image.string(),
                                          "SKEINPORT_DRAWER=Drop"};
    ASSERT_EQ(send(s, {"send.exe", "keep.txt"}, env).status, 0);
    ASSERT_EQ(send(s, {"send.exe", "big.bin"}, env).status, 0);
    const std::vector<std::uint8_t> base = bytes_of(image);
    s.write(s.root / "src" / "big.bin", fresh);
    // How long a whole send takes, to end one within it.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(send(s, {"send.exe", "big.bin"}, env).status, 0);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    std::mt19937 random(7);
    for (const int signal : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(signal);
        int replaced = 0, kept = 0;
        for (int round = 0; round < 16; ++round) {
            SCOPED_TRACE(round);
            write_bytes(s, image, base);
            Child c;
            c.args = {"send.exe", "big.bin"};
            c.dir = s.root / "src";
            c.env = env;
            c.err_file = s.root / "kill.err";
            const pid_t pid = spawn(c);
            ASSERT_GT(pid, 0);
            // Now and then past its end, so that both outcomes are seen.
            std::this_thread::sleep_for(whole * static_cast<long>(random() % 1200) / 1000);
            signal_child(pid, signal);
            wait_for(pid, 10);
            bool valid = false;
            test::Files files = after_kill(image, valid);
            EXPECT_TRUE(valid || signal == SIGKILL);
            EXPECT_EQ(files["Drop/keep.txt"], "keep");
            const std::string now = files["Drop/big.bin"];
            EXPECT_TRUE(now == old || now == fresh);
            (now == fresh ? replaced : kept) += 1;
        }
        // The ends fell before the link and after it.
        EXPECT_GT(replaced, 0);
        EXPECT_GT(kept, 0);
    }
}

TEST(HardDiskTransport, TheDrawerSettingMakesASubFolderOfAFolderAndAFloppyDrawer) {
    Scratch s;
    fs::create_directories(s.root / "dest" / "incoming");
    s.write(s.root / "src" / "a.txt", "a");
    const Result r = send(s, {"send.exe", "a.txt"}, {dest_env(s), "SKEINPORT_DRAWER=Incoming/New"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The folder there already in another case is the same drawer to the Amiga.
    EXPECT_EQ(slurp(s.root / "dest" / "incoming" / "New" / "a.txt"), "a");
    EXPECT_EQ(listing(s.root / "dest"), std::vector<std::string>{"incoming"});

    const fs::path floppy = s.root / "dest" / "new.adf";
    ASSERT_EQ(send(s, {"send.exe", "a.txt"},
                   {"SKEINPORT_DEST=" + floppy.string(), "SKEINPORT_DRAWER=Work/Docs"})
                  .status,
              0);
    EXPECT_EQ(test::unadf_read(floppy.string()).files, (test::Files{{"Work/Docs/a.txt", "a"}}));
}

TEST(HardDiskTransport, ADrawerSettingThatCannotBeIsRefusedBeforeAnythingIsSent) {
    struct Case {
        std::string dest, drawer, reason;
    };
    Scratch s;
    s.write(s.root / "src" / "a.txt", "a");
    const std::vector<Case> cases = {
        {dest_env(s), "../outside", "SKEINPORT_DRAWER holds .., which is not a drawer name"},
        {dest_env(s), "a:b", "SKEINPORT_DRAWER holds a:b"},
        {"SKEINPORT_DEST=" + (s.root / "dest" / "x.adf").string(), std::string(31, 'd'),
         "at most 30 Latin-1 characters"},
        {"SKEINPORT_DEST=/dev/null", "Incoming",
         "SKEINPORT_DRAWER does not work over the serial line: the Amiga's terminal program "
         "chooses where the file goes; unset it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drawer);
        const Result r = send(s, {"send.exe", "a.txt"}, {c.dest, "SKEINPORT_DRAWER=" + c.drawer});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_EQ(listing(s.root / "dest"), std::vector<std::string>{});
    }
}

} // namespace
