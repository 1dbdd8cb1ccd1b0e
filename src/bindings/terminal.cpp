// The ncurses session: set-up and restore, keys, the size.
#include "bindings/terminal.hpp"

#include "bindings/curses_keys.hpp"
#include "bindings/signals.hpp"
#include "bindings/terminal_reset.hpp"
#include "bindings/terminfo.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

namespace skein {

using terminfo::capability;
using terminfo::write_all;

namespace {

constexpr int min_cols = 80;
constexpr int min_rows = 24; // the 25th row holds only a frame's bottom edge

// Variants that terminfo entries often lack, so that such keys are not dropped as unknown.
void define_missing_keys() {
    static constexpr struct {
        const char* seq;
        int key;
    } variants[] = {
        {"\033[A", KEY_UP},     {"\033[B", KEY_DOWN},   {"\033[C", KEY_RIGHT},
        {"\033[D", KEY_LEFT},   {"\033OA", KEY_UP},     {"\033OB", KEY_DOWN},
        {"\033OC", KEY_RIGHT},  {"\033OD", KEY_LEFT},   {"\033[H", KEY_HOME},
        {"\033[F", KEY_END},    {"\033OH", KEY_HOME},   {"\033OF", KEY_END},
        {"\033[1~", KEY_HOME},  {"\033[4~", KEY_END},   {"\033[7~", KEY_HOME},
        {"\033[8~", KEY_END},   {"\033[5~", KEY_PPAGE}, {"\033[6~", KEY_NPAGE},
        {"\033[2~", KEY_IC},    {"\033[3~", KEY_DC},    {"\033OP", KEY_F(1)},
        {"\033OQ", KEY_F(2)},   {"\033OR", KEY_F(3)},   {"\033OS", KEY_F(4)},
        {"\033[11~", KEY_F(1)}, {"\033[12~", KEY_F(2)}, {"\033[13~", KEY_F(3)},
        {"\033[14~", KEY_F(4)}, {"\033[[A", KEY_F(1)},  {"\033[[B", KEY_F(2)},
        {"\033[[C", KEY_F(3)},  {"\033[[D", KEY_F(4)},  {"\033[[E", KEY_F(5)},
        {"\033OM", KEY_ENTER},
    };
    for (const auto& v : variants)
        if (key_defined(v.seq) == 0) define_key(v.seq, v.key);
}

// How many bytes the terminal sent for `key`: one, or the length of the sequence it is bound to.
int bytes_of(int key) {
    if (key < KEY_MIN) return 1;
    char* sequence = keybound(key, 0);
    const int n = sequence != nullptr ? static_cast<int>(std::strlen(sequence)) : 1;
    std::free(sequence);
    return n;
}

} // namespace

Terminal::Terminal(Console& screen)
    : screen_(screen), decoder_([this] { return terminal_key_of(next_key_now()); }) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
        throw TerminalError("skeinport: standard input and output must be a terminal");
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0')
        throw TerminalError("skeinport: TERM is not set; set it to your terminal's type");
    // ncurses keeps several copies of a screen the size it believes the terminal to be: LINES
    // and COLUMNS are not believed, and the size is set below, no bigger than what is drawn.
    use_env(FALSE);
    int err = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &err) != OK)
        throw TerminalError(std::string("skeinport: unknown terminal type '") + term +
                            "'; set TERM to your terminal's type");
    const bool addressable = !capability("cup").empty() && !capability("clear").empty();
    del_curterm(cur_term);
    if (!addressable)
        throw TerminalError(std::string("skeinport: terminal type '") + term +
                            "' cannot place the cursor; use a full-screen terminal");
    const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

    tcgetattr(STDIN_FILENO, &ordinary_);
    // Ours first, so that ncurses installs no handlers of its own.
    signals::install();
    if (newterm(nullptr, stdout, stdin) == nullptr)
        throw TerminalError("skeinport: the terminal could not be set up");
    active_ = true;
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    typeahead(-1); // no flushing midway through a frame to look for keys
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(25); // long enough for a sequence to arrive whole, short enough to feel instant
    if (has_colors()) {
        start_color();
        use_default_colors();
    }
    define_missing_keys();
    tcgetattr(STDIN_FILENO, &program_modes_);
    presenter_ = std::make_unique<Presenter>(utf8);
    query_size();
}

Terminal::~Terminal() {
    restore();
}

void Terminal::restore() {
    if (!active_) return;
    leave_screen();
    active_ = false;
}

// What ncurses wrote outside a refresh (mvcur) still waits in stdio's buffer: out first, or it
// lands after whatever follows, as late as the exit. The reset homes the cursor, so it goes on
// the alternate screen, and leaving that puts the user's cursor back.
void Terminal::leave_screen() {
    std::fflush(stdout);
    write_all(reset_);
    endwin();
}

// ncurses leaves its own scroll region, sized as it was told, and knows nothing of what a
// child set: the reset covers the terminal's real size, on every way out.
void Terminal::reset_leftovers(int rows) {
    reset_ = terminfo::reset_sequence(rows);
    static std::string crash_reset;
    crash_reset = reset_ + capability("rmcup");
    signals::on_crash_restore(crash_reset.c_str(), &ordinary_);
}

bool Terminal::fits() const {
    return COLS >= min_cols && LINES >= min_rows;
}

void Terminal::show_size_notice() {
    clear(); // from a clear: the picture before it may have been written past ncurses
    const std::string text = "Skeinport needs at least 80x24; this terminal is " +
                             std::to_string(COLS) + "x" + std::to_string(LINES) + ".";
    mvaddstr(0, 0, text.c_str()); // wraps on a terminal narrower than the line
    refresh();
    presenter_->invalidate();
}

int Terminal::shown_rows() const {
    return std::min(LINES, screen_rows);
}

void Terminal::present() {
    if (!active_) return;
    if (!fits()) {
        show_size_notice();
        return;
    }
    presenter_->present(screen_, shown_rows());
}

void Terminal::handle_signals() {
    const signals::Pending p = signals::take();
    if (p.terminate) die_of(p.terminate);
    if (p.suspend) {
        leave_screen();
        signal(SIGTSTP, SIG_DFL);
        raise(SIGTSTP);
        // Here again after SIGCONT.
        signals::install();
        presenter_->invalidate();
    }
    if (p.resize) query_size();
}

// A bigger terminal shows the screen in its top left corner, so ncurses need not know more
// of it than that; nothing when the terminal does not tell.
std::optional<std::pair<int, int>> Terminal::used_size() const {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0)
        return std::nullopt;
    return std::make_pair(std::min<int>(ws.ws_row, screen_rows),
                          std::min<int>(ws.ws_col, screen_cols));
}

void Terminal::query_size() {
    if (const auto size = used_size(); size && (size->first != LINES || size->second != COLS))
        resize_term(size->first, size->second);
    winsize ws{};
    reset_leftovers(ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 ? ws.ws_row
                                                                                : LINES);
    presenter_->invalidate();
}

void Terminal::die_of(int sig) {
    const bool was_active = active_;
    restore();
    // Off the alternate screen the user's own screen is back as it was; a terminal without
    // one keeps no picture of ours behind a signal.
    if (was_active && capability("smcup").empty()) write_all(capability("clear"));
    signal(sig, SIG_DFL);
    raise(sig);
    _exit(128 + sig);
}

int Terminal::read_key() {
    int code = 0;
    read_keys(-1, [&](int c) {
        code = c;
        return false;
    });
    return code;
}

void Terminal::wait_reading_keys(int ms, const std::function<bool(int)>& typed) {
    read_keys(std::max(ms, 0), typed);
}

void Terminal::read_keys(int ms, const std::function<bool(int)>& typed) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(std::max(ms, 0));
    for (;;) {
        if (!queued_.empty()) {
            const int code = queued_.front();
            queued_.erase(queued_.begin());
            if (!typed(code)) return;
            continue;
        }
        handle_signals();
        present();
        if (fits()) {
            // Typed while we were busy (a sender, a tune), ESC then Y is the exit, not Alt-Y.
            if (const std::optional<DosKey> dos = decoder_.decode(busy_bytes_ > 0)) {
                queued_.insert(queued_.end(), dos->codes, dos->codes + dos->count);
                continue;
            }
        }
        int timeout_ms = -1;
        if (ms >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now())
                    .count();
            if (left <= 0) return;
            timeout_ms = static_cast<int>(left);
        }
        // A terminal too small keeps its keys queued until it fits again.
        pollfd fds[2] = {{signals::wake_fd(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        const int n = poll(fds, fits() ? 2 : 1, timeout_ms);
        // The terminal is gone: every key it held was read above, and no more will come.
        if (n > 0 && fits() && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL))) die_of(SIGHUP);
    }
}

// Dropped before the screen shows, so that nothing typed once it is on view is lost.
void Terminal::drop_typed_keys() {
    tcflush(STDIN_FILENO, TCIFLUSH);
    while (decoder_.decode()) {
    }
    queued_.clear();
    busy_bytes_ = 0;
    present();
}

void Terminal::wait(int ms, bool show) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(ms);
    if (show) present();
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left <= 0) {
            count_typed_while_busy();
            return;
        }
        pollfd fd{signals::wake_fd(), POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left)) > 0) {
            handle_signals();
            if (show) present();
        }
    }
}

// The keys waiting now came while nobody read them, their timing lost.
void Terminal::count_typed_while_busy() {
    int waiting = 0;
    busy_bytes_ = ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 ? waiting : 0;
}

// beep() sends the bell at once; a refresh would also draw ncurses' own picture over one
// written past it.
void Terminal::ring_bell() {
    beep();
}

// At once: what was written is already processed under the modes it was written in, and
// nothing queued, typed or written, is thrown away.
void Terminal::set_modes(const termios& modes) {
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
}

// NOFLSH: the key takes nothing typed before it from the queue. Quit and suspend stay keys,
// passed on only while the sender reads: their signals would also reach a shell that runs us
// in its own process group, and end or stop it.
void Terminal::keyboard_signals(bool on) {
    termios modes = program_modes_;
    if (on) {
        modes.c_lflag |= ISIG | NOFLSH;
        modes.c_cc[VQUIT] = modes.c_cc[VSUSP] = _POSIX_VDISABLE;
    }
    set_modes(modes);
    if (!on) count_typed_while_busy();
}

int Terminal::next_key_now() {
    const int key = ::wgetch(stdscr);
    if (key != ERR) busy_bytes_ = std::max(0, busy_bytes_ - bytes_of(key));
    return key;
}

void Terminal::leave_with_picture() {
    present();
    // Off the alternate screen, the picture is written again so that it stays.
    const std::string picture = presenter_->picture(screen_, shown_rows());
    restore();
    write_all(picture);
}

} // namespace skein
