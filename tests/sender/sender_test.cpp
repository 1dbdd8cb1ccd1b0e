// send.exe as a program, whatever its destination: its settings and mistakes, and what every
// destination does alike.
#include "sender_support.hpp"
#include "test_disks.hpp"
#include "unadf.hpp"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace sender_test;

// A table of destinations, each read back as the Amiga would find it.
struct Destination {
    const char* what;
    std::string (*env)(const Scratch&);
    std::map<std::string, std::string> (*files)(const Scratch&);
    std::size_t longest; // bytes of a name it holds
};

fs::path image_of(const Scratch& s) {
    return s.root / "dest" / "disk.adf";
}

fs::path hardfile_of(const Scratch& s) {
    return s.root / "dest" / "work.hdf";
}

const std::vector<Destination> destinations = {
    {"folder", dest_env,
     [](const Scratch& s) {
         std::map<std::string, std::string> files;
         for (const std::string& n : listing(s.root / "dest"))
             files[n] = slurp(s.root / "dest" / n);
         return files;
     },
     107},
    {"floppy image", [](const Scratch& s) { return "SKEINPORT_DEST=" + image_of(s).string(); },
     [](const Scratch& s) { return test::unadf_read(image_of(s).string()).files; }, 30},
    {"hard disk",
     [](const Scratch& s) {
         const fs::path p = hardfile_of(s);
         if (!fs::exists(p)) {
             test::Disk d = test::formatted(16384, 1);
             s.write(p, d.bytes());
         }
         return "SKEINPORT_DEST=" + p.string();
     },
     [](const Scratch& s) { return test::unadf_read(hardfile_of(s).string()).files; }, 30},
};

// Files of one folder that the Amiga would take for one (README.TXT, readme.txt) each arrive,
// each under its own derived name, the same one at every send.
TEST(EveryDestination, CaseTwinsOfOneFolderEachArriveUnderANameOfTheirOwnAtEverySend) {
    const std::vector<std::string> twins = {"README.TXT", "readme.txt", "ReadMe.txt"};
    for (const Destination& d : destinations) {
        SCOPED_TRACE(d.what);
        Scratch s;
        for (const std::string& t : twins)
            s.write(s.root / "src" / t, "is " + t);
        s.write(s.root / "src" / "other.txt", "no twin");
        std::map<std::string, std::string> arrived = {{"other.txt", "no twin"}};
        ASSERT_EQ(send(s, {"send.exe", "other.txt"}, {d.env(s)}).status, 0);
        for (int round = 0; round < 2; ++round)
            for (const std::string& t : twins) {
                const Result r = send(s, {"send.exe", t}, {d.env(s)});
                ASSERT_EQ(r.status, 0) << t << ": " << r.err;
                const std::string said = "send.exe: " + t + ": sent as ";
                ASSERT_EQ(r.err.rfind(said, 0), 0u) << r.err;
                const std::string as = r.err.substr(said.size(), r.err.size() - said.size() - 1);
                // The name kept, a hash mark before the extension.
                EXPECT_EQ(as.substr(0, 7), t.substr(0, 6) + "~") << as;
                EXPECT_EQ(as.size(), t.size() + 9) << as;
                if (round == 0) arrived[as] = "is " + t;
                EXPECT_EQ(arrived.count(as), 1u) << as << " is not the name of the first send";
            }
        EXPECT_EQ(arrived.size(), twins.size() + 1);
        EXPECT_EQ(d.files(s), arrived);
    }
}

// A file that holds more than its size says, as /proc's files do (status: 0 bytes, and some
// lines), is no file sent whole: refused, and nothing of it arrives.
TEST(EveryDestination, AFileHoldingMoreThanItsSizeSaysIsRefusedAndNothingOfItArrives) {
    struct stat st {};
    ASSERT_EQ(stat("/proc/self/status", &st), 0);
    ASSERT_EQ(st.st_size, 0);
    for (const Destination& d : destinations) {
        SCOPED_TRACE(d.what);
        Scratch s;
        s.write(s.root / "src" / "keep.txt", "kept");
        ASSERT_EQ(send(s, {"send.exe", "keep.txt"}, {d.env(s)}).status, 0);
        const Result r = send(s, {"send.exe", "/proc/self/status"}, {d.env(s)});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("/proc/self/status changed while it was"), std::string::npos) << r.err;
        EXPECT_EQ(d.files(s), (std::map<std::string, std::string>{{"keep.txt", "kept"}}));
    }
}

TEST(EveryDestination, AFileSentAgainReplacesItsOwnEarlierCopyAndNoOther) {
    const std::string ab = "a_b~w70rd7bn.txt", game = "game_v1~1fv6qb1z.lha";
    const std::string long_name = std::string(110, 'n') + ".txt";
    const std::string big = pattern(500000); // twice on a floppy would not fit
    struct Send {
        std::string name, contents;
    };
    const std::vector<Send> sends = {
        {"a:b.txt", "1"},        {"a:b.txt", "2"},       {"a:b.txt", "3"},
        {"a:b.txt", "4"},        {"a_b.txt", "plain"},   {long_name, "old"},
        {long_name, "updated"},  {"game:v1.lha", big},   {"game:v1.lha", big + "2"},
        {"game_v1.lha", "real"}, {"esc\033.txt", "esc"},
    };
    for (const Destination& d : destinations) {
        SCOPED_TRACE(d.what);
        Scratch s;
        for (const Send& x : sends) {
            s.write(s.root / "src" / x.name, x.contents);
            const Result r = send(s, {"send.exe", x.name}, {d.env(s)});
            ASSERT_EQ(r.status, 0) << x.name << ": " << r.err;
        }
        EXPECT_EQ(d.files(s), (std::map<std::string, std::string>{
                                  {ab, "4"},
                                  {"a_b.txt", "plain"},
                                  {std::string(d.longest - 13, 'n') + "~y0e51j5s.txt", "updated"},
                                  {game, big + "2"},
                                  {"game_v1.lha", "real"},
                                  {"esc_~39zstttt.txt", "esc"},
                              }));
    }
}

// The system calls send.exe makes to flush and rename, traced by strace -y (each descriptor
// with its path), one a line.
std::vector<std::string> traced_send(const Scratch& s, const std::string& env) {
    const fs::path trace = s.root / "trace";
    // A sanitized send.exe cannot check for leaks under ptrace.
    const std::string no_leak_check = "ASAN_OPTIONS=detect_leaks=0";
    const pid_t pid =
        spawn({"strace", "-f", "-qq", "-y", "-e", "trace=fsync,fdatasync,rename,renameat,renameat2",
               "-o", trace.string(), SEND_EXE, "a.txt"},
              s.root / "src", {env, no_leak_check}, s.root / "err", -1, -1, "/usr/bin/strace");
    const std::optional<int> status = wait_for(pid, 60);
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << slurp(s.root / "err");
    std::vector<std::string> calls;
    std::istringstream in(slurp(trace));
    for (std::string line; std::getline(in, line);)
        calls.push_back(line.substr(line.find_first_not_of(' ', line.find(' ')))); // no pid
    return calls;
}

// Where the copy is renamed into place, it is flushed before, and its folder after, so that a
// power cut leaves the old file or the new one whole, never a name for half a file.
TEST(EveryDestination, ACopyIsFlushedBeforeItsRenameAndItsFolderAfter) {
    if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";
    // A folder, a floppy image made new, and one replaced.
    for (const auto& [d, again] :
         {std::pair{&destinations[0], false}, std::pair{&destinations[1], false},
          std::pair{&destinations[1], true}}) {
        SCOPED_TRACE(std::string(d->what) + (again ? ", replaced" : ""));
        Scratch s;
        s.write(s.root / "src" / "a.txt", "a");
        if (again) {
            ASSERT_EQ(send(s, {"send.exe", "a.txt"}, {d->env(s)}).status, 0);
        }
        const std::vector<std::string> calls = traced_send(s, d->env(s));
        const auto rename = std::find_if(calls.begin(), calls.end(), [](const std::string& c) {
            return c.rfind("rename", 0) == 0;
        });
        ASSERT_NE(rename, calls.end()) << "no rename in " << slurp(s.root / "trace");
        const std::size_t from = rename->find('"') + 1;
        const std::string temp = rename->substr(from, rename->find('"', from) - from);
        const auto flushed = [](auto first, auto last, const fs::path& what) {
            return std::any_of(first, last, [&](const std::string& c) {
                return c.rfind("fsync(", 0) == 0 &&
                       c.find("<" + what.string() + ">)") != std::string::npos;
            });
        };
        const fs::path dir = s.root / "dest";
        EXPECT_TRUE(flushed(calls.begin(), rename, dir / temp)) << "the copy is not flushed first";
        EXPECT_TRUE(flushed(rename + 1, calls.end(), dir)) << "the folder is not flushed after";
    }
}

struct BadSetup {
    std::vector<std::string> args;
    std::vector<std::string> env;
    int status;
    std::string message;
};

void PrintTo(const BadSetup& b, std::ostream* os) {
    *os << ::testing::PrintToString(b.args) << " with " << ::testing::PrintToString(b.env);
}

class SenderErrors : public ::testing::TestWithParam<BadSetup> {};

TEST_P(SenderErrors, EachMistakeHasItsOwnLine) {
    Scratch s;
    s.write(s.root / "src" / "a.txt", "x");
    mkfifo((s.root / "src" / "fifo").c_str(), 0600); // opening it must not wait for a writer
    fs::create_symlink("loop", s.root / "src" / "loop");
    std::vector<std::string> env = GetParam().env;
    for (auto& e : env)
        if (e == "DEST")
            e = dest_env(s);
        else if (e == "PLAIN_FILE")
            e = "SKEINPORT_DEST=" + (s.root / "src" / "a.txt").string();
        else if (e == "FIFO")
            e = "SKEINPORT_DEST=" + (s.root / "src" / "fifo").string();
        else if (e == "LOOP")
            e = "SKEINPORT_DEST=" + (s.root / "src" / "loop").string();
        else if (e == "TOUCHED") { // an image made with touch, empty
            s.write(s.root / "src" / "t.adf", "");
            e = "SKEINPORT_DEST=t.adf";
        }
    const Result r = send(s, GetParam().args, env);
    EXPECT_EQ(r.status, GetParam().status);
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SenderErrors,
    ::testing::Values(
        BadSetup{{"send.exe"}, {"DEST"}, 2, "usage: send.exe [--] NAME"},
        BadSetup{{"send.exe", "a.txt", "b.txt"}, {"DEST"}, 2, "usage: send.exe [--] NAME"},
        BadSetup{{"send.exe", "a.txt"}, {"SKEINPORT_DEST="}, 1, "SKEINPORT_DEST is not set"},
        BadSetup{{"send.exe", "a.txt"},
                 {"SKEINPORT_DEST=/nonexistent/x"},
                 1,
                 "destination /nonexistent/x does not exist"},
        BadSetup{{"send.exe", "a.txt"},
                 {"SKEINPORT_DEST=/nonexistent/x.adf"},
                 1,
                 "cannot make the floppy image /nonexistent/x.adf: the folder /nonexistent does "
                 "not exist; make it first\n"},
        BadSetup{{"send.exe", "a.txt"}, {"PLAIN_FILE"}, 1, "not an Amiga floppy image (1 bytes"},
        BadSetup{{"send.exe", "a.txt"}, {"LOOP"}, 1, "/loop is one of a loop of links\n"},
        BadSetup{{"send.exe", "a.txt"},
                 {"FIFO"},
                 1,
                 "is neither a folder, a disk image nor a serial device"},
        BadSetup{{"send.exe", "a.txt"},
                 {"SKEINPORT_DEST=new.adf", "SKEINPORT_LABEL=a:b"},
                 1,
                 "SKEINPORT_LABEL is not a name an Amiga disk can have"},
        BadSetup{{"send.exe", "a.txt"},
                 {"SKEINPORT_DEST=new.adf", "SKEINPORT_LABEL=a\033[2J"},
                 1,
                 "SKEINPORT_LABEL is not a name an Amiga disk can have"},
        BadSetup{{"send.exe", "a.txt"},
                 {"SKEINPORT_DEST=new.adf", "SKEINPORT_FORMAT=fat"},
                 1,
                 "SKEINPORT_FORMAT is fat, none of ofs, ffs, ofs-intl, ffs-intl"},
        BadSetup{{"send.exe", "a.txt"},
                 {"SKEINPORT_DEST=new.adf", "SKEINPORT_FORMAT=,hd"},
                 1,
                 "SKEINPORT_FORMAT is ,hd, none of"},
        BadSetup{{"send.exe", "a.txt"},
                 {"SKEINPORT_DEST=new.adf", "SKEINPORT_FORMAT=ffs,hd,hd"},
                 1,
                 "SKEINPORT_FORMAT is ffs,hd,hd, none of"},
        BadSetup{{"send.exe", "a.txt"},
                 {"SKEINPORT_DEST=/nonexistent/x"},
                 1,
                 "/nonexistent/x does not exist; make the folder first"},
        // A setting for another kind of destination is refused, not ignored.
        BadSetup{{"send.exe", "a.txt"},
                 {"DEST", "SKEINPORT_FORMAT=bogus"},
                 1,
                 "SKEINPORT_FORMAT is bogus, none of ofs, ffs, ofs-intl, ffs-intl"},
        BadSetup{{"send.exe", "a.txt"},
                 {"DEST", "SKEINPORT_VOLUME=Work"},
                 1,
                 "SKEINPORT_VOLUME does not apply to the folder "},
        BadSetup{{"send.exe", "a.txt"},
                 {"SKEINPORT_DEST=new.adf", "SKEINPORT_VOLUME=Work"},
                 1,
                 "SKEINPORT_VOLUME does not apply to the floppy image new.adf, which has one "
                 "volume; unset it"},
        BadSetup{{"send.exe", "a.txt"},
                 {"SKEINPORT_DEST=/dev/null", "SKEINPORT_VOLUME=DH0"},
                 1,
                 "SKEINPORT_VOLUME does not apply to the serial line /dev/null; unset it"},
        BadSetup{{"send.exe", "a.txt"},
                 {"TOUCHED"},
                 1,
                 "t.adf: too small for an Amiga disk (0 bytes); it was not changed; remove it, and "
                 "send.exe makes a new disk in its place\n"},
        BadSetup{{"send.exe", "-x"},
                 {"DEST"},
                 2,
                 "unknown option -x (a file of that name: send.exe -- -x)"},
        // An option given more is named as what it is, not as an unknown one.
        BadSetup{{"send.exe", "--check", "a.txt"}, {"DEST"}, 2, "--check takes no argument\n"},
        BadSetup{{"send.exe", "--version", "x"}, {"DEST"}, 2, "--version takes no argument\n"},
        BadSetup{{"send.exe", "missing.txt"}, {"DEST"}, 1, "missing.txt: no such file"},
        BadSetup{{"send.exe", "."}, {"DEST"}, 1, ".: not a plain file"},
        BadSetup{{"send.exe", "fifo"}, {"DEST"}, 1, "fifo: not a plain file"}));

// From a shell send.exe takes options; run by Skeinport, whose names may look like options, it
// takes none.
TEST(Sender, HelpAndVersionFromAShell) {
    struct Case {
        std::vector<std::string> args;
        bool from_skeinport;
        int status;
        std::string out;
    };
    const std::string help = "usage: send.exe [--] NAME";
    const std::vector<Case> cases = {
        {{"send.exe", "--help"}, false, 0, help},
        {{"send.exe", "-h"}, false, 0, help},
        {{"send.exe", "--version"}, false, 0, "send.exe " SKEINPORT_VERSION "\n"},
        {{"send.exe", "-V"}, false, 0, "send.exe " SKEINPORT_VERSION "\n"},
        {{"send.exe", "--help"}, true, 1, ""}, // a file of that name, which is missing
        {{"send.exe", "--version", "x"}, false, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1] + (c.from_skeinport ? " from Skeinport" : ""));
        Scratch s;
        std::vector<std::string> env = {dest_env(s)};
        if (c.from_skeinport) env.push_back("SKEINPORT_STATUS_FD=9");
        const Result r = send(s, c.args, env);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(r.out.starts_with(c.out)) << r.out;
        if (c.out == help) {
            // Every setting, one line each, and nothing on standard error.
            for (const char* setting :
                 {"DEST", "VOLUME", "DRAWER", "LABEL", "FORMAT", "BAUD", "FLOW", "TIMEOUT"})
                EXPECT_NE(r.out.find(std::string("\nSKEINPORT_") + setting + " "),
                          std::string::npos)
                    << setting;
            EXPECT_EQ(r.err, "");
        }
        if (c.from_skeinport) {
            EXPECT_NE(r.err.find("--help: no such file"), std::string::npos) << r.err;
        }
    }
}

// With its standard descriptors closed, the first file send.exe opens would take descriptor 2,
// and what it says would land in what it delivers.
TEST(Sender, ClosedStandardDescriptorsLeaveTheDeliveredFileIntact) {
    const std::string content = "a file of its own\n";
    for (const char* dest : {"dest", "dest/new.adf"}) {
        SCOPED_TRACE(dest);
        Scratch s;
        s.write(s.root / "src" / "x:y.txt", content); // a changed name: send.exe says it
        const fs::path where = s.root / dest;
        const Result r =
            send_after(s, "exec 0<&- 1>&- 2>&-", "x:y.txt", {"SKEINPORT_DEST=" + where.string()});
        EXPECT_EQ(r.status, 0);
        std::vector<std::string> delivered;
        if (fs::is_directory(where)) {
            for (const std::string& n : listing(where))
                delivered.push_back(slurp(where / n));
        } else {
            EXPECT_EQ(fs::file_size(where), 901120u);
            const test::UnadfView view = test::unadf_read(where.string());
            EXPECT_TRUE(view.listed) << view.log;
            for (const auto& [name, contents] : view.files)
                delivered.push_back(contents);
        }
        EXPECT_EQ(delivered, std::vector<std::string>{content});
    }
}

} // namespace
