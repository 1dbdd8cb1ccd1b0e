/* The floors' directory scan: the first NAMES plain names in order, padded to 12, as the
 * program keeps them, without storing the directory. */
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define NAMES 56

static int by_name(const void* a, const void* b) {
    return strcmp((const char*)a, (const char*)b);
}

static int first_names(char names[NAMES][13]) {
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
    return count;
}
