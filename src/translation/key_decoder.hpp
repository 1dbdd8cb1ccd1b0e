// Turning the terminal's keys, as ncurses reports them, into DOS key codes.
#pragma once

#include <functional>

namespace skein {

// Up to two DOS codes for one key: a character, or 0 then a scan code; none for a key
// that has no DOS meaning.
struct DosKey {
    int count = 0;
    int codes[2] = {0, 0};
};

// The DOS codes of one ncurses key (a byte, or a KEY_ code).
DosKey dos_key(int key);

// Decodes keys one at a time. An escape sequence that ncurses did not recognise comes as
// ESC followed by the rest of its bytes; it is dropped whole instead of becoming ESC.
class KeyDecoder {
  public:
    // `next_now` returns the next pending key at once, or -1 (ncurses' ERR) when none waits.
    explicit KeyDecoder(std::function<int()> next_now) : next_now_(std::move(next_now)) {}
    // Decodes `key`, reading more pending keys when it opens a sequence.
    DosKey decode(int key);
    // A key read while looking past an ESC, to be decoded next; -1 when none.
    int take_carried() {
        int k = carried_;
        carried_ = -1;
        return k;
    }

  private:
    void drop_sequence(int introducer);
    std::function<int()> next_now_;
    int carried_ = -1;
};

} // namespace skein
