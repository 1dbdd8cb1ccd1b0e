// The lock senders take on a disk while they change it, and the bounded wait for another
// sender to let go of it.
#pragma once

#include <chrono>
#include <string>

namespace sender {

// How long a sender waits for another one to finish with a disk.
constexpr auto sender_lock_wait = std::chrono::seconds(10);

// Takes the senders' lock on the open disk `fd`, shown as `shown`, waiting for another sender
// until `deadline`; an error line when it is not had (still held at the deadline, a stop
// signal, or a failure), else empty.
std::string take_sender_lock(int fd, const std::string& shown,
                             std::chrono::steady_clock::time_point deadline);

} // namespace sender
