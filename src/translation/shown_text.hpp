// Text from outside (a sender's names and reasons) made fit and safe for the code page 437 screen.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace skein {

// `text`, taken as UTF-8, as code page 437 bytes the console shows as they are: a character
// the code page has is that byte; one it lacks is '?'; a control byte is an octal escape
// ("\033"), a byte that is no UTF-8 a hex one ("\xff"), a backslash doubled. Cut to at most
// `width` cells, ending in "..." when cut; an escape is never cut in two.
std::string shown_text(std::string_view text, std::size_t width);

} // namespace skein
