// send.exe onto hard disks, run as a program: hardfiles and RDB images changed in place,
// partitions chosen, damage and busy disks refused untouched, kill -9 at any moment, and the
// drawer setting on every destination.
#include "disk/block_device.hpp"
#include "disk/partitions.hpp"
#include "sender_support.hpp"
#include "test_disks.hpp"
#include "unadf.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace sender_test;

std::vector<std::uint8_t> bytes_of(const fs::path& p) {
    const std::string s = slurp(p);
    return {s.begin(), s.end()};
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
    s.write(image, d.bytes());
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
    s.write(image, test::rdb_disk(three, g));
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

TEST(HardDiskTransport, AFloppySizedImageWithAnRdbIsWrittenAsTheHardDiskItIs) {
    Scratch s;
    const fs::path image = s.root / "dest" / "small.hdf";
    std::vector<sender::amigados::Geometry> g;
    // 80 cylinders of 2 heads and 11 sectors: a double-density floppy's size.
    const std::vector<std::uint8_t> disk = test::rdb_disk(
        {{"DH0", 78, 512, 0x444F5301, "Tiny"}}, g, {.rdsk_at = 3, .heads = 2, .sectors = 11});
    ASSERT_EQ(disk.size(), 901120u);
    s.write(image, disk);
    s.write(s.root / "src" / "f.txt", "into the partition");
    const Result r = send(s, {"send.exe", "f.txt"}, {"SKEINPORT_DEST=" + image.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_disk(image), (test::Files{{"f.txt", "into the partition"}}));
}

TEST(HardDiskTransport, ACardWithAPcPartitionTableTakesFilesIntoTheVolumesOfItsAmigaPartitions) {
    Scratch s;
    const fs::path image = s.root / "dest" / "card.img";
    std::vector<sender::amigados::Geometry> g, h;
    std::vector<std::uint64_t> starts;
    s.write(image,
            test::pc_disk({{0x0c, std::vector<std::uint8_t>(1 << 20)},
                           {0x76, test::rdb_disk(three, g)},
                           {0x76, test::rdb_disk({{"DH3", 10, 512, 0x444F5303, "Games"}}, h)}},
                          starts));
    s.write(s.root / "src" / "f.txt", "to the games");
    const std::string dest = "SKEINPORT_DEST=" + image.string();
    const Result none = send(s, {"send.exe", "f.txt"}, {dest});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("it has 4 partitions; set SKEINPORT_VOLUME to one of DH0 (Workbench, "
                            "DOS3, 1.2 MB), DH1 (Work, DOS1, 2.5 MB), DH2 (Old, DOS0, 640 KB), "
                            "DH3 (Games, DOS3, 640 KB); it was not changed"),
              std::string::npos)
        << none.err;
    const Result r = send(s, {"send.exe", "f.txt"}, {dest, "SKEINPORT_VOLUME=Games:"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_disk(image, 3), (test::Files{{"f.txt", "to the games"}}));
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(read_disk(image, i), test::Files{}) << i;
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
        {"DH2 over DH1", changed(3, test::part_env + 9, 50, true), "DH2",
         "its partition DH1 and partition DH2 overlap"},
        {"a PFS partition", pfs, "DH1", "a PFS disk (PFS3), which send.exe does not write"},
        {"bitmap invalid", invalid, "", "validate the disk on the Amiga first"},
        {"long names", long_names, "", "a long-name disk (DOS7)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        const fs::path image = s.root / "dest" / "disk.hdf";
        s.write(image, c.disk);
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

// A program that holds `path` open (or, with `mapped`, mapped into memory and its descriptor
// closed) until killed; it has it once the file `ready` exists.
pid_t holding(const Scratch& s, const fs::path& path, const fs::path& ready, bool mapped = false) {
    const pid_t pid =
        mapped ? spawn({"python3", "-c",
                        // Through libc: Python's own mmap keeps a copy of the descriptor.
                        "import ctypes, mmap, os, sys, time\n"
                        "libc = ctypes.CDLL(None, use_errno=True)\n"
                        "libc.mmap.restype = ctypes.c_void_p\n"
                        "libc.mmap.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int,\n"
                        "                      ctypes.c_int, ctypes.c_int, ctypes.c_long]\n"
                        "f = os.open(sys.argv[1], os.O_RDWR)\n"
                        "at = libc.mmap(None, 65536, mmap.PROT_READ | mmap.PROT_WRITE,\n"
                        "               mmap.MAP_SHARED, f, 0)\n"
                        "assert at not in (None, ctypes.c_void_p(-1).value)\n"
                        "os.close(f)\n"
                        "open(sys.argv[2], 'w').close()\n"
                        "time.sleep(30)",
                        path.string(), ready.string()},
                       s.root, {}, s.root / "holder.err", -1, -1, "/usr/bin/python3")
               : spawn({"sh", "-c", "exec 3<>\"$0\"; : >\"$1\"; exec sleep 30", path.string(),
                        ready.string()},
                       s.root, {}, s.root / "holder.err", -1, -1, "/bin/sh");
    for (int tries = 0; tries < 500 && pid > 0 && !fs::exists(ready); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return pid;
}

void let_go(pid_t holder) {
    signal_child(holder, SIGKILL);
    wait_for(holder, 5);
}

TEST(HardDiskTransport, AnImageMappedIntoMemoryIsRefusedAfterItsDescriptorIsClosed) {
    Scratch s;
    const fs::path image = hardfile(s);
    const std::string before = slurp(image);
    s.write(s.root / "src" / "f.txt", "f");
    const pid_t holder = holding(s, image, s.root / "mapped", true);
    ASSERT_GT(holder, 0);
    const Result r = send(s, {"send.exe", "f.txt"}, {"SKEINPORT_DEST=" + image.string()});
    let_go(holder);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("it is mapped into memory by python3 (pid " + std::to_string(holder) +
                         "); close it there first; it was not changed"),
              std::string::npos)
        << r.err << slurp(s.root / "holder.err");
    EXPECT_EQ(slurp(image), before);
}

TEST(HardDiskTransport, AnImageOnALoopDeviceIsRefusedNamingTheDeviceAndWhoHoldsEither) {
    Scratch s;
    const fs::path image = hardfile(s);
    const std::string before = slurp(image);
    const LoopDevice card(image);
    if (card.path.empty()) GTEST_SKIP() << "no loop device to attach the image to";
    s.write(s.root / "src" / "f.txt", "f");
    const std::string to_image = "SKEINPORT_DEST=" + image.string();
    const std::string detach = "detach it first (losetup -d " + card.path + ")";
    const Result idle = send(s, {"send.exe", "f.txt"}, {to_image});
    EXPECT_EQ(idle.status, 1);
    EXPECT_NE(idle.err.find("it is attached to " + card.path + "; " + detach), std::string::npos)
        << idle.err;

    // An emulator given the loop device as its card.
    pid_t holder = holding(s, card.path, s.root / "device held");
    ASSERT_GT(holder, 0);
    const Result held = send(s, {"send.exe", "f.txt"}, {to_image});
    let_go(holder);
    EXPECT_EQ(held.status, 1);
    EXPECT_NE(held.err.find("it is attached to " + card.path + ", which is open in sleep (pid " +
                            std::to_string(holder) + "); close it there and " + detach +
                            "; it was not changed"),
              std::string::npos)
        << held.err;

    // The other way round: the loop device written while an emulator has the image itself.
    holder = holding(s, image, s.root / "image held");
    ASSERT_GT(holder, 0);
    const Result backing = send(s, {"send.exe", "f.txt"}, {"SKEINPORT_DEST=" + card.path});
    let_go(holder);
    EXPECT_EQ(backing.status, 1);
    EXPECT_NE(backing.err.find(card.path + ": its backing file " + image.string() +
                               " is open in sleep (pid " + std::to_string(holder) +
                               "); close it there first; it was not changed"),
              std::string::npos)
        << backing.err;
    EXPECT_EQ(slurp(image), before);
}

// A kill -9 of the writing process's group while it rewrites a block of 32 KiB over and over
// on a tmpfs, which ends a write between two pages when a fatal signal comes: the block is
// always the one or the other, never half of each.
TEST(HardDiskTransport, AKillDuringABlockWriteNeverLeavesHalfABlock) {
    Scratch s;
    const SmallFileSystem tmpfs(s.root / "mem", "1m");
    if (!tmpfs.why.empty()) GTEST_SKIP() << tmpfs.why;
    const fs::path file = tmpfs.at / "disk.hdf";
    constexpr std::size_t block = 32768;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        s.write(file, std::string(4 * block, '\0'));
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            const int fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
            flock(fd, LOCK_EX);
            sender::FileDevice device(fd, 4 * block);
            const std::vector<std::uint8_t> a(block, 0xaa), b(block, 0xbb);
            for (bool told = false;; told = true) {
                device.write(block, a);
                if (!told && write(ready[1], "w", 1) != 1) _exit(1);
                device.write(block, b);
            }
        }
        close(ready[1]);
        char c = 0;
        EXPECT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        kill(-pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        // The disk's lock goes with the last process that writes to it.
        const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(flock(fd, LOCK_EX), 0);
        close(fd);
        const std::string written = slurp(file).substr(block, block);
        EXPECT_TRUE(written == std::string(block, '\xaa') || written == std::string(block, '\xbb'))
            << std::count(written.begin(), written.end(), '\xaa') << " bytes of the one, "
            << std::count(written.begin(), written.end(), '\xbb') << " of the other";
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

// Holds each read of one file by another process until the test lets it through
// (fanotify's permission events), so that a sender can be ended at a read of the test's
// choosing; `why` says why not when it cannot (it needs root).
class ReadGate {
  public:
    explicit ReadGate(const fs::path& file)
        : fd_(fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE)) {
        if (fd_ < 0 || fanotify_mark(fd_, FAN_MARK_ADD, FAN_ACCESS_PERM, AT_FDCWD, file.c_str()))
            why = std::string("holding a sender's reads needs root and fanotify: ") +
                  std::strerror(errno);
    }
    ~ReadGate() {
        release();
        if (fd_ >= 0) close(fd_);
    }
    ReadGate(const ReadGate&) = delete;
    ReadGate& operator=(const ReadGate&) = delete;

    // Lets the reads of `pid` (open as `pidfd`) through up to its read number `n`, counted
    // from 0, which it holds; false when the process ended first.
    bool hold(pid_t pid, int pidfd, std::size_t n) {
        for (std::size_t seen = 0;;) {
            pollfd p[2] = {{fd_, POLLIN, 0}, {pidfd, POLLIN, 0}};
            if (poll(p, 2, 30000) <= 0 || (p[1].revents && !(p[0].revents & POLLIN))) return false;
            fanotify_event_metadata events[16];
            const ssize_t got = read(fd_, events, sizeof events);
            for (std::size_t k = 0; got > 0 && k < static_cast<std::size_t>(got) / sizeof *events;
                 ++k) {
                if (events[k].pid == pid && seen++ == n && !held_) {
                    held_ = events[k];
                    continue;
                }
                answer(events[k]);
            }
            if (held_) return true;
        }
    }
    void release() {
        if (held_) answer(*held_);
        held_.reset();
    }

    std::string why;

  private:
    void answer(const fanotify_event_metadata& e) const {
        const fanotify_response r{e.fd, FAN_ALLOW};
        EXPECT_EQ(write(fd_, &r, sizeof r), static_cast<ssize_t>(sizeof r));
        close(e.fd);
    }

    int fd_;
    std::optional<fanotify_event_metadata> held_;
};

// A drawer holding keep.txt and an old big:bin, and a new big:bin to send over it: a name
// the Amiga cannot hold, so send.exe reports the name it went under, on the status
// channel, once the file is in place.
struct KillScene {
    Scratch s;
    const fs::path image = hardfile(s);
    const std::string old = pattern(20000), fresh = std::string(3000000, 'n') + "end";
    const std::vector<std::string> env = {"SKEINPORT_DEST=" + image.string(),
                                          "SKEINPORT_DRAWER=Drop"};
    std::vector<std::uint8_t> base;
    std::string stored; // the name big:bin goes under

    KillScene() {
        s.write(s.root / "src" / "keep.txt", "keep");
        s.write(s.root / "src" / "big:bin", old);
        EXPECT_EQ(send(s, {"send.exe", "keep.txt"}, env).status, 0);
        const Result r = send(s, {"send.exe", "big:bin"}, env);
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string said = "send.exe: big:bin: sent as ";
        EXPECT_EQ(r.err.rfind(said, 0), 0u) << r.err;
        stored = "Drop/" + r.err.substr(said.size(), r.err.size() - said.size() - 1);
        base = bytes_of(image);
        s.write(s.root / "src" / "big:bin", fresh);
    }

    // What an ended send left: every other file whole and the disk one the Amiga can
    // validate; the one sent, the old or the new.
    std::string left(bool validated) const {
        bool valid = false;
        test::Files files = after_kill(image, valid);
        EXPECT_TRUE(valid || validated);
        EXPECT_EQ(files["Drop/keep.txt"], "keep");
        std::string now = files[stored];
        EXPECT_TRUE(now == old || now == fresh) << now.size() << " bytes";
        return now;
    }
};

// kill -9 or a stop signal during the file's reads, before anything links it, leaves the old
// file; after a stop signal, which send.exe catches, the disk needs no validating.
TEST(HardDiskTransport, KillNineOrAStopWhileTheFileIsReadLeavesTheOldOneAndEveryOtherWhole) {
    KillScene k;
    ReadGate gate(k.s.root / "src" / "big:bin");
    if (!gate.why.empty()) GTEST_SKIP() << gate.why;
    for (const int signal : {SIGKILL, SIGTERM})
        for (const std::size_t at : std::vector<std::size_t>{0, 1, 3000, 5800}) {
            SCOPED_TRACE(std::to_string(signal) + " at read " + std::to_string(at));
            k.s.write(k.image, k.base);
            Child c;
            c.args = {"send.exe", "big:bin"};
            c.dir = k.s.root / "src";
            c.env = k.env;
            c.err_file = k.s.root / "kill.err";
            const pid_t pid = spawn(c);
            ASSERT_GT(pid, 0);
            const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
            const bool held = gate.hold(pid, pidfd, at);
            signal_child(pid, signal);
            gate.release();
            wait_for(pid, 10);
            close(pidfd);
            ASSERT_TRUE(held) << "the send ended before that read";
            EXPECT_TRUE(k.left(signal == SIGKILL) == k.old);
        }
}

// kill -9 or a stop signal at what the send reports: at its first progress line and at its
// last (the metadata then being written, so either file may be there), and when it reports
// the name it went under (the new file then in place).
TEST(HardDiskTransport, KillNineOrAStopAtWhatTheSendReportsLeavesOldFilesWholeAndTheNewOneWhole) {
    KillScene k;
    struct Point {
        const char* what;
        std::string line; // the start of the status line to end the send at
        bool new_one;     // the new file is there for certain
    };
    const std::vector<Point> points = {
        {"first progress", "progress ", false},
        {"last progress", "progress " + std::to_string(k.fresh.size()) + " ", false},
        {"its name", "sent-as ", true},
    };
    for (const int signal : {SIGKILL, SIGTERM})
        for (const Point& point : points) {
            SCOPED_TRACE(std::to_string(signal) + " at " + point.what);
            k.s.write(k.image, k.base);
            int channel[2];
            ASSERT_EQ(pipe(channel), 0);
            Child c;
            c.args = {"send.exe", "big:bin"};
            c.dir = k.s.root / "src";
            c.env = k.env;
            c.env.emplace_back("SKEINPORT_STATUS_FD=3");
            c.err_file = k.s.root / "kill.err";
            c.status_fd = channel[1];
            const pid_t pid = spawn(c);
            close(channel[1]);
            ASSERT_GT(pid, 0);
            std::string lines;
            bool seen = false;
            char buf[512];
            for (ssize_t n; !seen && (n = read(channel[0], buf, sizeof buf)) > 0;) {
                lines.append(buf, static_cast<std::size_t>(n));
                for (std::size_t at = 0; !seen && at < lines.size();
                     at = lines.find('\n', at) + 1) {
                    seen = lines.compare(at, point.line.size(), point.line) == 0;
                    if (lines.find('\n', at) == std::string::npos) break;
                }
            }
            signal_child(pid, signal);
            wait_for(pid, 10);
            close(channel[0]);
            ASSERT_TRUE(seen) << lines;
            const std::string now = k.left(signal == SIGKILL);
            EXPECT_TRUE(now == k.fresh || !point.new_one);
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
        {dest_env(s), "a\033b",
         "SKEINPORT_DRAWER holds a\\033b, which is not a drawer name the Amiga can have there (at "
         "most 107 bytes, no ':' or control characters, not . or ..)\n"},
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

TEST(HardDiskTransport, AFileOf4GiBOrMoreIsRefusedOnEveryDiskRouteLeavingTheDiskAsItWas) {
    struct Route {
        const char* what;
        const char* image;
        std::vector<std::uint8_t> disk;
        const char* volume;
        bool card;
    };
    std::vector<sender::amigados::Geometry> g;
    const std::vector<Route> routes = {
        {"a floppy image", "disk.adf", test::formatted(sender::amigados::dd_blocks, 1).bytes(), "",
         false},
        {"a hardfile", "work.hdf", test::formatted(16384, 1, 4096).bytes(), "", false},
        {"an RDB partition", "disk.img", test::rdb_disk(three, g), "DH1", false},
        {"a card", "card.img", test::formatted(16384, 1).bytes(), "", true},
    };
    for (const Route& r : routes) {
        SCOPED_TRACE(r.what);
        Scratch s;
        const fs::path image = s.root / "dest" / r.image;
        s.write(image, r.disk);
        // Sparse: 4 GiB and 5000 bytes that take no room on the host.
        const fs::path huge = s.root / "src" / "huge.bin";
        s.write(huge, "");
        fs::resize_file(huge, (std::uintmax_t{1} << 32) + 5000);
        std::optional<LoopDevice> card;
        if (r.card) card.emplace(image);
        // The card comes last: without one, only it is left out.
        if (card && card->path.empty()) GTEST_SKIP() << "no loop device to stand in for a card";
        const std::string dest = card ? card->path : image.string();
        const Result sent =
            send(s, {"send.exe", "huge.bin"},
                 {"SKEINPORT_DEST=" + dest, std::string("SKEINPORT_VOLUME=") + r.volume});
        EXPECT_EQ(sent.status, 1);
        EXPECT_NE(sent.err.find("too big for an AmigaDOS file: 4 GiB - 1 bytes at most"),
                  std::string::npos)
            << sent.err;
        EXPECT_TRUE(bytes_of(image) == r.disk);
    }
}

} // namespace
