// A send.exe for the tests: records its arguments and behaves as the environment asks.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

int main(int argc, char** argv) {
    const char* record = std::getenv("RECORD_ARGS");
    FILE* out = record ? std::fopen(record, "a") : nullptr;
    if (out) {
        for (int i = 0; i < argc; ++i) {
            std::fputs(argv[i], out);
            std::fputc('\0', out);
        }
        std::fputc('\n', out);
        std::fflush(out);
    }
    if (const char* text = std::getenv("SENDER_PRINT")) {
        std::printf("%s\n", text);
        std::fflush(stdout);
    }
    if (std::getenv("SENDER_READ")) {
        std::string line;
        std::getline(std::cin, line);
        if (out) std::fprintf(out, "read:%s\n", line.c_str());
    }
    if (std::getenv("SENDER_TAKE_FOREGROUND")) { // as a program that starts a job of its own
        signal(SIGTTOU, SIG_IGN);
        setpgid(0, 0);
        tcsetpgrp(STDIN_FILENO, getpgrp());
    }
    if (std::getenv("SENDER_STOP")) raise(SIGSTOP); // as a Ctrl-Z would
    if (const char* ms = std::getenv("SENDER_SLEEP_MS"))
        usleep(static_cast<useconds_t>(std::atoi(ms)) * 1000);
    if (out) std::fclose(out);
    const char* code = std::getenv("SENDER_EXIT");
    return code ? std::atoi(code) : 0;
}
