// What a send over the serial line would use, found without opening the line: opening it can
// raise its modem lines, which some devices take for a reset.
#include "serial/serial_preview.hpp"

#include "common/open_error.hpp"
#include "serial/sz_child.hpp"

#include <cerrno>
#include <unistd.h>

namespace sender {

std::string preview(const SerialSettings& settings, std::string& said) {
    if (access(settings.device.c_str(), R_OK | W_OK) != 0)
        return open_error(settings.device, settings.device, errno);
    std::string missing;
    const std::string sz = sz_program(missing);
    if (sz.empty()) return missing;
    said = "serial line " + settings.device + " at " + std::to_string(settings.baud) + " baud" +
           (settings.hardware_flow ? " with RTS/CTS flow control" : "") + ", sz found at " + sz;
    return "";
}

} // namespace sender
