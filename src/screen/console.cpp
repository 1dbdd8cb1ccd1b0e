// Output rules of the text console: windows, clearing, cursor moves, wrapping and scrolling.
#include "screen/console.hpp"

#include <cstdarg>
#include <cstdio>

namespace skein {

void Console::window(int left, int top, int right, int bottom) {
    if (left < 1 || top < 1 || right > screen_cols || bottom > screen_rows || left > right ||
        top > bottom)
        return;
    ++changes_;
    left_ = left;
    top_ = top;
    right_ = right;
    bottom_ = bottom;
    cx_ = cy_ = 1;
}

void Console::clrscr() {
    ++changes_;
    for (int row = top_; row <= bottom_; ++row)
        for (int col = left_; col <= right_; ++col)
            cells_[index(col, row)] = Cell{' ', attr_, false};
    cx_ = cy_ = 1;
}

void Console::gotoxy(int x, int y) {
    if (x < 1 || y < 1 || x > right_ - left_ + 1 || y > bottom_ - top_ + 1) return;
    ++changes_;
    cx_ = x;
    cy_ = y;
}

void Console::cputs(const char* text) {
    for (const char* p = text; *p; ++p)
        put(static_cast<std::uint8_t>(*p));
}

void Console::cprintf(const char* format, ...) {
    // Every caller formats a name cell or a small number; the buffer holds a full screen.
    char buffer[screen_cols * screen_rows + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    cputs(buffer);
}

void Console::put(std::uint8_t c) {
    ++changes_;
    switch (c) {
    case '\n':
        line_down();
        return;
    case '\r':
        cx_ = 1;
        return;
    case '\b':
        if (cx_ > 1) --cx_;
        return;
    case '\a':
        ++bells_;
        return;
    default:
        break;
    }
    cells_[index(cursor_col(), cursor_row())] = Cell{c, attr_, false};
    if (++cx_ > right_ - left_ + 1) {
        cx_ = 1;
        line_down();
    }
}

// A line feed keeps the column; past the bottom row the window, and only the window, scrolls.
void Console::line_down() {
    if (++cy_ > bottom_ - top_ + 1) {
        cy_ = bottom_ - top_ + 1;
        scroll_up();
    }
}

void Console::scroll_up() {
    for (int row = top_; row < bottom_; ++row)
        for (int col = left_; col <= right_; ++col)
            cells_[index(col, row)] = cells_[index(col, row + 1)];
    for (int col = left_; col <= right_; ++col)
        cells_[index(col, bottom_)] = Cell{' ', attr_, false};
}

} // namespace skein
