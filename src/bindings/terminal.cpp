// The ncurses binding: set-up and restore, presenting changed cells, keys, lending to a child.
#include "bindings/terminal.hpp"

#include "bindings/signals.hpp"
#include "translation/colours.hpp"
#include "translation/glyphs.hpp"
#include "translation/utf8.hpp"

#include <algorithm>
#include <chrono>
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

namespace {

constexpr int min_cols = 80;
constexpr int min_rows = 24; // the 25th row holds only a frame's bottom edge

std::string capture; // tputs writes into this, so a capability can be sent with one write

int capture_char(int c) {
    capture += static_cast<char>(c);
    return c;
}

// A terminfo string capability, or null when the terminal lacks it.
const char* terminfo_string(const char* name) {
    const char* cap = tigetstr(name);
    // NOLINTNEXTLINE(performance-no-int-to-ptr): terminfo marks a name that is no string so
    return cap == reinterpret_cast<char*>(-1) ? nullptr : cap;
}

// A capability as bytes, padding applied; empty when the terminal lacks it.
std::string capability(const char* name) {
    const char* cap = terminfo_string(name);
    if (cap == nullptr) return "";
    capture.clear();
    tputs(cap, 1, capture_char);
    return capture;
}

std::string with_param(const char* name, int a, int b = 0) {
    const char* cap = terminfo_string(name);
    if (cap == nullptr) return "";
    capture.clear();
    tputs(tiparm(cap, a, b), 1, capture_char);
    return capture;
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

int next_key_now() {
    return ::wgetch(stdscr);
}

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

} // namespace

Terminal::Terminal(Console& screen) : screen_(screen), decoder_(next_key_now) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
        throw TerminalError("skeinport: standard input and output must be a terminal");
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0')
        throw TerminalError("skeinport: TERM is not set; set it to your terminal's type");
    int err = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &err) != OK)
        throw TerminalError(std::string("skeinport: unknown terminal type '") + term +
                            "'; set TERM to your terminal's type");
    const bool addressable = !capability("cup").empty() && !capability("clear").empty();
    del_curterm(cur_term);
    if (!addressable)
        throw TerminalError(std::string("skeinport: terminal type '") + term +
                            "' cannot place the cursor; use a full-screen terminal");
    utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

    termios original{};
    tcgetattr(STDIN_FILENO, &original);
    // Ours first, so that ncurses installs no handlers of its own.
    signals::install();
    if (newterm(nullptr, stdout, stdin) == nullptr)
        throw TerminalError("skeinport: the terminal could not be set up");
    active_ = true;
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    typeahead(-1); // one write a frame: no flushing midway to look for keys
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(25); // long enough for a sequence to arrive whole, short enough to feel instant
    if (has_colors()) {
        start_color();
        use_default_colors();
    }
    define_missing_keys();
    static std::string crash_reset;
    crash_reset =
        capability("rmcup") + capability("sgr0") + capability("cnorm") + capability("rmkx");
    signals::on_crash_restore(crash_reset.c_str(), &original);
}

Terminal::~Terminal() {
    restore();
}

void Terminal::restore() {
    if (!active_) return;
    endwin();
    active_ = false;
}

bool Terminal::fits() const {
    return COLS >= min_cols && LINES >= min_rows;
}

void Terminal::show_size_notice() {
    erase();
    const std::string text = "Skeinport needs at least 80x24; this terminal is " +
                             std::to_string(COLS) + "x" + std::to_string(LINES) + ".";
    mvaddstr(0, 0, text.c_str()); // wraps on a terminal narrower than the line
    refresh();
    repaint_ = true;
}

int Terminal::pair_for(int fg, int bg) {
    const auto key = std::make_pair(fg, bg);
    if (auto it = pairs_.find(key); it != pairs_.end()) return it->second;
    const int pair = static_cast<int>(pairs_.size()) + 1;
    if (!has_colors() || pair >= COLOR_PAIRS) return 0;
    init_pair(static_cast<short>(pair), static_cast<short>(fg), static_cast<short>(bg));
    pairs_[key] = pair;
    return pair;
}

void Terminal::present() {
    if (!active_) return;
    if (!fits()) {
        show_size_notice();
        return;
    }
    if (!repaint_ && screen_.changes() == presented_changes_) return;
    presented_changes_ = screen_.changes();
    const int rows = std::min(LINES, screen_rows);
    constexpr std::size_t cells = static_cast<std::size_t>(screen_cols) * screen_rows;
    if (repaint_ || shown_.size() != cells) {
        clearok(curscr, TRUE);
        shown_.assign(cells, Cell{0, 0, false});
        repaint_ = false;
    }
    for (int row = 1; row <= rows; ++row) {
        for (int col = 1; col <= screen_cols; ++col) {
            const Cell& cell = screen_.at(col, row);
            Cell& shown = shown_[static_cast<std::size_t>((row - 1) * screen_cols + col - 1)];
            if (shown == cell) continue;
            shown = cell;
            attr_t attrs = A_NORMAL;
            int pair = 0;
            if (!cell.pristine) {
                const TermColours t = dos_colours(cell.attr, COLORS);
                pair = pair_for(t.fg, t.bg);
                if (t.bold) attrs |= A_BOLD;
                if (t.blink) attrs |= A_BLINK;
            }
            if (utf8_) {
                const wchar_t text[2] = {static_cast<wchar_t>(cp437_to_unicode(cell.ch)), L'\0'};
                cchar_t cc;
                setcchar(&cc, text, attrs, static_cast<short>(pair), nullptr);
                mvadd_wch(row - 1, col - 1, &cc);
            } else {
                const AsciiGlyph g = cp437_to_ascii(cell.ch);
                const chtype ch = g.line_drawing ? NCURSES_ACS(g.ch) : static_cast<chtype>(g.ch);
                mvaddch(row - 1, col - 1, ch | attrs | static_cast<chtype>(COLOR_PAIR(pair)));
            }
        }
    }
    move(std::min(screen_.cursor_row(), rows) - 1, screen_.cursor_col() - 1);
    curs_set(1);
    refresh();
    for (int n = screen_.take_bells(); n > 0; --n)
        beep();
}

void Terminal::handle_signals() {
    const signals::Pending p = signals::take();
    if (p.terminate) die_of(p.terminate);
    if (p.suspend) {
        endwin();
        signal(SIGTSTP, SIG_DFL);
        raise(SIGTSTP);
        // Here again after SIGCONT.
        signals::install();
        repaint_ = true;
    }
    if (p.resize) query_size();
}

void Terminal::query_size() {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
        (ws.ws_row != LINES || ws.ws_col != COLS))
        resize_term(ws.ws_row, ws.ws_col);
    repaint_ = true;
}

void Terminal::die_of(int sig) {
    const bool was_active = active_;
    restore();
    if (was_active) write_all(capability("clear")); // no picture is left behind a signal
    signal(sig, SIG_DFL);
    raise(sig);
    _exit(128 + sig);
}

int Terminal::read_key() {
    for (;;) {
        if (!queued_.empty()) {
            const int code = queued_.front();
            queued_.erase(queued_.begin());
            return code;
        }
        handle_signals();
        present();
        if (fits()) {
            const int key = ::wgetch(stdscr);
            if (key == KEY_RESIZE) {
                repaint_ = true;
                continue;
            }
            if (key != ERR) {
                const DosKey dos = decoder_.decode(key);
                queued_.insert(queued_.end(), dos.codes, dos.codes + dos.count);
                if (const int carried = decoder_.take_carried(); carried != ERR) ungetch(carried);
                continue;
            }
        }
        // A terminal too small keeps its keys queued until it fits again.
        pollfd fds[2] = {{signals::wake_fd(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        const int n = poll(fds, fits() ? 2 : 1, -1);
        // The terminal is gone: every key it held was read above, and no more will come.
        if (n > 0 && fits() && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL))) die_of(SIGHUP);
    }
}

void Terminal::wait(int ms, bool show) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(ms);
    if (show) present();
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left <= 0) return;
        pollfd fd{signals::wake_fd(), POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left)) > 0) {
            handle_signals();
            if (show) present();
        }
    }
}

void Terminal::ring_bell() {
    beep();
    refresh();
}

void Terminal::lend() {
    present();
    write_all(capability("rmkx") + capability("cnorm"));
    reset_shell_mode();
}

void Terminal::take_back() {
    reset_prog_mode();
    write_all(capability("smkx"));
    query_size(); // the child may have seen a resize that we did not
}

void Terminal::leave_with_picture() {
    present();
    const int rows = std::min(LINES, screen_rows);
    restore();
    // Off the alternate screen, the picture is written again so that it stays.
    std::string out = capability("sgr0") + capability("clear");
    int last_attr = -1;
    for (int row = 1; row <= rows; ++row) {
        out += with_param("cup", row - 1, 0);
        for (int col = 1; col <= screen_cols; ++col) {
            const Cell& cell = screen_.at(col, row);
            const int attr = cell.pristine ? -2 : cell.attr;
            if (attr != last_attr) {
                out += capability("sgr0");
                if (!cell.pristine) {
                    const TermColours t = dos_colours(cell.attr, tigetnum("colors"));
                    if (t.bold) out += capability("bold");
                    if (t.blink) out += capability("blink");
                    out += with_param("setaf", t.fg) + with_param("setab", t.bg);
                }
                last_attr = attr;
            }
            if (utf8_) {
                append_utf8(out, cp437_to_unicode(cell.ch));
            } else {
                const AsciiGlyph g = cp437_to_ascii(cell.ch);
                out += !g.line_drawing ? g.ch : g.ch == 'q' ? '-' : g.ch == 'x' ? '|' : '+';
            }
        }
    }
    out += capability("sgr0") + with_param("cup", std::min(screen_.cursor_row(), rows) - 1, 0);
    write_all(out);
}

} // namespace skein
