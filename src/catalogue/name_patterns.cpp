// Matching names against the patterns with fnmatch(3).
#include "catalogue/name_patterns.hpp"

#include <fnmatch.h>

namespace skein {

bool matches_any(const std::vector<std::string>& patterns, std::string_view name) {
    if (patterns.empty()) return true;
    const std::string text(name); // fnmatch takes a terminated string
    for (const std::string& pattern : patterns)
        if (fnmatch(pattern.c_str(), text.c_str(), FNM_CASEFOLD) == 0) return true;
    return false;
}

} // namespace skein
