// Drawing of the help page and its wait for RETURN.
#include "app/help_screen.hpp"

#include "screen/box.hpp"
#include "screen/dos_colours.hpp"
#include "screen/return_wait.hpp"
#include "screen/text.hpp"

namespace skein {

namespace {

struct Piece {
    int x, y;
    const char* text;
};

void write_pieces(Console& con, std::initializer_list<Piece> pieces) {
    for (const Piece& p : pieces)
        text_at(con, p.x, p.y, p.text);
}

void draw(Console& con) {
    con.window(1, 1, 80, 25);
    con.textcolor(dos::black);
    con.textbackground(dos::black);
    con.clrscr();
    con.window(1, 1, 79, 25);
    con.textcolor(dos::white);
    con.textbackground(dos::cyan);
    con.clrscr();
    con.window(1, 1, 80, 25);
    border(con, 2, 1, 78, 25);
    border(con, 2, 1, 78, 3);
    put_glyph(con, 2, 3, glyph::tee_right);
    put_glyph(con, 78, 3, glyph::tee_left);
    con.textcolor(dos::black);
    write_pieces(con, {{27, 2, "Skeinport v" SKEINPORT_VERSION " HELP Screen\n"}});
    con.textcolor(dos::yellow);
    write_pieces(con, {{10, 5, "Use"},
                       {47, 5, "to"},
                       {50, 5, "move to desired file."},
                       {10, 7, "Use"},
                       {34, 7, "to change directory pages."},
                       {15, 9, "will take you to Page 1, File 1."},
                       {14, 11, "will take you to the last file, current page."}});
    con.textcolor(dos::white);
    write_pieces(con, {{10, 11, "END"},
                       {10, 9, "HOME"},
                       {14, 7, "PAGE-UP / PAGE-DOWN"},
                       {14, 5, "UP, DOWN, LEFT, RIGHT ARROW KEYS"},
                       {16, 14, "SPACE BAR"},
                       {16, 16, "RETURN"},
                       {16, 18, "ESCAPE"}});
    con.textcolor(dos::yellow);
    write_pieces(con, {{10, 14, "Press"},
                       {26, 14, "to SELECT/UNSELECT files to be sent."},
                       {10, 16, "Press"},
                       {23, 16, "to start transfer."},
                       {10, 18, "Press"},
                       {23, 18, "for Exit to DOS."}});
    con.textcolor(dos::blink + dos::red);
    write_pieces(con, {{25, 24, "Press RETURN to exit this screen"}});
    con.gotoxy(31, 24);
}

} // namespace

void help_screen(Console& con, Platform& os) {
    draw(con);
    wait_for_return(os);
}

} // namespace skein
