// The bulletin board's contact settings, shown on the title screen and the status line.
#pragma once

#include <string>

namespace skein::board {

// Fictional values: a 555 number and a node address of exactly ten characters.
inline constexpr const char* area_code = "555";
inline constexpr const char* exchange = "555";
inline constexpr const char* line = "0142";
inline constexpr const char* fido_node = "1:2320/105";

// "(555)555-0142", 13 characters, as the title screen shows it.
inline std::string phone_for_title() {
    return std::string("(") + area_code + ")" + exchange + "-" + line;
}
// "555-555-0142", 12 characters, as the status line shows it.
inline std::string phone_for_status() {
    return std::string(area_code) + "-" + exchange + "-" + line;
}

} // namespace skein::board
