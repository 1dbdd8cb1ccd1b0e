// A sender's own screen: a terminal emulator fed what the sender writes, and its picture drawn
// into a window of the virtual screen in DOS colours and code page 437.
#pragma once

#include "platform/platform.hpp"
#include "screen/console.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace skein {

// What the emulator's parser is in the midst of, as far as a flood's shortcut must know: a
// run of plain text skipped whole must not be the inside of a sequence or a string.
class SequenceScanner {
  public:
    void scan(std::string_view bytes);
    bool in_text() const { return state_ == State::text; }
    // Whether a line feed on the last row scrolls the screen (no scroll region ending above).
    bool scrolls_at_bottom() const { return scrolls_at_bottom_; }

  private:
    enum class State { text, escape, control, string, string_escape };
    void step(unsigned char b);
    void region_set();
    State state_ = State::text;
    std::string parameters_; // of the control sequence being read, bounded
    bool scrolls_at_bottom_ = true;
};

class SenderScreen {
  public:
    // An emulator the size of `area`; what `con` shows there now is what its blank cells show.
    SenderScreen(Console& con, ScreenArea area);
    ~SenderScreen();
    SenderScreen(const SenderScreen&) = delete;
    SenderScreen& operator=(const SenderScreen&) = delete;

    // What the sender wrote. A flood of plain lines is taken by its last screenful: what
    // would scroll away unseen is not emulated, and the rest only once it is looked at.
    void feed(std::string_view bytes);
    // The emulator's answers to the sender's queries, taken once.
    std::string take_answers();
    // Whether the picture changed since it was last drawn.
    bool changed();
    // Draws the picture into the window; with `cursor`, the console's cursor goes where the
    // sender's is, when it shows it, else back where it was when the screen was made.
    void draw(bool cursor);
    // The last line that is not blank, its blanks around trimmed; empty when there is none.
    std::string last_line();

  private:
    void emulate(std::string_view bytes);
    void settle();

    Console& con_;
    ScreenArea area_;
    std::vector<Cell> beneath_; // the window's cells before the sender's
    VTerm* vt_;
    VTermScreen* screen_;
    VTermState* state_;
    int home_x_, home_y_; // the console's cursor, window-relative, as the sender found it
    SequenceScanner scanner_;
    std::string answers_;
    std::string held_; // plain text from the last row, not yet emulated
    bool changed_ = false;
    bool cursor_visible_ = true;
    friend struct SenderScreenCallbacks;
};

} // namespace skein
