// Without a sound device the terminal bell stands in for the speaker: once a tune or beep.
#include "e2e_support.hpp"

#include <algorithm>
#include <gtest/gtest.h>

namespace e2e {
namespace {

// The program takes a remote session for one without a sound device.
const std::vector<std::string> no_sound = {"SSH_CONNECTION=10.0.0.1 22 10.0.0.2 22"};

long bells(PtySession& t) {
    return std::count(t.output().begin(), t.output().end(), '\a');
}

// Waits for `n` bells in all, then a while longer for any that should not come.
long bells_after(PtySession& t, long n) {
    t.wait_for([&] { return bells(t) >= n; });
    t.settle(400);
    return bells(t);
}

// RETURN with nothing marked: the chime, then back to a fresh page 1.
void chime(PtySession& t) {
    t.send("\r");
    ASSERT_TRUE(t.wait_for_text(8, 36, "WHOOPS!"));
    ASSERT_TRUE(t.wait_for([&] { return t.row(8, 36, 7) != "WHOOPS!"; }));
    t.settle(100);
}

TEST(Bells, ExitBoxAfterAChimeRingsThreeTimes) {
    Program r;
    r.start("xterm-256color", no_sound);
    r.past_title();
    PtySession& t = *r.pty;
    chime(t);
    EXPECT_EQ(bells_after(t, 1), 1);
    t.send("\x1b");
    ASSERT_TRUE(t.wait_for_text(10, 28, "Exit to Dos. Are you sure?"));
    EXPECT_EQ(bells_after(t, 4), 4);
}

TEST(Bells, ChimeAfterAChimeRingsAgain) {
    Program r;
    r.start("xterm-256color", no_sound);
    r.past_title();
    PtySession& t = *r.pty;
    chime(t);
    chime(t);
    EXPECT_EQ(bells_after(t, 2), 2);
}

TEST(Bells, FailureWarningAfterAChimeRingsThreeTimes) {
    Sending r;
    r.files.file("a.txt");
    std::vector<std::string> env = no_sound;
    env.push_back("SENDER_EXIT=1");
    r.start_with_sender(env);
    PtySession& t = *r.pty;
    chime(t);
    t.send(" \r");
    ASSERT_TRUE(t.wait_for(
        [&] { return t.row(9).find("send.exe ended with exit status 1.") != std::string::npos; }));
    EXPECT_EQ(bells_after(t, 4), 4);
}

} // namespace
} // namespace e2e
