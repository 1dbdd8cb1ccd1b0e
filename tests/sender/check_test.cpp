// send.exe --check on every kind of destination: what it says the destination is and what a
// send would do there, the refusal a send would meet, and the destination left as it was.
#include "rdb_writer.hpp"
#include "sender_support.hpp"
#include "test_disks.hpp"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

using namespace sender_test;

// What a destination holds, its modification time included, to show nothing was written.
std::string snapshot(const fs::path& p) {
    struct stat st {};
    // stat follows links, so a link whose target is absent gives "missing", just as no file at all
    // does.
    if (stat(p.c_str(), &st) != 0) return "missing";
    // Nanoseconds are kept so that rewriting the same bytes within one second still changes the
    // snapshot.
    std::string seen = std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    if (fs::is_directory(p)) {
        // Entries add their paths and not their contents. The folder's own time, taken above,
        // covers names added or removed directly in it.
        for (const auto& e : fs::recursive_directory_iterator(p))
            seen += " " + e.path().string();
        return seen;
    }
    // Contents are read from regular files alone: reading a terminal would wait for input that
    // never comes, so a device is judged by its time.
    return fs::is_regular_file(p) ? seen + " " + slurp(p) : seen;
}

// One row of the table: how to set the destination up, and how send.exe --check must end and what
// it must say.
struct Route {
    const char* what;
    // Makes the destination in `s` and returns it, with the settings to give.
    std::function<fs::path(const Scratch& s, std::vector<std::string>& env)> make;
    // The expected exit status, which also picks the stream searched: 0 means standard output,
    // anything else standard error.
    int status;
    // Fragments of one message. What lies between them, such as the scratch path or the free
    // space, varies from run to run and is not compared.
    std::vector<std::string> said; // in this order on standard output, or standard error
};

// Joins the path and creates nothing, so a route can also name a destination that has to be
// missing.
fs::path dest(const Scratch& s, const std::string& name) {
    return s.root / "dest" / name;
}

// A floppy image holding the drawer Drop, made by send.exe itself.
fs::path floppy_with_drawer(const Scratch& s, std::vector<std::string>& env) {
    fs::path image = dest(s, "disk.adf");
    s.write(s.root / "src" / "a.txt", "a");
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot stand in
    // a function that returns a path.
    EXPECT_EQ(
        send(s, {"send.exe", "a.txt"},
             {"SKEINPORT_DEST=" + image.string(), "SKEINPORT_DRAWER=Drop", "SKEINPORT_LABEL=Games"})
            .status,
        0);
    // The settings above went to the send that made the disk. The drawer is given again here for
    // the later --check, which then reports that Drop exists.
    env.push_back("SKEINPORT_DRAWER=Drop");
    return image;
}

fs::path rdb_image(const Scratch& s) {
    // The volume and block size of DH1 come back in the partition route's message: 'Work' and
    // 1024-byte blocks. Two partitions also make the route that names none ambiguous.
    const std::vector<test::PartitionSpec> two = {{"DH0", 20, 512, 0x444F5303, "Workbench"},
                                                  {"DH1", 40, 1024, 0x444F5301, "Work"}};
    std::vector<sender::amigados::Geometry> g;
    fs::path image = dest(s, "card.img");
    s.write(image, test::rdb_disk(two, g));
    return image;
}

// A pseudo-terminal's slave, its master held open while the tests run, for a serial line.
struct Line {
    // O_NOCTTY keeps the terminal from becoming the test's controlling one, and O_CLOEXEC keeps
    // the master out of the programs the tests start. It is declared before slave, whose
    // initializer reads it.
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The slave can be opened only after grantpt and unlockpt have succeeded on the master. If any
    // step fails the path stays empty.
    fs::path slave = master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0
                         ? fs::path(ptsname(master))
                         : fs::path();
    Line() = default;
    // A copy would close the same descriptor a second time.
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;
    ~Line() {
        if (master >= 0) close(master);
    }
};
// Opened at the first call and shared by both serial routes. Being static, it stays open until the
// program exits, so the slave's path remains valid between routes.
const Line& a_line() {
    static const Line line;
    return line;
}

// The table is built before main, but its functions run inside the test, so no destination is made
// until its row is reached.
const std::vector<Route> routes = {
    {"a folder",
     [](const Scratch& s, std::vector<std::string>&) { return s.root / "dest"; },
     0,
     {"folder ", "/dest: ", " free\n"}},
    {"a folder's existing sub-folder",
     [](const Scratch& s, std::vector<std::string>& env) {
         fs::create_directories(dest(s, "Drop"));
         env.push_back("SKEINPORT_DRAWER=Drop");
         return s.root / "dest";
     },
     0,
     {"folder ", " free; drawer Drop exists\n"}},
    {"a folder's sub-folder spelt in another case, which the copy goes into",
     [](const Scratch& s, std::vector<std::string>& env) {
         fs::create_directories(dest(s, "Drop"));
         // The message repeats this spelling, drop, although the folder on disk is Drop.
         env.push_back("SKEINPORT_DRAWER=drop");
         return s.root / "dest";
     },
     0,
     {"folder ", " free; drawer drop exists\n"}},
    {"a folder's file spelt in another case where a sub-folder goes, which a copy refuses",
     [](const Scratch& s, std::vector<std::string>& env) {
         // The first part of the drawer, game.adf, meets this file despite the case. The refusal
         // names it as stored, GAME.ADF.
         s.write(dest(s, "GAME.ADF"), "a disk");
         env.push_back("SKEINPORT_DRAWER=game.adf/new");
         return s.root / "dest";
     },
     1,
     {"/dest/GAME.ADF is a file, not a folder\n"}},
    {"a missing floppy image",
     [](const Scratch& s, std::vector<std::string>&) { return dest(s, "transfer.adf"); },
     0,
     {"floppy image ", "/transfer.adf does not exist: a new FFS double-density disk would be "
                       "made\n"}},
    {"a missing floppy image with a volume named, which a send refuses",
     [](const Scratch& s, std::vector<std::string>& env) {
         env.push_back("SKEINPORT_VOLUME=DF0");
         return dest(s, "transfer.adf");
     },
     1,
     {"SKEINPORT_VOLUME does not apply to the floppy image ", "/transfer.adf, which has one "
                                                              "volume; unset it\n"}},
    {"a missing floppy image in a missing folder",
     [](const Scratch& s, std::vector<std::string>&) { return dest(s, "Amiga/transfer.adf"); },
     1,
     {"cannot make the floppy image ", "/dest/Amiga/transfer.adf: the folder ",
      "/dest/Amiga does not exist; make it first\n"}},
    {"a link to a missing floppy image, which a send refuses",
     [](const Scratch& s, std::vector<std::string>&) {
         // The target is never made, so the link dangles. The refusal has to name both the link
         // and where it points.
         fs::create_symlink(s.root / "stick" / "transfer.adf", dest(s, "transfer.adf"));
         return dest(s, "transfer.adf");
     },
     1,
     {"/dest/transfer.adf is a link to ", "/stick/transfer.adf, which does not exist\n"}},
    {"a missing high-density image",
     [](const Scratch& s, std::vector<std::string>& env) {
         env.push_back("SKEINPORT_FORMAT=ofs-intl,hd");
         return dest(s, "new.adf");
     },
     0,
     {"does not exist: a new OFS international high-density disk would be made\n"}},
    {"a floppy image",
     floppy_with_drawer,
     0,
     {"floppy image ", "/disk.adf: volume 'Games', FFS, double density, ",
      " KB free; drawer Drop exists\n"}},
    {"a floppy image with another hard link, which a send refuses",
     [](const Scratch& s, std::vector<std::string>& env) {
         fs::path image = floppy_with_drawer(s, env);
         // Linked after the image is made, since a send refuses an image that already has a second
         // link.
         fs::create_hard_link(image, dest(s, "other.adf"));
         return image;
     },
     1,
     {"/disk.adf has other hard links, which would keep the old disk"}},
    {"a floppy image under the name of send.exe's temporary copies, which a send refuses",
     [](const Scratch& s, std::vector<std::string>& env) {
         fs::path image = floppy_with_drawer(s, env);
         fs::path temporary = dest(s, ".skeinport-sending-0123456789abcdef");
         // The image is made under an ordinary name and then renamed, because a send refuses to
         // work on one with this name.
         fs::rename(image, temporary);
         return temporary;
     },
     1,
     {"/.skeinport-sending-0123456789abcdef: that name is kept for send.exe's temporary "
      "copies; rename the image\n"}},
    {"a partition of an RDB image",
     [](const Scratch& s, std::vector<std::string>& env) {
         // Chosen by volume name and in another case: work finds DH1, whose volume is 'Work'.
         env.push_back("SKEINPORT_VOLUME=work");
         env.push_back("SKEINPORT_DRAWER=In/New");
         return rdb_image(s);
     },
     0,
     {"RDB image ", "/card.img: partition DH1 'Work', FFS, 1024-byte blocks, ",
      " MB free; drawer In/New would be made\n"}},
    {"an RDB image without a partition named",
     [](const Scratch& s, std::vector<std::string>&) { return rdb_image(s); },
     1,
     {"it has 2 partitions; set SKEINPORT_VOLUME to one of DH0 (Workbench"}},
    {"a hardfile",
     [](const Scratch& s, std::vector<std::string>&) {
         test::Disk d = test::formatted(16384, 1, 512, "Work");
         s.write(dest(s, "work.hdf"), d.bytes());
         return dest(s, "work.hdf");
     },
     0,
     {"hardfile ", "/work.hdf: volume 'Work', FFS, 512-byte blocks, ", " MB free\n"}},
    {"a damaged floppy image",
     [](const Scratch& s, std::vector<std::string>&) {
         test::Disk d = test::formatted(1760, 1);
         std::vector<std::uint8_t> bytes = d.bytes();
         // Byte 880 * 512 + 300 = 450860 lies within block 880, which spans 450560 to 451071. One
         // flipped bit is enough to break the sum.
         bytes[880 * 512 + 300] ^= 1; // the root block's checksum no longer holds
         s.write(dest(s, "bad.adf"), bytes);
         return dest(s, "bad.adf");
     },
     1,
     {"bad.adf: root block 880 has a bad checksum", "; validate the disk on the Amiga first\n"}},
    {"a blank floppy image",
     [](const Scratch& s, std::vector<std::string>&) {
         // 901120 bytes are 1760 blocks of 512, the size of the formatted floppy in the route
         // above, so the size is right and the contents are what gets refused.
         s.write(dest(s, "blank.adf"), std::string(901120, '\0'));
         return dest(s, "blank.adf");
     },
     1,
     {"blank.adf: not an AmigaDOS disk (its boot block says 0x00000000)",
      "remove it, and send.exe makes a new disk in its place\n"}},
    {"a serial line",
     [](const Scratch&, std::vector<std::string>& env) {
         env.push_back("SKEINPORT_BAUD=57600");
         return a_line().slave;
     },
     0,
     {"serial line /dev/pts/", " at 57600 baud, sz found at /", "/sz\n"}},
    {"a character device that is no serial line, which a send refuses",
     [](const Scratch&, std::vector<std::string>&) { return fs::path("/dev/null"); },
     1,
     {"/dev/null is not a serial line\n"}},
    {"a serial line without sz",
     [](const Scratch&, std::vector<std::string>& env) {
         // Replaces the search path for send.exe, so sz cannot be found even where it is
         // installed.
         env.push_back("PATH=/nowhere");
         return a_line().slave;
     },
     1,
     {"sz is not on the PATH (install lrzsz)\n"}},
};

TEST(Check, SaysWhatTheDestinationIsAndWhatASendWouldDoThereWritingNothing) {
    for (const Route& r : routes) {
        SCOPED_TRACE(r.what);
        // Fresh folders and settings for each route, so nothing one route makes is seen by the
        // next.
        Scratch s;
        std::vector<std::string> env;
        // This runs before the snapshot and the check, as it both builds the destination and adds
        // to the settings.
        const fs::path where = r.make(s, env);
        env.push_back("SKEINPORT_DEST=" + where.string());
        const std::string before = snapshot(where);
        const Result got = send(s, {"send.exe", "--check"}, env);
        EXPECT_EQ(got.status, r.status) << got.err;
        const std::string& said = r.status == 0 ? got.out : got.err;
        std::size_t at = 0;
        for (const std::string& part : r.said) {
            // A part that is not found leaves npos here, so the parts after it fail as well; the
            // first failure reported is the one to look at.
            at = said.find(part, at);
            EXPECT_NE(at, std::string::npos) << part << " not in: " << said;
        }
        // Exactly one line: a second message, or a missing line end, fails even when the fragments
        // are all there.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_EQ(snapshot(where), before);
    }
}

} // namespace

// A card or a serial line the user may not open names the group that may, as its owner gave
// it, both for a send and for --check.
TEST(Check, ADeviceTheUserMayNotOpenNamesTheGroupThatMay) {
    // mknod for devices, chown to another group and setpriv's change of user all need root.
    if (geteuid() != 0) GTEST_SKIP() << "making device nodes and changing user needs root";
    struct Device {
        const char* group;
        mode_t type;
        dev_t number;
    };
    // The disk's number is one for local use, which no other test mounts or opens meanwhile.
    for (const Device& d :
         {Device{"disk", S_IFBLK, makedev(240, 0)}, Device{"dialout", S_IFCHR, makedev(1, 3)}}) {
        SCOPED_TRACE(d.group);
        const group* g = getgrnam(d.group);
        if (!g) GTEST_SKIP() << "no group " << d.group;
        Scratch s;
        // The command below runs as user 4321, who must be able to pass through these folders and
        // read the file made by root.
        fs::permissions(s.root, fs::perms::all);
        fs::permissions(s.root / "src", fs::perms::all);
        s.write(s.root / "src" / "a.txt", "a");
        fs::permissions(s.root / "src" / "a.txt", fs::perms::all);
        const fs::path node = dest(s, "device");
        if (mknod(node.c_str(), d.type | 0660, d.number) != 0)
            GTEST_SKIP() << "cannot make device nodes here";
        // Owned by root and the named group with mode 0660, the node gives nothing to others,
        // which is what user 4321 is.
        ASSERT_EQ(chown(node.c_str(), 0, g->gr_gid), 0);
        ASSERT_EQ(chmod(node.c_str(), 0660), 0); // as udev makes them, whatever the umask
        const std::string expected = "cannot open " + node.string() +
                                     ": Permission denied; its group " + d.group +
                                     " may write it: add yourself to it (sudo adduser $USER " +
                                     d.group + ") and log in again\n";
        for (const char* arg : {"a.txt", "--check"}) {
            // --clear-groups drops the supplementary groups inherited from root; one of them could
            // be the device's group and let the open succeed.
            const pid_t pid =
                spawn({"setpriv", "--reuid=4321", "--regid=4321", "--clear-groups", SEND_EXE, arg},
                      s.root / "src", {"SKEINPORT_DEST=" + node.string()}, s.root / "err", -1, -1,
                      "setpriv");
            // The raw wait status holds the exit code in its second byte, so 1 << 8 = 256 means
            // exit code 1 with no signal. The -1 matches no expected status, so having none fails
            // too.
            EXPECT_EQ(wait_for(pid, 30).value_or(-1), 1 << 8) << arg;
            EXPECT_EQ(slurp(s.root / "err"), "send.exe: " + expected) << arg;
        }
    }
}
