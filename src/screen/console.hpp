// The virtual 80x25 PC text screen: cells, the current window, attribute and cursor.
#pragma once

#include <array>
#include <cstdint>

namespace skein {

constexpr int screen_cols = 80;
constexpr int screen_rows = 25;

struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 0x07;
    // True until something is written here: the terminal then keeps its own default look,
    // as a DOS screen keeps what was there before the program started.
    bool pristine = true;
    bool operator==(const Cell&) const = default;
};

// A window's absolute rectangle, 1-based.
struct WindowRect {
    int left, top, right, bottom;
};

class Console {
  public:
    // Absolute rectangle, 1-based; one that leaves the screen or is inverted is ignored.
    void window(int left, int top, int right, int bottom);
    WindowRect current_window() const { return {left_, top_, right_, bottom_}; }
    void clrscr();
    void gotoxy(int x, int y);
    void textcolor(int color) {
        attr_ = static_cast<std::uint8_t>((attr_ & 0x70) | (color & 0x8F));
    }
    void textbackground(int color) {
        attr_ = static_cast<std::uint8_t>((attr_ & 0x8F) | ((color & 0x07) << 4));
    }
    void cputs(const char* text);
    void cprintf(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Window-relative cursor, as the program sees it.
    int wherex() const { return cx_; }
    int wherey() const { return cy_; }
    // Absolute cursor, 1-based, for presenting.
    int cursor_col() const { return left_ + cx_ - 1; }
    int cursor_row() const { return top_ + cy_ - 1; }
    std::uint8_t attribute() const { return attr_; }

    const Cell& at(int col, int row) const { return cells_[index(col, row)]; }
    // One cell at an absolute position, window and cursor untouched: for a picture drawn by
    // someone else, such as a sender's own screen in its window.
    void put_at(int col, int row, const Cell& cell) {
        if (col < 1 || row < 1 || col > screen_cols || row > screen_rows) return;
        Cell& here = cells_[index(col, row)];
        if (here == cell) return;
        here = cell;
        ++changes_;
    }
    // Grows with every change of a cell or of the cursor, so a presenter can skip an
    // unchanged screen.
    unsigned long changes() const { return changes_; }
    // Bells written since the last call; the terminal rings them.
    int take_bells() {
        int n = bells_;
        bells_ = 0;
        return n;
    }

  private:
    static std::size_t index(int col, int row) {
        return static_cast<std::size_t>(row - 1) * screen_cols + static_cast<std::size_t>(col - 1);
    }
    void put(std::uint8_t c);
    void line_down();
    void scroll_up();

    std::array<Cell, static_cast<std::size_t>(screen_cols) * screen_rows> cells_{};
    int left_ = 1, top_ = 1, right_ = screen_cols, bottom_ = screen_rows;
    int cx_ = 1, cy_ = 1;
    std::uint8_t attr_ = 0x07;
    int bells_ = 0;
    unsigned long changes_ = 0;
};

} // namespace skein
