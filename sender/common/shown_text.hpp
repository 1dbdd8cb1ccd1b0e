// Text from outside (file names, sz's output) made safe to print on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace sender {

// `text` with every control byte as an octal escape (\033), every C1 control (U+0080 to
// U+009F) and every byte that is not part of valid UTF-8 as hex escapes (\xc2\x9b, \x9b), and
// the backslash doubled, so what is printed reads back unambiguously.
std::string shown(std::string_view text);

} // namespace sender
