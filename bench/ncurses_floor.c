/* The practical floor with plain ncurses: the same page, two cells rewritten a key. */
#include "first_names.h"

#include <curses.h>
#include <locale.h>

int main(void) {
    static char names[NAMES][13];
    const int count = first_names(names);
    setlocale(LC_ALL, "");
    initscr();
    raw();
    noecho();
    keypad(stdscr, TRUE);
    start_color();
    init_pair(1, COLOR_YELLOW, COLOR_BLUE);
    init_pair(2, COLOR_WHITE, COLOR_CYAN);
    init_pair(3, COLOR_WHITE, COLOR_BLUE);
    bkgd(COLOR_PAIR(0));
    for (int i = 0; i < count; ++i)
        mvaddstr(4 + i / 4, 11 + 15 * (i % 4), names[i]),
            mvchgat(4 + i / 4, 11 + 15 * (i % 4), 12, A_BOLD, i ? 1 : 2, NULL);
    attron(COLOR_PAIR(3) | A_BOLD);
    mvaddstr(23, 12, "The Otter's Perch  555-555-0142  750 Megs HST Amiga/IBM");
    attroff(COLOR_PAIR(3) | A_BOLD);
    int at = 0;
    move(4, 11);
    for (;;) {
        int k = getch();
        if (k == 'q' || k == ERR) break;
        if (k == KEY_DOWN && count > 4) {
            mvchgat(4 + at / 4, 11 + 15 * (at % 4), 12, A_BOLD, 1, NULL);
            at = (at + 4) % (count - count % 4 ? count - count % 4 : count);
            mvchgat(4 + at / 4, 11 + 15 * (at % 4), 12, A_BOLD, 2, NULL);
            move(4 + at / 4, 11);
        }
    }
    endwin();
    return 0;
}
