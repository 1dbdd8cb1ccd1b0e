// Capabilities read through terminfo and captured into strings instead of sent one by one.
#include "bindings/terminfo.hpp"

#include <cerrno>
#include <curses.h>
#include <term.h>
#include <unistd.h>

namespace skein::terminfo {

namespace {

std::string captured; // tputs writes into this, so a capability can be sent with one write

int capture_char(int c) {
    captured += static_cast<char>(c);
    return c;
}

// A terminfo string capability, or null when the terminal lacks it.
const char* string_of(const char* name) {
    const char* cap = tigetstr(name);
    // NOLINTNEXTLINE(performance-no-int-to-ptr): terminfo marks a name that is no string so
    return cap == reinterpret_cast<char*>(-1) ? nullptr : cap;
}

std::string padded(const char* cap) {
    captured.clear();
    tputs(cap, 1, capture_char);
    return captured;
}

} // namespace

std::string capability(const char* name) {
    const char* cap = string_of(name);
    return cap == nullptr ? "" : padded(cap);
}

std::string with_param(const char* name, int a, int b) {
    const char* cap = string_of(name);
    return cap == nullptr ? "" : padded(tiparm(cap, a, b));
}

void write_all(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

} // namespace skein::terminfo
