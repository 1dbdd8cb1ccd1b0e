// Writing one status line within the reader's bound.
#include "channel/protocol.hpp"

#include <algorithm>

namespace skein::channel {

std::string line_of(std::string_view keyword, std::string_view text) {
    const std::size_t room = max_line - keyword.size() - 2; // the blank and the newline
    if (text.size() > room) text = text.substr(0, room);
    std::string line;
    line.reserve(keyword.size() + text.size() + 2);
    line.append(keyword).append(" ").append(text);
    std::replace_if(
        line.begin() + static_cast<std::ptrdiff_t>(keyword.size()), line.end(),
        [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return line.append("\n");
}

} // namespace skein::channel
