// Turning the terminal's keys into DOS key codes.
#pragma once

#include <functional>
#include <optional>

namespace skein {

// A key as the terminal reports it: a byte (0 to 255), or one of the keys it names, above them.
// The terminal binding maps its library's codes to these.
namespace terminal_key {
inline constexpr int none = -1; // no key waits
enum : int {
    enter = 0x100, // the keypad's
    backspace,
    up,
    down,
    left,
    right,
    page_up,
    page_down,
    home,
    end,
    insert,
    del,
    keypad_upper_left, // the keypad's corners and centre, with Num Lock off
    keypad_upper_right,
    keypad_centre,
    keypad_lower_left,
    keypad_lower_right,
    back_tab,
    find,
    select,
    other,     // a key the terminal names that the decoder has no use for
    mouse_x10, // the start of a mouse report, ESC [ M: three bytes of it follow
    mouse_sgr, // the start of one, ESC [ <: its parameters follow, up to M or m
    // F1 is function + 1, up to F60: shifted F1..F12 as F13..F24, control as F25..F36,
    // control-shift as F37..F48 and alt as F49..F60 (the xterm convention)
    function = 0x200,
};
} // namespace terminal_key

// Up to two DOS codes for one key: a character, or 0 then a scan code; none for a key
// that has no DOS meaning.
struct DosKey {
    int count = 0;
    int codes[2] = {0, 0};
};

// The DOS codes of one terminal key.
DosKey dos_key(int key);

// Decodes the pending keys one at a time. ESC followed at once by a printable character is
// Alt with that key; an escape sequence that ncurses did not recognise comes as ESC followed
// by the rest of its bytes and is dropped whole instead of becoming ESC. So are the terminal's
// reports, which are no keys: cursor positions, mouse reports in every encoding, focus
// events, and the strings of DCS, OSC, APC and PM replies, up to their ST or BEL.
class KeyDecoder {
  public:
    // `next_now` returns the next pending terminal key at once, or terminal_key::none.
    explicit KeyDecoder(std::function<int()> next_now) : next_now_(std::move(next_now)) {}
    // The next pending key's DOS codes; nothing when no key waits. Keys `typed_ahead`, queued
    // while nobody read them, have lost their timing: an ESC among them is ESC, not Alt.
    std::optional<DosKey> decode(bool typed_ahead = false);

  private:
    int next();
    DosKey after_escape(bool typed_ahead);
    void drop_sequence(int introducer);
    void drop_bytes(int n);
    void drop_parameters();
    void drop_string(int c);
    std::function<int()> next_now_;
    int read_ahead_ = -1; // a key read while looking past an ESC, decoded next
};

} // namespace skein
