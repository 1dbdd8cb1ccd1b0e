/* A send.exe that reports its file done on the status channel, when one is open, and exits. */
#include <unistd.h>

int main(void) {
    static const char line[] = "progress 1 1\n";
    if (write(3, line, sizeof line - 1) < 0) return 0; /* no channel: run by the bare loop */
    return 0;
}
