// What a send over a serial line would use, without sending.
#pragma once

#include "serial/serial_transport.hpp"

#include <string>

namespace sender {

// Says in `said` the line, its speed and the sz that would carry the file; returns the
// refusal a send would meet (a line the user may not open, no sz), or an empty string.
std::string preview(const SerialSettings& settings, std::string& said);

} // namespace sender
