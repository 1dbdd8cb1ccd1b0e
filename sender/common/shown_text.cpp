// Escaping for the terminal: nothing printed can move the cursor, recolour or write a clipboard.
#include "common/shown_text.hpp"

#include "translation/escaped_text.hpp"

namespace sender {

namespace {

// A valid character as it is, except a C1 control (U+0080 to U+009F), which many terminals
// obey as a control.
std::optional<std::string> on_a_terminal(char32_t code_point, std::string_view bytes) {
    if (code_point >= 0x80 && code_point <= 0x9f) return std::nullopt;
    return std::string(bytes);
}

} // namespace

std::string shown(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const skein::EscapedCharacter c = skein::escaped_character(text, on_a_terminal);
        out += c.shown;
        text.remove_prefix(c.length);
    }
    return out;
}

} // namespace sender
