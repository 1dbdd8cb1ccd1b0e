// Fork a child on a pseudo-terminal and keep a libvterm screen of what it writes.
#include "pty_session.hpp"

#include "translation/utf8.hpp"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

namespace e2e {

namespace {

int colour_index(const VTermColor& c, bool fg) {
    if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
    return -2; // a 24-bit colour
}

int colour_rgb(const VTermColor& c) {
    if (!VTERM_COLOR_IS_RGB(&c)) return -1;
    return c.rgb.red << 16 | c.rgb.green << 8 | c.rgb.blue;
}

void answer_terminal(const char* s, size_t len, void* user) {
    const int fd = *static_cast<int*>(user);
    [[maybe_unused]] ssize_t n = write(fd, s, len);
}

void keep_output(const char* s, size_t len, void* user) {
    static_cast<std::string*>(user)->append(s, len);
}

template <typename Props> int keep_prop(VTermProp prop, VTermValue* val, void* user) {
    auto& p = *static_cast<Props*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) p.cursor_visible = val->boolean;
    if (prop == VTERM_PROP_ALTSCREEN) p.alternate_screen = val->boolean;
    if (prop == VTERM_PROP_MOUSE) p.mouse = val->number;
    return 1;
}

// An emulator as the sessions use it, its properties kept in `props`.
template <typename Props> VTerm* new_emulator(int rows, int cols, Props& props) {
    VTerm* vt = vterm_new(rows, cols);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    static VTermScreenCallbacks callbacks{};
    callbacks.settermprop = keep_prop<Props>;
    vterm_screen_set_callbacks(screen, &callbacks, &props);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
    return vt;
}

std::string cell_text(VTermScreen* screen, int col, int row) {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen, VTermPos{row - 1, col - 1}, &c);
    std::string text;
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i]; ++i)
        skein::append_utf8(text, c.chars[i]);
    return text.empty() ? " " : text;
}

// Writes probes into `vt` and reads back what they did.
template <typename Props> TerminalState probe(VTerm* vt, const Props& props, int rows, int cols) {
    VTermScreen* screen = vterm_obtain_screen(vt);
    TerminalState s;
    s.cursor_visible = props.cursor_visible;
    s.alternate_screen = props.alternate_screen;
    s.mouse = props.mouse;
    vterm_output_set_callback(vt, keep_output, &s.keys);
    vterm_keyboard_key(vt, VTERM_KEY_UP, VTERM_MOD_NONE);
    vterm_keyboard_key(vt, VTERM_KEY_KP_ENTER, VTERM_MOD_NONE);
    vterm_keyboard_start_paste(vt);
    vterm_keyboard_end_paste(vt);
    vterm_output_set_callback(vt, nullptr, nullptr);
    const auto put = [&](const std::string& bytes) {
        vterm_input_write(vt, bytes.data(), bytes.size());
    };
    put("\033[1;1Hq");
    s.q_shows_as = cell_text(screen, 1, 1);
    VTermScreenCell c{};
    vterm_screen_get_cell(screen, VTermPos{0, 0}, &c);
    s.plain_pen = !c.attrs.bold && !c.attrs.reverse && !c.attrs.blink && !c.attrs.underline &&
                  VTERM_COLOR_IS_DEFAULT_FG(&c.fg) && VTERM_COLOR_IS_DEFAULT_BG(&c.bg);
    put("\033[2;1Hab\033[2;1HX");
    s.inserts = cell_text(screen, 2, 2) == "a";
    put("\033[3;1H" + std::string(static_cast<std::size_t>(cols) + 1, 'w'));
    s.wraps = cell_text(screen, 1, 4) == "w";
    put("\033[1;1HM\033[" + std::to_string(rows) + ";1H\n");
    s.scrolls_whole = cell_text(screen, 1, 1) != "M";
    return s;
}

} // namespace

PtySession::PtySession(const Options& o) : rows_(o.rows), cols_(o.cols) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(o.rows);
    ws.ws_col = static_cast<unsigned short>(o.cols);
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
        if (chdir(o.dir.c_str()) != 0) _exit(126);
        setenv("TERM", o.term.c_str(), 1);
        setenv("LANG", "C.UTF-8", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        // Colours are read back as the terminal's own palette numbers; the tests of the PC's
        // exact colours set this otherwise.
        setenv("SKEINPORT_PALETTE", "terminal", 1);
        for (const auto& e : o.env)
            putenv(strdup(e.c_str()));
        execl("/bin/sh", "sh", "-c", o.command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    vt_ = new_emulator(o.rows, o.cols, props_);
    vterm_output_set_callback(vt_, answer_terminal, &master_);
    screen_ = vterm_obtain_screen(vt_);
}

PtySession::~PtySession() {
    if (!status_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    vterm_free(vt_);
}

void PtySession::pump(int timeout_ms) {
    if (master_ < 0) {
        usleep(static_cast<useconds_t>(timeout_ms) * 1000);
        return;
    }
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, timeout_ms) <= 0) return;
    char buf[8192];
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0) {
        output_.append(buf, static_cast<size_t>(n));
        vterm_input_write(vt_, buf, static_cast<size_t>(n));
    } else if (!status_) {
        // The other side closed; keep from spinning until the child is reaped.
        usleep(10000);
    }
}

void PtySession::send(const std::string& bytes) {
    [[maybe_unused]] ssize_t n = write(master_, bytes.data(), bytes.size());
}

bool PtySession::wait_for(const std::function<bool()>& done, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) return false;
        pump(static_cast<int>(std::min<long>(left, 50)));
    }
    return true;
}

bool PtySession::wait_for_text(int row, int col, const std::string& text, int timeout_ms) {
    return wait_for([&] { return this->row(row, col, -1).rfind(text, 0) == 0; }, timeout_ms);
}

void PtySession::settle(int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline)
        pump(10);
}

CellInfo PtySession::cell(int col, int row) {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
    CellInfo info;
    info.text = cell_text(screen_, col, row);
    info.reverse = c.attrs.reverse;
    info.fg = colour_index(c.fg, true);
    info.bg = colour_index(c.bg, false);
    info.fg_rgb = colour_rgb(c.fg);
    info.bg_rgb = colour_rgb(c.bg);
    info.bold = c.attrs.bold;
    info.blink = c.attrs.blink;
    info.underline = c.attrs.underline != 0;
    return info;
}

std::string PtySession::row(int row, int col, int len) {
    std::string out;
    const int last = len < 0 ? cols_ : std::min(cols_, col + len - 1);
    for (int c = col; c <= last; ++c)
        out += cell(c, row).text;
    return out;
}

int PtySession::cursor_col() {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col + 1;
}

int PtySession::cursor_row() {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row + 1;
}

void PtySession::resize(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
    vterm_set_size(vt_, rows, cols);
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ioctl(master_, TIOCSWINSZ, &ws);
}

TerminalState PtySession::probe_state() {
    TerminalState s = probe(vt_, props_, rows_, cols_);
    vterm_output_set_callback(vt_, answer_terminal, &master_);
    return s;
}

TerminalState PtySession::fresh_state() const {
    Props props;
    VTerm* vt = new_emulator(rows_, cols_, props);
    TerminalState s = probe(vt, props, rows_, cols_);
    vterm_free(vt);
    return s;
}

void PrintTo(const TerminalState& s, std::ostream* os) {
    std::string keys;
    for (char c : s.keys)
        keys += c == '\033' ? std::string("ESC")
                : c == '\r' ? std::string("CR")
                            : std::string(1, c);
    *os << "{cursor " << (s.cursor_visible ? "shown" : "hidden") << ", alternate screen "
        << s.alternate_screen << ", mouse " << s.mouse << ", scrolls whole " << s.scrolls_whole
        << ", wraps " << s.wraps << ", inserts " << s.inserts << ", q shows as " << s.q_shows_as
        << ", plain pen " << s.plain_pen << ", keys " << keys << "}";
}

void PtySession::hang_up() {
    close(master_);
    master_ = -1;
}

std::optional<int> PtySession::wait_exit(int timeout_ms) {
    wait_for(
        [&] {
            int st = 0;
            if (!status_ && waitpid(pid_, &st, WNOHANG) == pid_)
                status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            return status_.has_value();
        },
        timeout_ms);
    settle(50);
    return status_;
}

TempDir::TempDir() {
    char tmpl[] = "/tmp/skeinport-e2e-XXXXXX";
    path_ = mkdtemp(tmpl);
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
}

void TempDir::file(const std::string& name, const std::string& content) const {
    const std::string path = path_ + "/" + name;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    [[maybe_unused]] ssize_t n = write(fd, content.data(), content.size());
    close(fd);
}

void TempDir::executable(const std::string& name, const std::string& script) const {
    file(name, script);
    std::filesystem::permissions(path_ + "/" + name, std::filesystem::perms::owner_all);
}

} // namespace e2e
