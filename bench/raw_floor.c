/* The practical floor without a library: the page of names in one write, two cells a key, in
   the 256-colour entries nearest the PC's that Skeinport uses on this terminal. */
#include "first_names.h"

#include <termios.h>
#include <unistd.h>

static void cell(char* out, size_t* n, int i, int highlight, const char names[][13]) {
    *n += (size_t)sprintf(out + *n, "\033[%d;%dH\033[%s%s", 5 + i / 4, 12 + 15 * (i % 4),
                          highlight ? "38;5;231;48;5;37m" : "38;5;227;48;5;19m", names[i]);
}

int main(void) {
    static char names[NAMES][13];
    const int count = first_names(names);
    struct termios saved, raw;
    tcgetattr(0, &saved);
    raw = saved;
    cfmakeraw(&raw);
    tcsetattr(0, TCSANOW, &raw);
    static char out[16384];
    size_t n = (size_t)sprintf(out, "\033[?1049h\033[H\033[38;5;227;48;5;16m\033[2J");
    for (int i = 0; i < count; ++i)
        cell(out, &n, i, i == 0, names);
    n += (size_t)sprintf(
        out + n,
        "\033[24;13H\033[38;5;231;48;5;19mThe Otter's Perch  555-555-0142  750 Megs HST Amiga/IBM\033[5;12H");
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
