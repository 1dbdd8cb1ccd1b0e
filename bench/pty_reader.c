/* The floor of reading a sender's terminal: PROGRAM runs as the session leader of a new
   pseudo-terminal whose master is only read, poll and read of 64 KiB, as fast as it comes.
   Usage: pty_reader PROGRAM; prints the reader's processor seconds once PROGRAM has ended. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

static double seconds(struct timeval t) {
    return (double)t.tv_sec + (double)t.tv_usec / 1e6;
}

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return 1;
    const char* device = ptsname(master);
    if (device == NULL) return 1;
    struct rusage before, after;
    getrusage(RUSAGE_SELF, &before);
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        const int fd = open(device, O_RDWR);
        if (fd < 0) _exit(127);
        dup2(fd, 0);
        dup2(fd, 1);
        dup2(fd, 2);
        execl(argv[1], argv[1], (char*)NULL);
        _exit(127);
    }
    static char buf[65536];
    for (;;) {
        struct pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, -1) < 0) continue;
        if (read(master, buf, sizeof buf) <= 0) break; /* EIO: every writer closed its side */
    }
    getrusage(RUSAGE_SELF, &after);
    int status;
    waitpid(pid, &status, 0);
    printf("%.6f\n", seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) -
                         seconds(before.ru_stime));
    return 0;
}
