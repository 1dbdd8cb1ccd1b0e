// Waiting for the senders' lock on a disk: flock tried again every 20 ms until the deadline,
// a stop signal ending the wait.
#include "disk/sender_lock.hpp"

#include "common/stop_signals.hpp"

#include <cerrno>
#include <cstring>
#include <sys/file.h>
#include <time.h>

namespace sender {

std::string take_sender_lock(int fd, const std::string& shown,
                             std::chrono::steady_clock::time_point deadline) {
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) return "cannot lock " + shown + ": " + std::strerror(errno);
        if (std::chrono::steady_clock::now() >= deadline)
            return shown + " is still in use by another sender after " +
                   std::to_string(sender_lock_wait.count()) + " s; try again";
        if (stop_signal()) return "interrupted; " + shown + " was not changed";
        const timespec pause{0, 20000000};
        nanosleep(&pause, nullptr);
    }
    return "";
}

} // namespace sender
