// Decoding UTF-8 strictly, for the escaping of printed text and the rules of Amiga names.
#pragma once

#include <cstddef>
#include <string_view>

namespace sender {

struct Utf8Char {
    char32_t code_point;
    std::size_t length; // bytes; 0 when `s` does not start with valid UTF-8
};

// The character at the start of non-empty `s`. Overlong forms, surrogates and code points
// past U+10FFFF are not valid.
Utf8Char utf8_char(std::string_view s);

} // namespace sender
