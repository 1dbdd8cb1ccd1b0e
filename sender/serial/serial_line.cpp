// Setting a serial line up for ZMODEM and putting its settings back afterwards.
#include "serial/serial_line.hpp"

#include "common/stop_signals.hpp"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace sender {

namespace {

// tcsetattr, again after a signal that only recorded itself; a stop signal ends it.
int set_attributes(int fd, const termios& t) {
    int r;
    while ((r = tcsetattr(fd, TCSANOW, &t)) != 0 && errno == EINTR && !stop_signal()) {
    }
    return r;
}

} // namespace

speed_t speed_constant(int baud) {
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

std::string SerialLine::open(const std::string& device, int baud, bool hardware_flow) {
    // O_NONBLOCK: a line without carrier would otherwise hold the open forever.
    fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return "cannot open " + device + ": " + std::strerror(errno);
    if (tcgetattr(fd_, &found_) != 0) {
        ::close(fd_);
        fd_ = -1;
        return device + " is not a serial line";
    }
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    termios t = found_;
    cfmakeraw(&t);
    // ZMODEM carries every byte value, so XON and XOFF must pass as data both ways.
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD | (hardware_flow ? CRTSCTS : 0);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, speed_constant(baud));
    cfsetospeed(&t, speed_constant(baud));
    if (set_attributes(fd_, t) != 0)
        return "cannot set up " + device + ": " + std::strerror(errno);
    return "";
}

SerialLine::~SerialLine() {
    if (fd_ < 0) return;
    // Let what is queued go out at the speed it was meant for, for a second at most; what a
    // receiver that stopped reading left behind is dropped.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    int queued = 0;
    while (ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0 &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    tcflush(fd_, queued > 0 ? TCIOFLUSH : TCIFLUSH);
    set_attributes(fd_, found_);
    ::close(fd_);
}

} // namespace sender
