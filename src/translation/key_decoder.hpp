// Turning the terminal's keys, as ncurses reports them, into DOS key codes.
#pragma once

#include <functional>
#include <optional>

namespace skein {

// Up to two DOS codes for one key: a character, or 0 then a scan code; none for a key
// that has no DOS meaning.
struct DosKey {
    int count = 0;
    int codes[2] = {0, 0};
};

// The DOS codes of one ncurses key (a byte, or a KEY_ code).
DosKey dos_key(int key);

// Decodes the pending keys one at a time. ESC followed at once by a printable character is
// Alt with that key; an escape sequence that ncurses did not recognise comes as ESC followed
// by the rest of its bytes and is dropped whole instead of becoming ESC.
class KeyDecoder {
  public:
    // `next_now` returns the next pending key at once, or -1 (ncurses' ERR) when none waits.
    explicit KeyDecoder(std::function<int()> next_now) : next_now_(std::move(next_now)) {}
    // The next pending key's DOS codes; nothing when no key waits.
    std::optional<DosKey> decode();

  private:
    int next();
    DosKey after_escape();
    void drop_sequence(int introducer);
    std::function<int()> next_now_;
    int read_ahead_ = -1; // a key read while looking past an ESC, decoded next
};

} // namespace skein
