// What send.exe tells: escaped text on a terminal, status lines on Skeinport's channel.
#include "channel/protocol.hpp"
#include "common/channel_writer.hpp"
#include "common/report.hpp"
#include "common/shown_text.hpp"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using sender::Report;
using sender::shown;
using skein::channel::Writer;

TEST(ShownText, ControlBytesAndInvalidUtf8AreEscaped) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain name.txt", "plain name.txt"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
        {"\xe6\x97\xa5", "\xe6\x97\xa5"},
        {"\033]52;c;aGk=\007", "\\033]52;c;aGk=\\007"},
        {"a\nb\rc\td", "a\\012b\\015c\\011d"},
        {"\x7f", "\\177"},
        {"a\\033", "a\\\\033"},
        {"\x9b"
         "31m",
         "\\x9b31m"},
        {"\xc2\x9b", "\\xc2\\x9b"},          // C1 control, validly encoded
        {"\xc2\xa0", "\xc2\xa0"},            // the first character past C1
        {"\xc0\xaf", "\\xc0\\xaf"},          // overlong '/'
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"}, // surrogate
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"\xe2\x82", "\\xe2\\x82"}, // cut short
        {"\xe2\x82"
         "A",
         "\\xe2\\x82A"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(shown(in), out) << out;
}

// A pipe whose write end is file descriptor 3, named in the environment as Skeinport does.
struct ChannelPipe {
    int read_end = -1;
    ChannelPipe() {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        // Both ends above 3 first: a fresh pipe may well be given descriptor 3 itself.
        read_end = fcntl(fds[0], F_DUPFD_CLOEXEC, 10);
        const int write_end = fcntl(fds[1], F_DUPFD_CLOEXEC, 10);
        close(fds[0]);
        close(fds[1]);
        EXPECT_EQ(dup2(write_end, 3), 3);
        close(write_end);
        setenv("SKEINPORT_STATUS_FD", "3", 1);
    }
    ~ChannelPipe() {
        close(3);
        close(read_end);
        unsetenv("SKEINPORT_STATUS_FD");
    }
    std::string lines() {
        close(3);
        std::string all;
        char buf[4096];
        for (ssize_t n; (n = read(read_end, buf, sizeof buf)) > 0;)
            all.append(buf, static_cast<size_t>(n));
        return all;
    }
};

// Standard error into a file the test made, for as long as it lives.
struct CapturedStderr {
    char path[32] = "/tmp/skein-stderr-XXXXXX";
    int saved = dup(2);
    CapturedStderr() {
        const int fd = mkstemp(path);
        dup2(fd, 2);
        close(fd);
    }
    ~CapturedStderr() {
        restore();
        unlink(path);
    }
    void restore() {
        if (saved < 0) return;
        std::fflush(stderr);
        dup2(saved, 2);
        close(saved);
        saved = -1;
    }
    std::string text() {
        restore();
        std::string all;
        if (FILE* f = std::fopen(path, "rb")) {
            for (int c; (c = std::fgetc(f)) != EOF;)
                all += static_cast<char>(c);
            std::fclose(f);
        }
        return all;
    }
};

TEST(ChannelWriter, ReportSendsItsLinesOnTheChannelAndNothingToTheTerminal) {
    ChannelPipe pipe;
    CapturedStderr err;
    {
        Report report(Writer::from_environment(), "a\033b.txt");
        report.progress(0, 100);
        report.progress(50, 100); // within a tenth of a second of the last: dropped
        report.progress(100, 100);
        report.sent_as("a_b\n.txt");
        EXPECT_EQ(report.fail("no room\r\nat all"), 1);
    }
    EXPECT_EQ(pipe.lines(),
              "progress 0 100\nprogress 100 100\nsent-as a_b .txt\nerror no room  at all\n");
    EXPECT_EQ(err.text(), "");
}

struct ChannelReason {
    const char* name;   // the file being sent
    const char* reason; // as the destination gives it
    const char* line;   // the channel's error line
};

TEST(ChannelWriter, TheErrorLineCarriesTheReasonWithoutTheFilesName) {
    const ChannelReason cases[] = {
        {"a.txt", "a.txt: no such file", "error no such file\n"},
        {"sub/a:b.txt", "sub/a:b.txt: not a plain file", "error not a plain file\n"},
        // Only the whole name and its colon: a reason about another thing keeps its words.
        {"a.txt", "a.txtx: no such file", "error a.txtx: no such file\n"},
        {"a.txt", "a.txt is gone", "error a.txt is gone\n"},
        {"a.txt", "sz is not on the PATH (install lrzsz)",
         "error sz is not on the PATH (install lrzsz)\n"},
    };
    for (const ChannelReason& c : cases) {
        SCOPED_TRACE(c.reason);
        ChannelPipe pipe;
        {
            Report report(Writer::from_environment(), c.name);
            EXPECT_EQ(report.fail(c.reason), 1);
        }
        EXPECT_EQ(pipe.lines(), c.line);
    }
}

TEST(ChannelWriter, ALongReasonKeepsItsLineWithinWhatReadersTake) {
    ChannelPipe pipe;
    Writer channel = Writer::from_environment();
    EXPECT_TRUE(channel.error(std::string(5000, 'r')));
    const std::string line = pipe.lines();
    // Cut to the longest line Skeinport takes, newline included: a longer one it drops whole.
    EXPECT_EQ(line, "error " + std::string(skein::channel::max_line - 7, 'r') + "\n");
}

TEST(ChannelWriter, OnlyADescriptorOpenForWritingIsAChannel) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string read_end = std::to_string(fds[0]), write_end = std::to_string(fds[1]);
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", false},    {"x", false},      {"3x", false},     {"-1", false},
        {"999", false}, {read_end, false}, {write_end, true},
    };
    for (const auto& [value, open] : cases) {
        setenv("SKEINPORT_STATUS_FD", value.c_str(), 1);
        EXPECT_EQ(Writer::from_environment().open(), open) << "'" << value << "'";
    }
    unsetenv("SKEINPORT_STATUS_FD");
    EXPECT_FALSE(Writer::from_environment().open());
    close(fds[0]);
    close(fds[1]);
}

TEST(ChannelWriter, AFullChannelDropsWholeProgressLinesAndAGoneReaderIsNoHarm) {
    ChannelPipe pipe;
    Writer channel = Writer::from_environment();
    ASSERT_TRUE(channel.open());
    // Each a last line (done == total), so none is held back by the rate; all of one length.
    const auto line = [](int i) {
        const std::string n = std::to_string(100000 + i);
        return "progress " + n + " " + n + "\n";
    };
    for (std::uint64_t i = 0; i < 20000; ++i) // far more than a pipe holds, and nobody reading
        channel.progress(100000 + i, 100000 + i);
    fcntl(pipe.read_end, F_SETFL, O_NONBLOCK);
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = read(pipe.read_end, buf, sizeof buf)) > 0;)
        got.append(buf, static_cast<size_t>(n));
    ASSERT_FALSE(got.empty());
    const std::size_t size = line(0).size();
    EXPECT_LT(got.size(), 20000 * size);
    ASSERT_EQ(got.size() % size, 0u);
    for (std::size_t at = 0; at < got.size(); at += size) // whole lines, the first ones
        ASSERT_EQ(got.substr(at, size), line(static_cast<int>(at / size)));

    const auto old = std::signal(SIGPIPE, SIG_IGN); // as send.exe's main does
    close(pipe.read_end);
    pipe.read_end = -1;
    EXPECT_FALSE(channel.error("the reader is gone"));
    std::signal(SIGPIPE, old);
}

// A channel whose pipe is full when a line that says what became of the file comes.
struct Telling {
    const char* what;
    bool fail;            // the error line, else the sent-as line
    int drained_after_ms; // when the reader empties the pipe; -1: never
};

TEST(ChannelWriter, WhatBecameOfTheFileWaitsForAFullPipeThenGoesToStandardError) {
    const std::vector<Telling> cases = {
        {"error, drained", true, 200},
        {"sent-as, drained", false, 200},
        {"error, never drained", true, -1},
        {"sent-as, never drained", false, -1},
    };
    for (const Telling& c : cases) {
        SCOPED_TRACE(c.what);
        ChannelPipe pipe;
        CapturedStderr err;
        std::string channel_text, stderr_text;
        std::chrono::steady_clock::duration took{};
        {
            Report report(Writer::from_environment(), "a.txt");
            std::string fill(65536, 'x');
            std::size_t filled = 0;
            for (ssize_t n; (n = write(3, fill.data(), fill.size())) > 0;)
                filled += static_cast<std::size_t>(n);
            ASSERT_GT(filled, 0u);
            ASSERT_EQ(write(3, "x", 1), -1); // full
            std::thread reader([&] {
                if (c.drained_after_ms < 0) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(c.drained_after_ms));
                char buf[65536];
                for (ssize_t n; (n = read(pipe.read_end, buf, sizeof buf)) > 0;)
                    channel_text.append(buf, static_cast<size_t>(n));
            });
            const auto start = std::chrono::steady_clock::now();
            if (c.fail)
                EXPECT_EQ(report.fail("no room"), 1);
            else
                report.sent_as("a_b.txt");
            took = std::chrono::steady_clock::now() - start;
            close(3); // the reader sees the end once it has all
            reader.join();
            channel_text.erase(0, std::min(filled, channel_text.size()));
        }
        stderr_text = err.text();
        const std::string said = c.fail ? "no room" : "a.txt: sent as a_b.txt";
        const std::string on_channel = c.fail ? "error no room\n" : "sent-as a_b.txt\n";
        if (c.drained_after_ms >= 0) {
            EXPECT_EQ(channel_text, on_channel);
            EXPECT_EQ(stderr_text, "");
            EXPECT_GE(took, std::chrono::milliseconds(150));
            EXPECT_LT(took, std::chrono::milliseconds(1500));
        } else {
            EXPECT_EQ(stderr_text, "send.exe: " + said + "\n");
            EXPECT_GE(took, std::chrono::milliseconds(1900));
            EXPECT_LT(took, std::chrono::milliseconds(3000));
        }
    }
}

TEST(Report, WithoutAChannelReasonsAndNamesGoToStandardErrorEscaped) {
    unsetenv("SKEINPORT_STATUS_FD");
    CapturedStderr err;
    {
        Report report(Writer::from_environment(), "a\033]52;c;aGk=\007.txt");
        report.progress(10, 100); // standard error is no terminal: no progress line
        report.sent_as("a\x9b.txt");
        EXPECT_EQ(report.fail("a\033[31m.txt: no such file"), 1);
    }
    EXPECT_EQ(err.text(), "send.exe: a\\033]52;c;aGk=\\007.txt: sent as a\\x9b.txt\n"
                          "send.exe: a\\033[31m.txt: no such file\n");
}

} // namespace
