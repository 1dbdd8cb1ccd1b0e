// Code page 437 as the terminal shows it: Unicode in a UTF-8 locale, ASCII otherwise.
#pragma once

#include <cstdint>
#include <optional>

namespace skein {

// The Unicode character of each code page 437 byte.
char32_t cp437_to_unicode(std::uint8_t c);
// The byte that shows `cp`, ASCII as itself; none when the code page lacks it. Never 0x00,
// which shows the blank that 0x20 is.
std::optional<std::uint8_t> unicode_to_cp437(char32_t cp);

// What stands for the byte where the terminal has no Unicode: ASCII itself; box drawing as
// the letter of its shape ('l','k','m','j' corners, 'q' horizontal, 'x' vertical, 't','u' tees
// in the VT100 line-drawing set, marked by the return value's `line_drawing`); the full block
// as a blank in `reverse` video, the one solid cell every terminal has; '?' otherwise.
struct AsciiGlyph {
    char ch;
    bool line_drawing;
    bool reverse = false;
};
AsciiGlyph cp437_to_ascii(std::uint8_t c);

} // namespace skein
