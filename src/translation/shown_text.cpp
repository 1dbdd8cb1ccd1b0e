// Escaping outside text and mapping each character back to code page 437.
#include "translation/shown_text.hpp"

#include "translation/escaped_text.hpp"
#include "translation/glyphs.hpp"

#include <cstdint>

namespace skein {

namespace {

// The code page 437 byte that shows `cp`, '?' when the code page lacks it; from 0x20 up: below
// that the console reads some bytes as moves (line feed, backspace), and a zero would end the text.
std::optional<std::string> in_cp437(char32_t cp, std::string_view) {
    const std::optional<std::uint8_t> byte = unicode_to_cp437(cp);
    if (byte && *byte >= 0x20) return std::string(1, static_cast<char>(*byte));
    return "?";
}

} // namespace

std::string shown_text(std::string_view text, std::size_t width) {
    static constexpr std::string_view ellipsis = "...";
    std::string out;
    std::size_t fits_with_ellipsis = 0; // how much of `out` stays when it has to be cut
    while (!text.empty()) {
        const EscapedCharacter c = escaped_character(text, in_cp437);
        const std::string& cells = c.shown;
        if (out.size() + cells.size() > width) {
            if (width < ellipsis.size()) return out;
            out.resize(fits_with_ellipsis);
            return out.append(ellipsis);
        }
        out += cells;
        if (out.size() + ellipsis.size() <= width) fits_with_ellipsis = out.size();
        text.remove_prefix(c.length);
    }
    return out;
}

} // namespace skein
