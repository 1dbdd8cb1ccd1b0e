/* The practical floor with plain ncurses: the same page, two cells rewritten a key, in the
   colour form Skeinport uses on the terminal: the PC's exact values where terminfo gives it
   24-bit colour, the fixed 256-colour entries nearest them where it has those, else eight
   colours with bold for the bright ones. */
#include "first_names.h"

#include <curses.h>
#include <locale.h>

static int pc(int rgb, int nearest, int eight) {
    return COLORS >= 0x1000000 ? rgb : COLORS >= 256 ? nearest : eight;
}

int main(void) {
    static char names[NAMES][13];
    const int count = first_names(names);
    setlocale(LC_ALL, "");
    initscr();
    raw();
    noecho();
    keypad(stdscr, TRUE);
    start_color();
    const attr_t bright = COLORS >= 256 ? A_NORMAL : A_BOLD;
    init_extended_pair(1, pc(0xFFFF55, 227, COLOR_YELLOW), pc(0x0000AA, 19, COLOR_BLUE));
    init_extended_pair(2, pc(0xFFFFFF, 231, COLOR_WHITE), pc(0x00AAAA, 37, COLOR_CYAN));
    init_extended_pair(3, pc(0xFFFFFF, 231, COLOR_WHITE), pc(0x0000AA, 19, COLOR_BLUE));
    bkgd(COLOR_PAIR(0));
    for (int i = 0; i < count; ++i)
        mvaddstr(4 + i / 4, 11 + 15 * (i % 4), names[i]),
            mvchgat(4 + i / 4, 11 + 15 * (i % 4), 12, bright, i ? 1 : 2, NULL);
    attron(COLOR_PAIR(3) | bright);
    mvaddstr(23, 12, "The Otter's Perch  555-555-0142  750 Megs HST Amiga/IBM");
    attroff(COLOR_PAIR(3) | bright);
    int at = 0;
    move(4, 11);
    for (;;) {
        int k = getch();
        if (k == 'q' || k == ERR) break;
        if (k == KEY_DOWN && count > 4) {
            mvchgat(4 + at / 4, 11 + 15 * (at % 4), 12, bright, 1, NULL);
            at = (at + 4) % (count - count % 4 ? count - count % 4 : count);
            mvchgat(4 + at / 4, 11 + 15 * (at % 4), 12, bright, 2, NULL);
            move(4 + at / 4, 11);
        }
    }
    endwin();
    return 0;
}
