/* The floor of a batch: posix_spawn and waitpid of the same sender, one file name each time.
   Usage: spawn_loop SENDER N; prints the seconds the N runs took. */
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>

extern char** environ;

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const int n = atoi(argv[2]);
    struct timespec t0, t1;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    for (int i = 0; i < n; ++i) {
        char name[16];
        snprintf(name, sizeof name, "f%03d.txt", i + 1);
        char* args[] = {"send.exe", name, NULL};
        pid_t pid;
        if (posix_spawn(&pid, argv[1], NULL, NULL, args, environ) != 0) return 1;
        int status;
        if (waitpid(pid, &status, 0) != pid) return 1;
    }
    clock_gettime(CLOCK_MONOTONIC, &t1);
    printf("%.6f\n", (double)(t1.tv_sec - t0.tv_sec) + (t1.tv_nsec - t0.tv_nsec) / 1e9);
    return 0;
}
