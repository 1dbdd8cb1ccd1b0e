// The current directory's plain files.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace skein::directory {

// Regular files and links to them; hidden names (a leading dot) and every other kind of
// entry are left out. A directory that cannot be read lists nothing.
void for_each_plain_file(const std::function<void(std::string_view)>& visit);

bool same_file(const std::string& a, const std::string& b);

} // namespace skein::directory
