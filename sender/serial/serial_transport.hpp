// Sending a file over a serial line by ZMODEM, with sz from lrzsz.
#pragma once

#include "common/report.hpp"
#include "serial/serial_line.hpp" // speed_constant, for checking the settings up front

#include <string>

namespace sender {

struct SerialSettings {
    std::string device;
    int baud = 19200;
    bool hardware_flow = false;
    // How long the transfer may go without progress; a transfer that moves takes what it needs.
    int silence_limit_s = 60;
};

// Returns an error line, or an empty string when sz reported the whole file received and every
// byte sz read was the file's as it was opened. Shows its progress through `report`, and the
// name the file went under when it is not its own. After a stop signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) it returns with sz ended and the line
// as it was found.
std::string send(const std::string& name, const SerialSettings& s, Report& report);

} // namespace sender
