// The sender's screen through libvterm: feeding it, the shortcut for floods, and drawing its
// cells in DOS colours and code page 437.
#include "bindings/sender_screen.hpp"

#include "translation/colours.hpp"
#include "translation/glyphs.hpp"

#include <algorithm>
#include <optional>
#include <vterm.h>

namespace skein {

namespace {

constexpr unsigned char esc = 0x1b, bel = 0x07, can = 0x18, sub = 0x1a;
constexpr int default_fg = 15, default_bg = 6; // white on the list area's brown
// Held back past this without a line's end to drop it at, plain text is emulated after all.
constexpr std::size_t most_held = 65536;

// Text that moves the cursor and writes cells, and nothing else a later screenful would not
// overwrite or scroll away: no sequence, no shift of character set, no bell.
bool plain(unsigned char b) {
    return (b >= 0x20 && b < 0x7f) || b >= 0x80 || b == '\t' || b == '\r' || b == '\n';
}

int dos_colour(VTermScreen* screen, VTermColor c, bool foreground) {
    if (VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx < 16) {
        const int dos = dos_colour_of_ansi(c.indexed.idx);
        return foreground ? dos : dos & 7;
    }
    vterm_screen_convert_color_to_rgb(screen, &c);
    return nearest_dos_colour(c.rgb.red << 16 | c.rgb.green << 8 | c.rgb.blue, foreground ? 16 : 8);
}

// A blank in the terminal's own colours lets the window's cell `under` show; anything else is
// drawn in the nearest DOS colours, as bright as bold makes it.
Cell shown_cell(VTermScreen* screen, const VTermScreenCell& c, const Cell& under) {
    const bool blank = c.chars[0] == 0 || c.chars[0] == ' ';
    if (blank && VTERM_COLOR_IS_DEFAULT_FG(&c.fg) && VTERM_COLOR_IS_DEFAULT_BG(&c.bg) &&
        !c.attrs.reverse)
        return under;
    int fg = VTERM_COLOR_IS_DEFAULT_FG(&c.fg) ? default_fg : dos_colour(screen, c.fg, true);
    int bg = VTERM_COLOR_IS_DEFAULT_BG(&c.bg) ? default_bg : dos_colour(screen, c.bg, false);
    if (c.attrs.bold && fg < 8) fg += 8;
    if (c.attrs.reverse) {
        const int was_fg = fg;
        fg = bg;
        bg = was_fg & 7;
    }
    const std::uint8_t glyph = blank ? ' ' : unicode_to_cp437(c.chars[0]).value_or('?');
    return Cell{glyph, static_cast<std::uint8_t>(bg << 4 | fg | (c.attrs.blink ? 0x80 : 0)), false};
}

} // namespace

struct SenderScreenCallbacks {
    static int damage(VTermRect, void* user) {
        static_cast<SenderScreen*>(user)->changed_ = true;
        return 1;
    }
    static int movecursor(VTermPos, VTermPos, int, void* user) {
        static_cast<SenderScreen*>(user)->changed_ = true;
        return 1;
    }
    static int settermprop(VTermProp prop, VTermValue* value, void* user) {
        auto* self = static_cast<SenderScreen*>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) {
            self->cursor_visible_ = value->boolean != 0;
            self->changed_ = true;
        }
        return 1; // titles, mouse modes and the rest stay the sender's terminal's own
    }
    static void output(const char* bytes, size_t len, void* user) {
        static_cast<SenderScreen*>(user)->answers_.append(bytes, len);
    }
};

namespace {

const VTermScreenCallbacks screen_callbacks = {
    SenderScreenCallbacks::damage,
    nullptr,
    SenderScreenCallbacks::movecursor,
    SenderScreenCallbacks::settermprop,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

} // namespace

void SequenceScanner::scan(std::string_view bytes) {
    for (const char c : bytes)
        step(static_cast<unsigned char>(c));
}

void SequenceScanner::step(unsigned char b) {
    if (b == can || b == sub) { // abandon whatever sequence is being read
        state_ = State::text;
        return;
    }
    switch (state_) {
    case State::text:
        if (b == esc) state_ = State::escape;
        return;
    case State::escape:
        if (b == '[') {
            state_ = State::control;
            parameters_.clear();
        } else if (b == ']' || b == 'P' || b == '_' || b == '^' || b == 'X') {
            state_ = State::string;
        } else if (b >= 0x30 && b < 0x7f) {
            if (b == 'c') scrolls_at_bottom_ = true; // a full reset
            state_ = State::text;
        }
        return; // an intermediate byte, or ESC again
    case State::control:
        if (b >= 0x40 && b < 0x7f) {
            if (b == 'r' || (b == 'p' && parameters_ == "!")) region_set();
            state_ = State::text;
        } else if (b == esc) {
            state_ = State::escape;
        } else if (b >= 0x20 && parameters_.size() < 32) {
            parameters_ += static_cast<char>(b);
        }
        return;
    case State::string:
        if (b == bel) state_ = State::text;
        if (b == esc) state_ = State::string_escape;
        return;
    case State::string_escape:
        state_ = b == '\\' ? State::text : State::escape;
        if (state_ == State::escape) step(b);
        return;
    }
}

// CSI top;bottom r. A region that ends above the last row, or one whose end is not plain to
// see, holds the shortcut off until a region ending on the last row, or a reset, is set.
void SequenceScanner::region_set() {
    if (parameters_.empty() || parameters_ == "!") {
        scrolls_at_bottom_ = true;
        return;
    }
    const std::size_t semicolon = parameters_.find(';');
    if (parameters_.find_first_not_of("0123456789;") != std::string::npos) return;
    scrolls_at_bottom_ = semicolon == std::string::npos ||
                         parameters_.find_first_not_of('0', semicolon + 1) == std::string::npos;
}

SenderScreen::SenderScreen(Console& con, ScreenArea area)
    : con_(con), area_(area), vt_(vterm_new(area.rows, area.cols)),
      screen_(vterm_obtain_screen(vt_)), state_(vterm_obtain_state(vt_)), home_x_(con.wherex()),
      home_y_(con.wherey()) {
    for (int row = 0; row < area_.rows; ++row)
        for (int col = 0; col < area_.cols; ++col)
            beneath_.push_back(con_.at(area_.left + col, area_.top + row));
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, SenderScreenCallbacks::output, this);
    vterm_screen_set_callbacks(screen_, &screen_callbacks, this);
    vterm_screen_set_damage_merge(screen_, VTERM_DAMAGE_SCREEN);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
    changed_ = false;
}

SenderScreen::~SenderScreen() {
    vterm_free(vt_);
}

void SenderScreen::emulate(std::string_view bytes) {
    scanner_.scan(bytes);
    vterm_input_write(vt_, bytes.data(), bytes.size());
}

// Plain text from a cursor on the last row leaves it there, so a later screenful may scroll
// it away unseen: it is held back, and once a screenful and one more line have come after a
// line's end, what came before that end is dropped, its effect on the cursor (the start of a
// row) kept. What is held is emulated once the picture is looked at or other bytes come.
void SenderScreen::feed(std::string_view bytes) {
    std::size_t text_from = bytes.size();
    while (text_from > 0 && plain(static_cast<unsigned char>(bytes[text_from - 1])))
        --text_from;
    if (text_from > 0) {
        settle();
        emulate(bytes.substr(0, text_from));
    }
    const std::string_view text = bytes.substr(text_from);
    if (text.empty()) return;
    if (held_.empty()) {
        VTermPos cursor{};
        vterm_state_get_cursorpos(state_, &cursor);
        if (!scanner_.in_text() || !scanner_.scrolls_at_bottom() || cursor.row != area_.rows - 1) {
            emulate(text);
            return;
        }
    }
    held_ += text;
    int line_feeds = 0;
    for (std::size_t i = held_.size(); i > 0; --i) {
        if (held_[i - 1] != '\n') continue;
        if (line_feeds++ <= area_.rows) continue;
        if (i > 1 && held_[i - 2] == '\r') {
            held_.erase(0, i);
            held_.insert(0, 1, '\r');
        }
        break;
    }
    if (held_.size() > most_held) settle();
}

// Plain text does not move the scanner.
void SenderScreen::settle() {
    if (held_.empty()) return;
    vterm_input_write(vt_, held_.data(), held_.size());
    held_.clear();
}

std::string SenderScreen::take_answers() {
    std::string out;
    out.swap(answers_);
    return out;
}

bool SenderScreen::changed() {
    settle();
    vterm_screen_flush_damage(screen_);
    return changed_;
}

void SenderScreen::draw(bool cursor) {
    settle();
    vterm_screen_flush_damage(screen_);
    changed_ = false;
    std::size_t under = 0;
    for (int row = 0; row < area_.rows; ++row)
        for (int col = 0; col < area_.cols; ++col) {
            VTermScreenCell c{};
            vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
            con_.put_at(area_.left + col, area_.top + row,
                        shown_cell(screen_, c, beneath_[under++]));
        }
    if (!cursor || !cursor_visible_) {
        con_.gotoxy(home_x_, home_y_);
        return;
    }
    VTermPos at{};
    vterm_state_get_cursorpos(state_, &at);
    const int x = area_.left + std::min(at.col, area_.cols - 1), y = area_.top + at.row;
    con_.gotoxy(x - con_.cursor_col() + con_.wherex(), y - con_.cursor_row() + con_.wherey());
}

std::string SenderScreen::last_line() {
    settle();
    for (int row = area_.rows - 1; row >= 0; --row) {
        std::string text(static_cast<std::size_t>(area_.cols) * 4, '\0');
        const std::size_t n = vterm_screen_get_text(screen_, text.data(), text.size(),
                                                    VTermRect{row, row + 1, 0, area_.cols});
        text.resize(n);
        const std::size_t first = text.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        return text.substr(first, text.find_last_not_of(" \t") - first + 1);
    }
    return {};
}

} // namespace skein
