// The serial device while a file goes over it: set to 8N1 raw at the chosen speed, and left
// as it was found when the transfer ends, however it ends.
#pragma once

#include <string>
#include <sys/types.h>
#include <termios.h>

namespace sender {

// The termios speed constant for a baud rate, or 0 when the rate is not one.
speed_t speed_constant(int baud);
// The rates speed_constant knows, as "1200, 2400, ..., 230400".
std::string serial_speeds();

// Whether the character device `device` belongs to a terminal driver, as /proc/tty/drivers
// lists them (serial ports, USB adapters, pseudo-terminals), told without opening it, which
// can raise a line's modem lines; true where that list cannot be read.
bool is_terminal_device(dev_t device);
// The refusal of a `device` that is no serial line.
std::string not_a_serial_line(const std::string& device);

class SerialLine {
  public:
    SerialLine() = default;
    ~SerialLine();
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    // Opens `device` without waiting for carrier and sets it up; an error line, or empty.
    std::string open(const std::string& device, int baud, bool hardware_flow);
    int fd() const { return fd_; }

  private:
    int fd_ = -1;
    termios found_{};
};

} // namespace sender
