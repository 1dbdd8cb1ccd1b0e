// The escapes, in the one form both programs print.
#include "translation/escaped_text.hpp"

#include "translation/utf8.hpp"

#include <cstdio>

namespace skein {

namespace {

std::string hex_escaped(std::string_view bytes) {
    std::string out;
    for (const char b : bytes) {
        char buf[5];
        std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(b));
        out += buf;
    }
    return out;
}

} // namespace

EscapedCharacter escaped_character(std::string_view text, ShowCharacter show) {
    const auto c = static_cast<unsigned char>(text[0]);
    if (c < 0x20 || c == 0x7f) {
        char buf[5];
        std::snprintf(buf, sizeof buf, "\\%03o", c);
        return {buf, 1};
    }
    if (c == '\\') return {"\\\\", 1};
    const Utf8Char d = utf8_char(text);
    if (d.length == 0) return {hex_escaped(text.substr(0, 1)), 1};
    const std::string_view bytes = text.substr(0, d.length);
    std::optional<std::string> shown = show(d.code_point, bytes);
    return {shown ? std::move(*shown) : hex_escaped(bytes), d.length};
}

} // namespace skein
