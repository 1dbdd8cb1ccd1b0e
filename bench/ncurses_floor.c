/* The practical floor with plain ncurses: the same page, two cells rewritten a key. */
#include <curses.h>
#include <dirent.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>

#define NAMES 56

static int by_name(const void* a, const void* b) { return strcmp((const char*)a, (const char*)b); }

int main(void) {
    static char names[NAMES][13];
    int count = 0;
    DIR* d = opendir(".");
    struct dirent* e;
    while (d && (e = readdir(d))) {
        char padded[13];
        if (e->d_name[0] == '.' || strlen(e->d_name) > 12) continue;
        snprintf(padded, 13, "%-12s", e->d_name);
        if (count < NAMES) {
            memcpy(names[count++], padded, 13);
            qsort(names, (size_t)count, 13, by_name);
        } else if (strcmp(padded, names[NAMES - 1]) < 0) {
            memcpy(names[NAMES - 1], padded, 13);
            qsort(names, NAMES, 13, by_name);
        }
    }
    if (d) closedir(d);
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
        mvaddstr(4 + i / 4, 11 + 15 * (i % 4), names[i]), mvchgat(4 + i / 4, 11 + 15 * (i % 4), 12, A_BOLD, i ? 1 : 2, NULL);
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
