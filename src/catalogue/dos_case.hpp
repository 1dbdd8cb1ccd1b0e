// Letter case as DOS folds it: only the letters a to z and A to Z, every other byte as it is.
#pragma once

namespace skein {

constexpr char dos_upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char dos_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace skein
