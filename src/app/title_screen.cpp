// Drawing of the title screen and its wait for an accepted key.
#include "app/title_screen.hpp"

#include "app/board.hpp"
#include "platform/key_codes.hpp"
#include "screen/box.hpp"
#include "screen/dos_colours.hpp"
#include "screen/text.hpp"

namespace skein {

namespace {

void draw(Console& con) {
    con.window(1, 1, 79, 25);
    con.textbackground(dos::cyan);
    con.clrscr();
    con.textcolor(dos::yellow);
    border(con, 2, 1, 78, 25);
    con.textcolor(dos::red);
    text_at(con, 30, 4, "Vantorell Productions\n");
    text_at(con, 37, 6, "present\n");
    con.textcolor(dos::yellow);
    con.textbackground(dos::black);
    border(con, 31, 10, 48, 12);
    con.textcolor(dos::blink + dos::white);
    text_at(con, 32, 11, " Skeinport v" SKEINPORT_VERSION " \n");
    con.textcolor(dos::black);
    con.textbackground(dos::cyan);
    text_at(con, 26, 15, "To contact\n");
    con.textcolor(dos::white);
    text_at(con, 37, 15, "Night Ferrier\n");
    con.textcolor(dos::black);
    text_at(con, 51, 15, "call\n");
    con.textcolor(dos::blue);
    text_at(con, 32, 17, "The Otter's Perch\n");
    text_at(con, 34, 18, (board::phone_for_title() + "\n").c_str());
    text_at(con, 33, 20, (std::string("Fido ") + board::fido_node + "\n").c_str());
    text_at(con, 32, 21, "750 MEGS  Online!\n");
    text_at(con, 35, 22, "Courier HST\n");
    text_at(con, 20, 23, "Supporting IBM/Amiga with LOTS of files!\n");
    con.gotoxy(33, 11);
}

} // namespace

int title_screen(Console& con, Platform& os) {
    draw(con);
    for (;;) {
        const int code = os.getch();
        if (code == key::enter || code == key::esc || code == key::space) return code;
    }
}

} // namespace skein
