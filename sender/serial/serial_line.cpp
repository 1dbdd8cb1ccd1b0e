// Setting a serial line up for ZMODEM and putting its settings back afterwards.
#include "serial/serial_line.hpp"

#include "common/open_error.hpp"
#include "common/stop_signals.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/sysmacros.h>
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

namespace {

struct Speed {
    int baud;
    speed_t constant;
};

constexpr Speed speeds[] = {{1200, B1200},   {2400, B2400},     {4800, B4800},
                            {9600, B9600},   {19200, B19200},   {38400, B38400},
                            {57600, B57600}, {115200, B115200}, {230400, B230400}};

} // namespace

speed_t speed_constant(int baud) {
    for (const Speed& s : speeds)
        if (s.baud == baud) return s.constant;
    return 0;
}

std::string serial_speeds() {
    std::string text;
    for (const Speed& s : speeds) {
        if (!text.empty()) text += ", ";
        text += std::to_string(s.baud);
    }
    return text;
}

bool is_terminal_device(dev_t device) {
    std::ifstream drivers("/proc/tty/drivers");
    if (!drivers) return true; // nothing to tell by: opening the line will
    std::string line;
    while (std::getline(drivers, line)) {
        // "usbserial  /dev/ttyUSB  188 0-511 serial": driver, node, major, minors, kind.
        std::istringstream fields(line);
        std::string driver, node, minors;
        unsigned number = 0;
        if (!(fields >> driver >> node >> number >> minors) || number != major(device)) continue;
        unsigned low = 0, high = 0;
        const int read = std::sscanf(minors.c_str(), "%u-%u", &low, &high);
        if (read == 1) high = low;
        if (read >= 1 && minor(device) >= low && minor(device) <= high) return true;
    }
    return false;
}

std::string not_a_serial_line(const std::string& device) {
    return device + " is not a serial line";
}

std::string SerialLine::open(const std::string& device, int baud, bool hardware_flow) {
    // O_NONBLOCK: a line without carrier would otherwise hold the open forever.
    fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return open_error(device, device, errno);
    if (tcgetattr(fd_, &found_) != 0) {
        ::close(fd_);
        fd_ = -1;
        return not_a_serial_line(device);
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
    if (set_attributes(fd_, t) != 0) return "cannot set up " + device + ": " + std::strerror(errno);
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
