// The exit box over the list, its beeps, the answer and the farewell line.
#include "app/exit_box.hpp"

#include "platform/key_codes.hpp"
#include "screen/box.hpp"
#include "screen/dos_colours.hpp"
#include "screen/text.hpp"
#include "sound/tunes.hpp"

namespace skein {

namespace {

[[noreturn]] void farewell(Console& con, Platform& os) {
    con.window(1, 1, 80, 25);
    con.textcolor(dos::yellow);
    con.textbackground(dos::black);
    con.clrscr();
    text_at(con, 20, 2, "Thank you for using Vantorell Products!\n");
    os.exit(0);
    __builtin_unreachable(); // a platform whose exit returned would break its contract
}

} // namespace

void offer_exit(Console& con, Platform& os) {
    con.textcolor(dos::white);
    con.textbackground(dos::red);
    border(con, 14, 4, 46, 10);
    con.window(25, 9, 55, 13);
    con.clrscr();
    text_at(con, 4, 2, "Exit to Dos. Are you sure?\n");
    text_at(con, 14, 4, "Y/N ?\n");
    con.gotoxy(15, 4);
    play(os, three_beeps());
    for (;;) {
        const char cha = static_cast<char>(os.getch());
        switch (cha) {
        case 'Y':
        case 'y':
            farewell(con, os);
        case 'N':
        case 'n':
        case key::ctrl_a:
            con.window(11, 5, 69, 19);
            return;
        default:
            break;
        }
    }
}

int terminate(Console& con, Platform& os) {
    offer_exit(con, os);
    return 1;
}

} // namespace skein
