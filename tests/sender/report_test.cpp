// What send.exe tells: escaped text on a terminal, status lines on Skeinport's channel.
#include "report.hpp"
#include "shown_text.hpp"
#include "status_channel.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using sender::Report;
using sender::shown;
using sender::StatusChannel;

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

TEST(StatusChannel, ReportSendsItsLinesOnTheChannelAndNothingToTheTerminal) {
    ChannelPipe pipe;
    CapturedStderr err;
    {
        Report report(StatusChannel::from_environment(), "a\033b.txt");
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

TEST(StatusChannel, OnlyADescriptorOpenForWritingIsAChannel) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string read_end = std::to_string(fds[0]), write_end = std::to_string(fds[1]);
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", false},    {"x", false},      {"3x", false},     {"-1", false},
        {"999", false}, {read_end, false}, {write_end, true},
    };
    for (const auto& [value, open] : cases) {
        setenv("SKEINPORT_STATUS_FD", value.c_str(), 1);
        EXPECT_EQ(StatusChannel::from_environment().open(), open) << "'" << value << "'";
    }
    unsetenv("SKEINPORT_STATUS_FD");
    EXPECT_FALSE(StatusChannel::from_environment().open());
    close(fds[0]);
    close(fds[1]);
}

TEST(StatusChannel, AFullChannelDropsWholeLinesAndAGoneReaderIsNoHarm) {
    ChannelPipe pipe;
    StatusChannel channel = StatusChannel::from_environment();
    ASSERT_TRUE(channel.open());
    const std::string line = "sent-as a name long enough to fill the pipe soon\n";
    for (int i = 0; i < 20000; ++i) // far more than a pipe holds, and nobody reading
        channel.sent_as(line.substr(8, line.size() - 9));
    fcntl(pipe.read_end, F_SETFL, O_NONBLOCK);
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = read(pipe.read_end, buf, sizeof buf)) > 0;)
        got.append(buf, static_cast<size_t>(n));
    ASSERT_FALSE(got.empty());
    EXPECT_LT(got.size(), 20000 * line.size());
    EXPECT_EQ(got.size() % line.size(), 0u);
    EXPECT_EQ(got.substr(got.size() - line.size()), line);

    const auto old = std::signal(SIGPIPE, SIG_IGN); // as send.exe's main does
    close(pipe.read_end);
    pipe.read_end = -1;
    channel.error("the reader is gone");
    std::signal(SIGPIPE, old);
}

TEST(Report, WithoutAChannelReasonsAndNamesGoToStandardErrorEscaped) {
    unsetenv("SKEINPORT_STATUS_FD");
    CapturedStderr err;
    {
        Report report(StatusChannel::from_environment(), "a\033]52;c;aGk=\007.txt");
        report.progress(10, 100); // standard error is no terminal: no progress line
        report.sent_as("a\x9b.txt");
        EXPECT_EQ(report.fail("a\033[31m.txt: no such file"), 1);
    }
    EXPECT_EQ(err.text(), "send.exe: a\\033]52;c;aGk=\\007.txt: sent as a\\x9b.txt\n"
                          "send.exe: a\\033[31m.txt: no such file\n");
}

} // namespace
