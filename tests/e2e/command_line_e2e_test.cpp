// The command line of the built binary: options and folders answered without a terminal, and
// a folder argument honoured in one.
#include "e2e_support.hpp"

#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {
namespace {

namespace fs = std::filesystem;

// A `status` of -1 also means the program died by a signal, so it never equals an expected exit
// status. `out` stays empty when the output was sent to a path the caller named.
struct Outcome {
    int status = -1;
    std::string out, err;
};

std::string first_line(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// Runs the program in `dir` with standard input, output and error none of them terminals;
// `unprivileged` drops root to nobody first, for whom permissions hold, and runs a copy of the
// program in `dir`, since the build folder may lie where nobody cannot reach (under /root).
// Standard output goes to `out_to` when given.
Outcome run_plain(const std::string& dir, const std::vector<std::string>& args, bool unprivileged,
                  const std::string& out_to = "", const std::vector<std::string>& env = {}) {
    // Both capture files are reused and truncated by the next run in the same folder, so their
    // text has to be read before run_plain returns.
    const std::string out = out_to.empty() ? dir + "/.out" : out_to, err = dir + "/.err";
    std::string program = SKEINPORT_BIN;
    if (unprivileged) {
        program = dir + "/.skeinport";
        // The table below makes two unprivileged runs in one folder; without overwrite_existing
        // the second copy would throw because the file is already there.
        fs::copy_file(SKEINPORT_BIN, program, fs::copy_options::overwrite_existing);
        fs::permissions(program, fs::perms::owner_all | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // The files are opened before root is given up: the test's folder gives others no write
        // permission, so nobody could not create them.
        const int in = open("/dev/null", O_RDONLY);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // 125 marks a failed setup and 127 a failed exec. The tests expect only 0, 1 or 2, so
        // neither can pass for an answer of the program.
        if (in < 0 || o < 0 || e < 0 || chdir(dir.c_str()) != 0) _exit(125);
        dup2(in, 0);
        dup2(o, 1);
        dup2(e, 2);
        // putenv keeps the pointer rather than a copy. The strings stay alive in the child's own
        // `env` until execv, which hands the changed environment to the program.
        for (const std::string& setting : env)
            putenv(const_cast<char*>(setting.c_str()));
        // Groups go first and the user last, since a process that is no longer root may not change
        // the others. When the tests do not run as root the step is skipped, as permissions
        // already hold for that user.
        if (unprivileged && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(125);
        std::vector<char*> argv{const_cast<char*>(SKEINPORT_BIN)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int st = 0;
    // Waiting for the end of the child comes before reading, so the capture files are complete.
    waitpid(pid, &st, 0);
    // `out_to` is not read back: /dev/full, which one test passes, supplies zero bytes without
    // end.
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out_to.empty() ? slurp(out) : "", slurp(err)};
}

// Rows are filled by position, so a row that sets `env` must also spell out `unprivileged`.
struct Row {
    std::vector<std::string> args;
    int status;
    bool on_stdout; // where the answer goes; the other stream stays empty
    std::string first;
    bool unprivileged = false;
    std::vector<std::string> env = {}; // NAME=VALUE settings for the run
};

TEST(CommandLine, AnswersWithoutATerminalOnTheRightStreamAndStatus) {
    TempDir d;
    // After the drop to nobody, both running the copied program and looking up `locked` or
    // `sealed` need search permission on this folder.
    fs::permissions(d.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    fs::create_directory(d.path() + "/games");
    d.file("games/a.txt");
    // A folder named like an option: plain `-x` must still be refused as an option, while `-- -x`
    // must get as far as the terminal check.
    fs::create_directory(d.path() + "/-x");
    d.file("plain.txt");
    // Searchable but not listable; and neither.
    fs::create_directory(d.path() + "/locked");
    // Execute without read lets a process enter a folder but not list it, which is why `locked`
    // and `sealed` expect different messages. Root would pass both, so their rows run
    // unprivileged.
    fs::permissions(d.path() + "/locked", fs::perms::owner_write | fs::perms::owner_exec |
                                              fs::perms::group_exec | fs::perms::others_exec);
    fs::create_directory(d.path() + "/sealed");
    fs::permissions(d.path() + "/sealed", fs::perms::none);

    const std::string usage =
        "usage: skeinport [-h | --help] [-V | --version] [-m PATTERN]... [[--] DIR]";
    const std::string version = "skeinport " SKEINPORT_VERSION;
    const std::string no_terminal = "skeinport: standard input and output must be a terminal";
    // Status 2 is for a wrong command line, 1 for a folder, setting or terminal that will not do,
    // and 0 for an answered option. Rows expecting `no_terminal` show that everything checked
    // earlier was accepted; an empty SKEINPORT_PALETTE is among them.
    const std::vector<Row> rows = {
        {{"--help"}, 0, true, usage},
        {{"-h"}, 0, true, usage},
        {{"--version"}, 0, true, version},
        {{"-V"}, 0, true, version},
        {{"--bogus"}, 2, false, "skeinport: unknown option '--bogus'"},
        {{"-x"}, 2, false, "skeinport: unknown option '-x'"},
        {{"-m"}, 2, false, "skeinport: option '-m' needs a PATTERN, such as '*.adf'"},
        {{"games", "plain.txt"},
         2,
         false,
         "skeinport: one folder only, but 'plain.txt' is a second"},
        {{"missing"}, 1, false, "skeinport: cannot start in 'missing': no such folder"},
        {{""}, 1, false, "skeinport: cannot start in '': no such folder"},
        {{"plain.txt"}, 1, false, "skeinport: cannot start in 'plain.txt': not a folder"},
        {{"locked"},
         1,
         false,
         "skeinport: cannot start in 'locked': cannot be read: permission denied",
         true},
        {{"sealed"}, 1, false, "skeinport: cannot start in 'sealed': permission denied", true},
        // Past the options, only the terminal is missing.
        {{"--", "-x"}, 1, false, no_terminal},
        {{"games"}, 1, false, no_terminal},
        {{}, 1, false, no_terminal},
        // A setting no value of which it knows is refused before the terminal is touched.
        {{},
         1,
         false,
         "skeinport: SKEINPORT_PALETTE is 'bogus', which it does not know; set it to terminal "
         "for the terminal's own colours, or unset it for the PC's",
         false,
         {"SKEINPORT_PALETTE=bogus"}},
        {{},
         1,
         false,
         "skeinport: SKEINPORT_BLINK is 'no', which it does not know; set it to off where the "
         "terminal does not blink, or unset it",
         false,
         {"SKEINPORT_BLINK=no"}},
        {{}, 1, false, no_terminal, false, {"SKEINPORT_BLINK=off"}},
        {{}, 1, false, no_terminal, false, {"SKEINPORT_PALETTE=terminal"}},
        {{}, 1, false, no_terminal, false, {"SKEINPORT_PALETTE="}},
    };
    for (const Row& row : rows) {
        std::string shown;
        for (const std::string& a : row.args)
            shown += a + " ";
        const Outcome r = run_plain(d.path(), row.args, row.unprivileged, "", row.env);
        EXPECT_EQ(r.status, row.status) << shown;
        EXPECT_EQ(first_line(row.on_stdout ? r.out : r.err), row.first) << shown;
        EXPECT_EQ(row.on_stdout ? r.err : r.out, "") << shown;
    }
    // A usage error shows the usage after its reason.
    const std::string err = run_plain(d.path(), {"--bogus"}, false).err;
    // Skips past the first newline. With no newline at all, npos + 1 wraps to 0 and the reason
    // itself is compared with the usage, so the check fails as it should.
    EXPECT_EQ(first_line(err.substr(err.find('\n') + 1)), usage);
}

TEST(CommandLine, AnAnswerThatCannotBeWrittenFails) {
    TempDir d;
    for (const char* option : {"--help", "--version"}) {
        // /dev/full opens normally and fails each write for lack of space, so the program has to
        // notice the failed write, not a failed open.
        const Outcome r = run_plain(d.path(), {option}, false, "/dev/full");
        EXPECT_EQ(r.status, 1) << option;
        EXPECT_EQ(r.err, "skeinport: cannot write to standard output: No space left on device\n")
            << option;
    }
}

TEST(CommandLine, MatchListsOnlyTheFilesWhoseNamesMatchAPattern) {
    Program r;
    // `readme` against READ* and `Zool.ADF` against *.adf show that case does not count;
    // `x.adf.gz` shows that a pattern must cover the whole name.
    for (const char* name : {"Turrican (1990).adf", "Notes.txt", "readme", "Zool.ADF", "x.adf.gz"})
        r.files.file(name);
    // This text passes through the shell, whose directory is the files folder. The quotes keep it
    // from expanding *.adf; the other pattern would need a file whose name starts with
    // --match=READ, so it arrives unchanged.
    r.arguments = "-m '*.adf' --match=READ* " + r.files.path();
    r.start();
    r.past_title();
    PtySession& t = *r.pty;
    // Names start 15 columns apart, at 12, 27, 42 and 57. The 57 columns read here take in the
    // fourth place too, so an extra match would show.
    EXPECT_EQ(t.row(5, 12, 57), "README         TURRIC~1.ADF   ZOOL.ADF" + std::string(19, ' '));
    EXPECT_EQ(t.row(6, 12, 57), std::string(57, ' '));
}

TEST(CommandLine, FolderArgumentListsThatFolderAndTheSenderRunsThere) {
    Sending r;
    r.files.file("in-dir.txt", "payload\n");
    // The shell starts elsewhere, in a folder with files of its own.
    r.started_in = r.state.path();
    r.state.file("elsewhere.txt");
    r.arguments = "-- " + r.files.path();
    // The braces send all three outputs into one file: the physical directory, the shell's $PWD
    // and the contents of the file named by the first argument.
    r.bin.executable("send.exe", "#!/bin/sh\n"
                                 "{ pwd -P; echo \"$PWD\"; cat \"$1\"; } > " +
                                     r.state.path() + "/ran\n");
    // `false` keeps the script just written; installing the recording sender would copy onto the
    // same name.
    r.start_with_sender({}, false);
    PtySession& t = *r.pty;
    EXPECT_EQ(t.row(5, 12, 12), "IN-DIR.TXT  ");
    EXPECT_EQ(t.row(5, 27, 12), "            "); // nothing of the shell's folder
    t.send(" \r");
    ASSERT_TRUE(t.wait_for([&] { return slurp(r.state.path() + "/ran").size() > 0; }));
    // A non-empty file proves only that the script has begun, so the comparison waits until the
    // highlight is back on the first name.
    ASSERT_TRUE(t.wait_for([&] { return t.cell(12, 5).bg == 6; }, 6000)); // batch over
    // `pwd -P` prints a path without symbolic links, so the expected path is resolved as well, in
    // case the temporary folder lies behind one.
    const std::string here = fs::canonical(r.files.path()).string();
    EXPECT_EQ(slurp(r.state.path() + "/ran"), here + "\n" + here + "\npayload\n");
}

} // namespace
} // namespace e2e
