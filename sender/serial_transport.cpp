// Setting the line to 8N1 at the chosen speed and running sz on it, within a time limit.
#include "serial_transport.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace sender {

unsigned speed_constant(int baud) {
    switch (baud) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    default:
        return 0;
    }
}

std::string send_over_serial(const std::string& name, const std::string& device,
                             const SerialSettings& s) {
    if (access(name.c_str(), R_OK) != 0)
        return errno == ENOENT ? name + ": no such file"
                               : name + ": cannot read: " + std::strerror(errno);
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return "cannot open " + device + ": " + std::strerror(errno);
    termios t{};
    if (tcgetattr(fd, &t) != 0) {
        close(fd);
        return device + " is not a serial line";
    }
    cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD | (s.hardware_flow ? CRTSCTS : 0);
    cfsetispeed(&t, speed_constant(s.baud));
    cfsetospeed(&t, speed_constant(s.baud));
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        close(fd);
        return "cannot set up " + device + ": " + std::strerror(errno);
    }

    // sz talks ZMODEM on its standard input and output, and shows its progress on stderr.
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_adddup2(&io, fd, 0);
    posix_spawn_file_actions_adddup2(&io, fd, 1);
    std::string arg0 = "sz", binary = "-b", end = "--", file = name;
    char* argv[] = {arg0.data(), binary.data(), end.data(), file.data(), nullptr};
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, "sz", &io, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&io);
    close(fd);
    if (err != 0) return "cannot run sz (install lrzsz): " + std::string(std::strerror(err));

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(s.timeout_s);
    int status = 0;
    for (;;) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (r < 0 && errno != EINTR) return "lost track of sz";
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGTERM);
            waitpid(pid, &status, 0);
            return "no answer from the receiver on " + device + " within " +
                   std::to_string(s.timeout_s) + " s";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
    if (WIFEXITED(status))
        return "sz failed with exit status " + std::to_string(WEXITSTATUS(status));
    return "sz was stopped by signal " + std::to_string(WTERMSIG(status));
}

} // namespace sender
