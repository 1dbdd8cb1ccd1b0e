// Which names the catalogue lists: the shell-style patterns of the command line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace skein {

// Whether `name` matches one of `patterns` as the shell matches names ('*', '?', '[a-z]'),
// letters of either case alike; every name does when there are none.
bool matches_any(const std::vector<std::string>& patterns, std::string_view name);

} // namespace skein
