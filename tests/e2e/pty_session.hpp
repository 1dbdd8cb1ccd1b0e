// The real binary in a pseudo-terminal, its output read back through libvterm.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

struct CellInfo {
    std::string text; // UTF-8, " " for an empty cell
    int fg = -1;      // palette index, -1 for the terminal's default, -2 for a 24-bit colour
    int bg = -1;
    int fg_rgb = -1; // 0xRRGGBB of a 24-bit colour, else -1
    int bg_rgb = -1;
    bool bold = false;
    bool blink = false;
    bool underline = false;
    bool reverse = false;
};

// What a program can leave set in a terminal besides its text, as probes into the emulator
// find it: each field is what the probe saw, so that two states compare whole.
struct TerminalState {
    bool cursor_visible = true;
    bool alternate_screen = false;
    int mouse = 0;                // the emulator's mouse reporting mode
    bool scrolls_whole = true;    // a line feed on the last row scrolls the top row away
    bool wraps = true;            // a character past the last column goes to the next row
    bool inserts = false;         // a character pushes the rest of the row right
    std::string q_shows_as = "q"; // what the character q is drawn as (line drawing sets)
    bool plain_pen = true;        // text comes out in the default colours, no attributes
    std::string keys;             // what Up, keypad Enter and a paste start send
    bool operator==(const TerminalState&) const = default;
};
void PrintTo(const TerminalState& s, std::ostream* os);

// How long a test waits for what it expects to see: long enough for a loaded machine, and
// free when the wait holds, since it ends as soon as it does.
constexpr int patient_ms = 20000;

struct Options {
    std::string command;   // run by /bin/sh -c
    std::string dir = "."; // working directory
    std::string term = "xterm-256color";
    std::vector<std::string> env; // extra NAME=VALUE entries
    int rows = 25, cols = 80;
};

class PtySession {
  public:
    explicit PtySession(const Options& options);
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    void send(const std::string& bytes);
    // Reads output until `done` holds or `timeout_ms` passes; true when it held.
    bool wait_for(const std::function<bool()>& done, int timeout_ms = patient_ms);
    bool wait_for_text(int row, int col, const std::string& text, int timeout_ms = patient_ms);
    // Reads whatever comes within `ms`.
    void settle(int ms = 150);

    std::string row(int row, int col = 1, int len = -1); // 1-based
    CellInfo cell(int col, int row);
    int cursor_col();
    int cursor_row();
    void resize(int rows, int cols);
    // The emulator's state found by writing probes into it (its picture is lost), and the
    // same probes on a terminal of that size fresh from its reset.
    TerminalState probe_state();
    TerminalState fresh_state() const;
    // Closes our end, as when the terminal window is closed.
    void hang_up();

    // The shell's exit status once it ended, within `timeout_ms`.
    std::optional<int> wait_exit(int timeout_ms = patient_ms);
    const std::string& output() const { return output_; }
    int pid() const { return pid_; }

  private:
    void pump(int timeout_ms);
    int master_ = -1;
    int pid_ = -1;
    std::optional<int> status_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    std::string output_;
    int rows_, cols_;
    struct Props {
        bool cursor_visible = true, alternate_screen = false;
        int mouse = 0;
    } props_;
};

// A fresh directory for one test, removed afterwards.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    void file(const std::string& name, const std::string& content = "x\n") const;
    void executable(const std::string& name, const std::string& script) const;

  private:
    std::string path_;
};

} // namespace e2e
