// The pseudo-terminal of one run: made in the ordinary line mode, its output read without
// blocking, keys routed by who reads them, closed at the sender's end.
#include "bindings/sender_terminal.hpp"

#include "bindings/terminal_reader.hpp"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace skein {

namespace {

using Clock = std::chrono::steady_clock;

// How soon keys waiting are offered again, and a reader looked for after output: a prompt is
// written just before its read.
constexpr auto offer_every = std::chrono::milliseconds(20);
// A flood is read this far at a time, so that signals and frames still come between.
constexpr std::size_t most_read_at_once = 1 << 20;
constexpr int final_read_ms = 500, quiet_ms = 20;

// The kernel's line mode for a new terminal, with the user's own special keys.
void set_modes(const std::string& device, const termios& keys) {
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    termios modes{};
    if (tcgetattr(fd, &modes) == 0) {
        for (int key : {VINTR, VQUIT, VERASE, VKILL, VEOF, VSUSP, VWERASE, VREPRINT, VLNEXT})
            if (keys.c_cc[key] != _POSIX_VDISABLE && keys.c_cc[key] != 0)
                modes.c_cc[key] = keys.c_cc[key];
        tcsetattr(fd, TCSANOW, &modes);
    }
    close(fd);
}

} // namespace

SenderTerminal::SenderTerminal(Console& con, ScreenArea area, const termios& keys)
    : screen_(con, area), area_(area), keys_(keys) {}

void SenderTerminal::open() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    std::array<char, 128> name{};
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 ||
        ptsname_r(master_, name.data(), name.size()) != 0) {
        if (master_ >= 0) close(master_);
        master_ = -1;
        return;
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(area_.rows);
    size.ws_col = static_cast<unsigned short>(area_.cols);
    ioctl(master_, TIOCSWINSZ, &size);
    device_ = name.data();
    set_modes(device_, keys_);
    output_open_ = true;
}

SenderTerminal::~SenderTerminal() {
    if (master_ >= 0) close(master_);
}

int SenderTerminal::keys_fd() const {
    return keys_waiting_ || keys_gone_ || master_ < 0 ? -1 : STDIN_FILENO;
}

int SenderTerminal::offer_in_ms() const {
    if (!keys_waiting_ && offer_at_ == Clock::time_point{}) return -1;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(offer_at_ - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count()) + 1;
}

void SenderTerminal::serve(short output_events, short key_events) {
    if (output_events & (POLLIN | POLLHUP | POLLERR)) read_output();
    // A terminal that hung up wakes every wait; its signal ends the run.
    if (key_events & (POLLHUP | POLLERR | POLLNVAL)) keys_gone_ = true;
    if (key_events & POLLIN) {
        keys_waiting_ = true;
        offer_at_ = Clock::now();
    }
    if (offer_at_ != Clock::time_point{} && Clock::now() >= offer_at_) offer_keys();
    write_to_sender();
}

// Until the terminal has nothing more, or a flood's share is read: a read finding the kernel's
// buffer empty first moves what is on its way into it, so the reading keeps pace with a
// writer on another core instead of waking once for each of its writes. The kernel hands
// over a few KiB a read; they are emulated a buffer at a time.
void SenderTerminal::read_output() {
    std::array<char, 65536> buf;
    std::size_t filled = 0, taken = 0;
    while (output_open_ && taken < most_read_at_once) {
        const ssize_t n = read(master_, buf.data() + filled, buf.size() - filled);
        if (n > 0) {
            filled += static_cast<std::size_t>(n);
            taken += static_cast<std::size_t>(n);
            if (filled == buf.size()) {
                screen_.feed(std::string_view(buf.data(), filled));
                filled = 0;
            }
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // EIO: every holder of the sender's side has closed it.
        if (n == 0 || errno != EAGAIN) output_open_ = false;
        break;
    }
    screen_.feed(std::string_view(buf.data(), filled));
    to_sender_ += screen_.take_answers();
    if (taken > 0 && offer_at_ == Clock::time_point{}) offer_at_ = Clock::now() + offer_every;
}

// Keys go to the sender only while a process of its terminal's foreground waits to read it;
// then those queued go too, as typed, and its terminal echoes and edits them.
void SenderTerminal::offer_keys() {
    reading_ = waits_to_read(leader_, tcgetpgrp(master_), device_);
    offer_at_ = {};
    if (!keys_waiting_) return;
    if (!reading_) {
        offer_at_ = Clock::now() + offer_every;
        return;
    }
    int waiting = 0;
    if (ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting > 0) {
        std::string keys(static_cast<std::size_t>(waiting), '\0');
        const ssize_t n = read(STDIN_FILENO, keys.data(), keys.size());
        if (n > 0) to_sender_.append(keys.data(), static_cast<std::size_t>(n));
    }
    keys_waiting_ = false;
}

void SenderTerminal::interrupt() {
    if (keys_.c_cc[VINTR] == _POSIX_VDISABLE) return;
    to_sender_ += static_cast<char>(keys_.c_cc[VINTR]);
    write_to_sender();
}

void SenderTerminal::write_to_sender() {
    while (!to_sender_.empty() && master_ >= 0) {
        const ssize_t n = write(master_, to_sender_.data(), to_sender_.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return; // full: the rest when it has room
        to_sender_.erase(0, static_cast<std::size_t>(n));
    }
}

void SenderTerminal::finish() {
    const auto deadline = Clock::now() + std::chrono::milliseconds(final_read_ms);
    while (output_open_ && Clock::now() < deadline) {
        pollfd fd{master_, POLLIN, 0};
        if (poll(&fd, 1, quiet_ms) <= 0) break;
        read_output();
    }
    reading_ = false;
}

} // namespace skein
