// Letter case as DOS folds it, and as names and settings are compared: only the letters a to z
// and A to Z, every other byte as it is, whatever the locale.
#pragma once

#include <string>
#include <string_view>

namespace skein {

constexpr char ascii_upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string ascii_lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = ascii_lower(c);
    return out;
}

} // namespace skein
