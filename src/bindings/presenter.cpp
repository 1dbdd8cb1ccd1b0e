// One path from a cell to the terminal's glyph and colours, written through ncurses or as bytes.
#include "bindings/presenter.hpp"

#include "bindings/terminfo.hpp"
#include "translation/glyphs.hpp"
#include "translation/utf8.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <curses.h>
#include <term.h>

namespace skein {

namespace {

bool env_is(const char* name, std::initializer_list<const char*> values) {
    const char* value = std::getenv(name);
    if (value == nullptr) return false;
    return std::any_of(values.begin(), values.end(),
                       [&](const char* v) { return std::strcmp(value, v) == 0; });
}

// What the terminal says of 24-bit colour: the environment, or terminfo's own flag (or the
// one tmux reads).
bool takes_24_bit() {
    return env_is("COLORTERM", {"truecolor", "24bit"}) || tigetflag("RGB") == 1 ||
           tigetflag("Tc") == 1;
}

// "\033[38;2;170;85;0;48;2;0;0;170m": ncurses sends 24-bit colour only on terminfo entries
// made for it, which few terminals are run with, so those cells are written here.
std::string exact_colour_bytes(int fg, int bg) {
    const auto part = [](int rgb) {
        return std::to_string(rgb >> 16) + ";" + std::to_string((rgb >> 8) & 0xFF) + ";" +
               std::to_string(rgb & 0xFF);
    };
    return "\033[38;2;" + part(fg) + ";48;2;" + part(bg) + "m";
}

// What shows a blinking cell: blink itself where the terminal blinks and SKEINPORT_BLINK=off
// does not forbid it; otherwise underline, or bold where it has none, so that a marked name
// under the highlight still differs from an unmarked one.
std::pair<attr_t, const char*> blink_attribute() {
    using terminfo::capability;
    if (!env_is("SKEINPORT_BLINK", {"off"}) && !capability("blink").empty())
        return {A_BLINK, "blink"};
    if (!capability("smul").empty()) return {A_UNDERLINE, "smul"};
    return {A_BOLD, "bold"};
}

} // namespace

Presenter::Presenter(bool utf8)
    : utf8_(utf8), form_(skein::colour_form(has_colors() ? COLORS : 0, takes_24_bit(),
                                            env_is("SKEINPORT_PALETTE", {"terminal"}))) {
    const auto [attribute, name] = blink_attribute();
    blink_attribute_ = attribute;
    blink_capability_ = name;
}

Presenter::Glyph Presenter::glyph_of(std::uint8_t ch) const {
    if (utf8_) return {cp437_to_unicode(ch), false};
    const AsciiGlyph g = cp437_to_ascii(ch);
    if (!g.line_drawing) return {static_cast<char32_t>(g.ch), false, g.reverse};
    // ncurses' map holds the terminal's own line-drawing character, or an ASCII stand-in
    // where the terminal has none.
    const chtype acs = NCURSES_ACS(g.ch);
    return {static_cast<char32_t>(acs & A_CHARTEXT), (acs & A_ALTCHARSET) != 0};
}

std::optional<TermColours> Presenter::colours_of(const Cell& cell) const {
    if (cell.pristine) return std::nullopt;
    return dos_colours(cell.attr, form_);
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
        if (t->blink) attrs |= blink_attribute_;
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
    const bool fresh = repaint_ || shown_.size() != cells;
    if (fresh) {
        shown_.assign(cells, Cell{0, 0, false});
        repaint_ = false;
    }
    curs_set(1);
    if (form_ == ColourForm::exact) {
        using terminfo::capability;
        terminfo::write_all((fresh ? capability("sgr0") + capability("clear") : "") +
                            cell_bytes(screen, rows, &shown_) +
                            terminfo::with_param("cup", std::min(screen.cursor_row(), rows) - 1,
                                                 screen.cursor_col() - 1));
        // ncurses did not see it, and reading a key refreshes a touched window: nothing of
        // ncurses' own (blank) picture may be drawn over it.
        untouchwin(stdscr);
    } else {
        if (fresh) clearok(curscr, TRUE);
        present_through_ncurses(screen, rows);
    }
    for (int n = screen.take_bells(); n > 0; --n)
        beep();
}

void Presenter::present_through_ncurses(const Console& screen, int rows) {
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
    refresh();
}

std::string Presenter::attribute_bytes(const Cell& cell, const Glyph& g, SetAttributes& set) const {
    using terminfo::capability;
    const std::optional<TermColours> t = colours_of(cell);
    std::string out;
    // Colours replace colours; only a mode, or the terminal's own colours, needs a reset.
    if (set.modes || (set.colours && !t)) {
        out = capability("sgr0");
        set = {};
    }
    if (t) {
        if (t->bold) out += capability("bold");
        if (t->blink) out += capability(blink_capability_);
        if (form_ == ColourForm::exact)
            out += exact_colour_bytes(t->fg, t->bg);
        else
            out += terminfo::with_param("setaf", t->fg) + terminfo::with_param("setab", t->bg);
        set.colours = true;
        set.modes = t->bold || t->blink;
    }
    if (g.reverse) {
        out += capability("rev");
        set.modes = true;
    }
    return out;
}

std::string Presenter::cell_bytes(const Console& screen, int rows, std::vector<Cell>* shown) const {
    const std::string alternate_on = terminfo::capability("smacs"),
                      alternate_off = terminfo::capability("rmacs");
    constexpr int none = -10; // no attribute's
    std::string out;
    SetAttributes set;
    int last_attr = none, next_row = 0, next_col = 0;
    for (int row = 1; row <= rows; ++row) {
        for (int col = 1; col <= screen_cols; ++col) {
            const Cell& cell = screen.at(col, row);
            if (shown != nullptr) {
                Cell& was = (*shown)[static_cast<std::size_t>((row - 1) * screen_cols + col - 1)];
                if (was == cell) continue;
                was = cell;
            }
            if (row != next_row || col != next_col)
                out += terminfo::with_param("cup", row - 1, col - 1);
            const Glyph g = glyph_of(cell.ch);
            const int attr = (cell.pristine ? -2 : cell.attr) * 2 + (g.reverse ? 1 : 0);
            if (attr != last_attr) {
                out += attribute_bytes(cell, g, set);
                last_attr = attr;
            }
            if (g.alternate) out += alternate_on;
            append_utf8(out, g.ch);
            if (g.alternate) out += alternate_off;
            next_row = row;
            next_col = col + 1;
        }
    }
    if (set.colours || set.modes) out += terminfo::capability("sgr0");
    return out;
}

std::string Presenter::picture(const Console& screen, int rows) const {
    using terminfo::capability;
    return capability("sgr0") + capability("clear") + cell_bytes(screen, rows, nullptr) +
           terminfo::with_param("cup", std::min(screen.cursor_row(), rows) - 1,
                                screen.cursor_col() - 1);
}

} // namespace skein
