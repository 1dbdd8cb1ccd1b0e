/* The practical floor without a library: the page of names in one write, two cells a key. */
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#define NAMES 56

static int by_name(const void* a, const void* b) { return strcmp((const char*)a, (const char*)b); }

static void cell(char* out, size_t* n, int i, int highlight, const char names[][13]) {
    *n += (size_t)sprintf(out + *n, "\033[%d;%dH\033[%s%s", 5 + i / 4, 12 + 15 * (i % 4),
                          highlight ? "97;46m" : "93;44m", names[i]);
}

int main(void) {
    static char names[NAMES][13];
    int count = 0;
    DIR* d = opendir(".");
    struct dirent* e;
    /* Keep the first names in order, as the program does, without storing the directory. */
    while (d && (e = readdir(d))) {
        if (e->d_name[0] == '.' || strlen(e->d_name) > 12) continue;
        if (count < NAMES) {
            snprintf(names[count++], 13, "%-12s", e->d_name);
            qsort(names, (size_t)count, 13, by_name);
        } else {
            char padded[13];
            snprintf(padded, 13, "%-12s", e->d_name);
            if (strcmp(padded, names[NAMES - 1]) < 0) {
                memcpy(names[NAMES - 1], padded, 13);
                qsort(names, NAMES, 13, by_name);
            }
        }
    }
    if (d) closedir(d);
    struct termios saved, raw;
    tcgetattr(0, &saved);
    raw = saved;
    cfmakeraw(&raw);
    tcsetattr(0, TCSANOW, &raw);
    static char out[16384];
    size_t n = (size_t)sprintf(out, "\033[?1049h\033[H\033[40;93m\033[2J");
    for (int i = 0; i < count; ++i) cell(out, &n, i, i == 0, names);
    n += (size_t)sprintf(out + n, "\033[24;13H\033[97;44mThe Otter's Perch  555-555-0142  750 Megs HST Amiga/IBM\033[5;12H");
    write(1, out, n);
    int at = 0;
    char key[8];
    for (;;) {
        ssize_t r = read(0, key, sizeof key);
        if (r <= 0 || key[0] == 'q') break;
        if (r >= 3 && key[0] == 27 && key[2] == 'B' && count > 4) {
            n = 0;
            cell(out, &n, at, 0, names);
            at = (at + 4) % (count - count % 4 ? count - count % 4 : count);
            cell(out, &n, at, 1, names);
            n += (size_t)sprintf(out + n, "\033[%d;12H", 5 + at / 4);
            write(1, out, n);
        }
    }
    tcsetattr(0, TCSANOW, &saved);
    write(1, "\033[?1049l", 8);
    return 0;
}
