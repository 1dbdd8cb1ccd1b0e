// Terminal capabilities as bytes, for what is written past ncurses, and writing them whole.
#pragma once

#include <string>

namespace skein::terminfo {

// A capability of the current terminal, padding applied; empty when the terminal lacks it.
std::string capability(const char* name);
// A capability with its parameters filled in; empty when the terminal lacks it.
std::string with_param(const char* name, int a, int b = 0);
// Writes all of `bytes` to standard output, as far as it will take them.
void write_all(const std::string& bytes);

} // namespace skein::terminfo
