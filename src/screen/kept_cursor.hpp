// Drawing into free rows of a screen that is not one's own, and leaving it as it was.
#pragma once

#include "screen/console.hpp"

#include <cstdint>

namespace skein {

// Puts the window, the cursor and the colours back, as they were when it was made, when it
// goes.
class KeptCursor {
  public:
    explicit KeptCursor(Console& con)
        : con_(con), window_(con.current_window()), x_(con.wherex()), y_(con.wherey()),
          attr_(con.attribute()) {}
    ~KeptCursor() {
        con_.window(window_.left, window_.top, window_.right, window_.bottom);
        con_.textcolor(attr_ & 0x8F);
        con_.textbackground((attr_ >> 4) & 0x07);
        con_.gotoxy(x_, y_);
    }
    KeptCursor(const KeptCursor&) = delete;
    KeptCursor& operator=(const KeptCursor&) = delete;

  private:
    Console& con_;
    WindowRect window_;
    int x_, y_;
    std::uint8_t attr_;
};

} // namespace skein
