// The services the program asks of the operating system, exactly as it sees them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace skein {

// How one run of an external program ended.
struct RunResult {
    enum class Outcome { exited, not_found, not_started, signalled };
    RunResult() = default;
    RunResult(Outcome how, int number, std::string line = {})
        : outcome(how), code(number), last_line(std::move(line)) {}

    Outcome outcome = Outcome::exited;
    int code = 0; // exit status, or the signal's number when signalled

    // The last line the program's own screen held at its end, blanks around it trimmed; empty
    // when it showed nothing.
    std::string last_line;

    bool succeeded() const { return outcome == Outcome::exited && code == 0; }
};

// A rectangle of the screen in absolute positions, 1-based.
struct ScreenArea {
    int left, top, cols, rows;
};

// Where a sender's own screen shows while it runs, at its terminal's size: the rows of the
// progress screen's list area above the file name box, which nothing else there uses.
inline constexpr ScreenArea sender_window{11, 5, 59, 4};

// Hears what a sender reports on its status channel while it runs.
class SenderListener {
  public:
    // Bytes as they came from the channel, in any split.
    virtual void heard(std::string_view bytes) = 0;
    // Bring the screen up to date with what was heard: after new bytes, at most ten times a
    // second, and again when the milliseconds it returns have passed without any (none when
    // negative), so that time shows passing; the screen is presented after it.
    virtual int update() = 0;

  protected:
    ~SenderListener() = default;
};

// Where spawnlp looks for a program, for saying where it was not found.
struct SearchPath {
    std::optional<std::string> path; // PATH; nothing when it is unset
    std::string home;                // the home folder, shown as ~
    std::string installed;           // the folder `make install` put the programs in
};

class Platform {
  public:
    virtual ~Platform() = default;

    // Presents the screen, then waits for one DOS key code (extended keys: 0, then the scan code).
    virtual int getch() = 0;
    // Drops every key typed so far and not yet read, then presents the screen: the next
    // getch() waits for a key typed once the screen is on view.
    virtual void flush_keys() = 0;

    // Calls `visit` with the real name of every plain file of the current directory.
    virtual void for_each_plain_file(const std::function<void(std::string_view)>& visit) = 0;
    // Whether both names open the same file of the current directory.
    virtual bool same_file(const std::string& a, const std::string& b) = 0;

    // Finds `program` along PATH, runs it with one argument on a terminal of its own, shown in
    // `sender_window`, and waits for its end, giving `listener` what it reports meanwhile.
    virtual RunResult spawnlp(const std::string& program, const std::string& argument,
                              SenderListener& listener) = 0;
    virtual SearchPath search_path() = 0;

    virtual void sound(int hz) = 0;
    virtual void nosound() = 0;
    // Presents the screen, then waits `ms` milliseconds.
    virtual void delay(int ms) = 0;
    // As delay(), but each DOS key code typed before or during the wait goes to `typed` as it
    // comes, and the screen is presented after it; the wait ends early when `typed` returns
    // false.
    virtual void delay_reading_keys(int ms, const std::function<bool(int code)>& typed) = 0;
    // Milliseconds from some fixed start; never goes back.
    virtual std::int64_t monotonic_ms() = 0;

    // Ends the program; the screen stays as it is.
    [[noreturn]] virtual void exit(int status) = 0;
};

} // namespace skein
