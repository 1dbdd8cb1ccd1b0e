// One path from a cell to the terminal's glyph and colours, written through ncurses or as bytes.
#include "bindings/presenter.hpp"

#include "bindings/terminfo.hpp"
#include "translation/glyphs.hpp"
#include "translation/utf8.hpp"

#include <algorithm>
#include <curses.h>

namespace skein {

Presenter::Glyph Presenter::glyph_of(std::uint8_t ch) const {
    if (utf8_) return {cp437_to_unicode(ch), false};
    const AsciiGlyph g = cp437_to_ascii(ch);
    if (!g.line_drawing) return {static_cast<char32_t>(g.ch), false, g.reverse};
    // ncurses' map holds the terminal's own line-drawing character, or an ASCII stand-in
    // where the terminal has none.
    const chtype acs = NCURSES_ACS(g.ch);
    return {static_cast<char32_t>(acs & A_CHARTEXT), (acs & A_ALTCHARSET) != 0};
}

std::optional<TermColours> Presenter::colours_of(const Cell& cell) {
    if (cell.pristine) return std::nullopt;
    return dos_colours(cell.attr, COLORS);
}

int Presenter::pair_for(int fg, int bg) {
    const auto key = std::make_pair(fg, bg);
    if (auto it = pairs_.find(key); it != pairs_.end()) return it->second;
    const int pair = static_cast<int>(pairs_.size()) + 1;
    if (!has_colors() || pair >= COLOR_PAIRS) return 0;
    init_pair(static_cast<short>(pair), static_cast<short>(fg), static_cast<short>(bg));
    pairs_[key] = pair;
    return pair;
}

void Presenter::put(int row, int col, const Cell& cell) {
    attr_t attrs = A_NORMAL;
    int pair = 0;
    if (const std::optional<TermColours> t = colours_of(cell)) {
        pair = pair_for(t->fg, t->bg);
        if (t->bold) attrs |= A_BOLD;
        if (t->blink) attrs |= A_BLINK;
    }
    const Glyph g = glyph_of(cell.ch);
    if (g.alternate) attrs |= A_ALTCHARSET;
    if (g.reverse) attrs |= A_REVERSE;
    const wchar_t text[2] = {static_cast<wchar_t>(g.ch), L'\0'};
    cchar_t cc;
    setcchar(&cc, text, attrs, static_cast<short>(pair), nullptr);
    mvadd_wch(row - 1, col - 1, &cc);
}

void Presenter::present(Console& screen, int rows) {
    if (!repaint_ && screen.changes() == presented_changes_) return;
    presented_changes_ = screen.changes();
    constexpr std::size_t cells = static_cast<std::size_t>(screen_cols) * screen_rows;
    if (repaint_ || shown_.size() != cells) {
        clearok(curscr, TRUE);
        shown_.assign(cells, Cell{0, 0, false});
        repaint_ = false;
    }
    for (int row = 1; row <= rows; ++row) {
        for (int col = 1; col <= screen_cols; ++col) {
            const Cell& cell = screen.at(col, row);
            Cell& shown = shown_[static_cast<std::size_t>((row - 1) * screen_cols + col - 1)];
            if (shown == cell) continue;
            shown = cell;
            put(row, col, cell);
        }
    }
    move(std::min(screen.cursor_row(), rows) - 1, screen.cursor_col() - 1);
    curs_set(1);
    refresh();
    for (int n = screen.take_bells(); n > 0; --n)
        beep();
}

std::string Presenter::picture(const Console& screen, int rows) const {
    using terminfo::capability;
    using terminfo::with_param;
    const std::string alternate_on = capability("smacs"), alternate_off = capability("rmacs");
    std::string out = capability("sgr0") + capability("clear");
    int last_attr = -10; // no attribute's
    for (int row = 1; row <= rows; ++row) {
        out += with_param("cup", row - 1, 0);
        for (int col = 1; col <= screen_cols; ++col) {
            const Cell& cell = screen.at(col, row);
            const Glyph g = glyph_of(cell.ch);
            const int attr = (cell.pristine ? -2 : cell.attr) * 2 + (g.reverse ? 1 : 0);
            if (attr != last_attr) {
                out += capability("sgr0");
                if (const std::optional<TermColours> t = colours_of(cell)) {
                    if (t->bold) out += capability("bold");
                    if (t->blink) out += capability("blink");
                    out += with_param("setaf", t->fg) + with_param("setab", t->bg);
                }
                if (g.reverse) out += capability("rev");
                last_attr = attr;
            }
            if (g.alternate) out += alternate_on;
            append_utf8(out, g.ch);
            if (g.alternate) out += alternate_off;
        }
    }
    out += capability("sgr0") + with_param("cup", std::min(screen.cursor_row(), rows) - 1, 0);
    return out;
}

} // namespace skein
