// Drawing of the main screen frame: outline, divider, title, hint, status line and list box.
#include "app/main_frame.hpp"

#include "app/board.hpp"
#include "screen/box.hpp"
#include "screen/dos_colours.hpp"
#include "screen/text.hpp"

#include <cstring>
#include <string>

namespace skein {

namespace {

std::string status_line() {
    std::string text = std::string(10, ' ') + "The Otter's Perch" + "  " +
                       board::phone_for_status() + "  " + "750 Megs HST Amiga/IBM";
    text.resize(75, ' ');
    return text;
}

} // namespace

void draw_main_frame(Console& con, const char* notice) {
    con.window(1, 1, 80, 25);
    con.textbackground(dos::black);
    con.textcolor(dos::yellow);
    con.clrscr();
    border(con, 2, 23, 78, 25);
    border(con, 2, 1, 78, 25);
    put_glyph(con, 2, 23, glyph::tee_right);
    put_glyph(con, 78, 23, glyph::tee_left);
    con.textcolor(dos::light_green);
    text_at(con, 33, 2, "Skeinport v" SKEINPORT_VERSION "\n");
    con.textcolor(dos::light_red);
    text_at(con, 23, 21, "Press\n");
    con.textcolor(dos::white);
    text_at(con, 29, 21, "F1 KEY\n");
    con.textcolor(dos::light_red);
    text_at(con, 36, 21, "for help with commands.\n");
    if (*notice) {
        // Row 20 is free between the list box and the hint; centre the notice there.
        con.textcolor(dos::light_grey);
        text_at(con, 41 - static_cast<int>(std::strlen(notice)) / 2, 20, notice);
    }
    con.textcolor(dos::white);
    con.textbackground(dos::blue);
    text_at(con, 3, 24, status_line().c_str());
    border(con, 10, 4, 70, 19);
    con.window(11, 5, 69, 18);
    con.textcolor(dos::blue);
    con.textbackground(dos::blue);
    con.clrscr();
    con.window(11, 5, 69, 19);
}

} // namespace skein
