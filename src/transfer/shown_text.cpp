// Decoding UTF-8 strictly and mapping each character back to code page 437.
#include "transfer/shown_text.hpp"

#include "translation/glyphs.hpp"
#include "translation/utf8.hpp"

#include <cstdint>
#include <cstdio>

namespace skein {

namespace {

// The byte that shows `cp`, from 0x20 up: below that the console reads some bytes as
// moves (line feed, backspace), and a zero would end the text.
char to_cp437(char32_t cp) {
    if (cp >= 0x20 && cp < 0x7f) return static_cast<char>(cp);
    for (int byte = 0x7f; byte <= 0xff; ++byte)
        if (cp437_to_unicode(static_cast<std::uint8_t>(byte)) == cp) return static_cast<char>(byte);
    return '?';
}

// The cells that show the character at the start of `s`; `used` is set to its bytes.
std::string unit(std::string_view s, std::size_t& used) {
    const auto c = static_cast<unsigned char>(s[0]);
    char buf[8];
    used = 1;
    if (c < 0x20 || c == 0x7f) {
        std::snprintf(buf, sizeof buf, "\\%03o", c);
        return buf;
    }
    if (c == '\\') return "\\\\";
    const Utf8Char d = utf8_char(s);
    if (d.length == 0) {
        std::snprintf(buf, sizeof buf, "\\x%02x", c);
        return buf;
    }
    used = d.length;
    return std::string(1, to_cp437(d.code_point));
}

} // namespace

std::string shown_text(std::string_view text, std::size_t width) {
    static constexpr std::string_view ellipsis = "...";
    std::string out;
    std::size_t fits_with_ellipsis = 0; // how much of `out` stays when it has to be cut
    while (!text.empty()) {
        std::size_t used = 0;
        const std::string cells = unit(text, used);
        if (out.size() + cells.size() > width) {
            if (width < ellipsis.size()) return out;
            out.resize(fits_with_ellipsis);
            return out.append(ellipsis);
        }
        out += cells;
        if (out.size() + ellipsis.size() <= width) fits_with_ellipsis = out.size();
        text.remove_prefix(used);
    }
    return out;
}

} // namespace skein
