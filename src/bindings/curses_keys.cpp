// The table from ncurses' KEY_ codes to terminal keys.
#include "bindings/curses_keys.hpp"

#include "bindings/terminfo.hpp"
#include "translation/key_decoder.hpp"

#include <curses.h>

namespace skein {

namespace {

namespace tk = terminal_key;

constexpr struct {
    int curses, terminal;
} named_keys[] = {
    {KEY_ENTER, tk::enter},
    {KEY_BACKSPACE, tk::backspace},
    {KEY_UP, tk::up},
    {KEY_DOWN, tk::down},
    {KEY_LEFT, tk::left},
    {KEY_RIGHT, tk::right},
    {KEY_PPAGE, tk::page_up},
    {KEY_NPAGE, tk::page_down},
    {KEY_HOME, tk::home},
    {KEY_END, tk::end},
    {KEY_IC, tk::insert},
    {KEY_DC, tk::del},
    {KEY_A1, tk::keypad_upper_left},
    {KEY_A3, tk::keypad_upper_right},
    {KEY_B2, tk::keypad_centre},
    {KEY_C1, tk::keypad_lower_left},
    {KEY_C3, tk::keypad_lower_right},
    {KEY_BTAB, tk::back_tab},
    {KEY_FIND, tk::find},
    {KEY_SELECT, tk::select},
};

// ncurses reports the start of a mouse report as terminfo names it (kmous); the rest of the
// report follows as bytes, in the form that start announces.
int mouse_report_start() {
    return terminfo::capability("kmous").ends_with('<') ? tk::mouse_sgr : tk::mouse_x10;
}

} // namespace

int terminal_key_of(int curses_key) {
    if (curses_key == ERR) return tk::none;
    if (curses_key == KEY_MOUSE) return mouse_report_start();
    if (curses_key >= 0 && curses_key <= 255) return curses_key;
    // ncurses numbers its function keys as the terminal does, from KEY_F(1) on.
    if (curses_key >= KEY_F(1) && curses_key <= KEY_F(60))
        return tk::function + (curses_key - KEY_F0);
    for (const auto& k : named_keys)
        if (k.curses == curses_key) return k.terminal;
    return tk::other;
}

} // namespace skein
