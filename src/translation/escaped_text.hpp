// Outside text (file names, a sender's reasons, sz's output) escaped for printing, one character
// at a time: nothing printed can move the cursor, recolour or write a clipboard, and what is
// printed reads back unambiguously. Skeinport and its sender differ only in how they show a
// character that needs no escape.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace skein {

// How a valid UTF-8 character that is neither a control byte nor the backslash is shown, given
// its code point and its bytes; nothing when its bytes are to be escaped like invalid ones.
using ShowCharacter = std::optional<std::string> (*)(char32_t code_point, std::string_view bytes);

struct EscapedCharacter {
    std::string shown;
    std::size_t length; // bytes of the text it stands for
};

// The first character of non-empty `text`: a control byte (below 0x20, and 0x7f) as an octal
// escape ("\033"), a byte that starts no valid UTF-8 as a hex one ("\xff"), the backslash
// doubled, and any other character as `show` has it.
EscapedCharacter escaped_character(std::string_view text, ShowCharacter show);

} // namespace skein
