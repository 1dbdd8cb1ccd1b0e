// What a send over the serial line would use, found without opening the line: opening it can
// raise its modem lines, which some devices take for a reset.
#include "serial/serial_preview.hpp"

#include "common/open_error.hpp"
#include "serial/serial_line.hpp"
#include "serial/sz_child.hpp"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace sender {

std::string preview(const SerialSettings& settings, std::string& said) {
    if (access(settings.device.c_str(), R_OK | W_OK) != 0)
        return open_error(settings.device, settings.device, errno);
    // The refusal the send meets once it opens the device and finds no terminal there.
    struct stat st {};
    if (stat(settings.device.c_str(), &st) == 0 && !is_terminal_device(st.st_rdev))
        return not_a_serial_line(settings.device);
    std::string missing;
    const std::string sz = sz_program(missing);
    if (sz.empty()) return missing;
    said = "serial line " + settings.device + " at " + std::to_string(settings.baud) + " baud" +
           (settings.hardware_flow ? " with RTS/CTS flow control" : "") + ", sz found at " + sz;
    return "";
}

} // namespace sender
