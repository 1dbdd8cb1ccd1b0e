// The warning after a batch in which files were not sent, each named with why.
#pragma once

#include "catalogue/dos_names.hpp"
#include "platform/platform.hpp"
#include "screen/console.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace skein {

struct Failure {
    NamedFile file;
    RunResult result;
    std::string reason; // as the sender gave it on its channel; empty when it gave none
};

// What is said when send.exe was not found: the folders it was looked for in, a few named, the
// home folder as ~, and the folder it was installed in when PATH lacks that.
std::string not_found_text(const SearchPath& searched);

// Why the file was not sent: the sender's own reason, else what its run came to, `searched`
// being where the platform looked for it.
std::string failure_reason(const Failure& f, const SearchPath& searched);

// A sender's reason without a leading "NAME: " in which it repeats one of the file's
// `names`: the name shows beside it already.
std::string reason_alone(std::string_view reason, std::initializer_list<std::string_view> names);

// Drawn in the list area in the style of the "WHOOPS!" screen, files that failed alike
// named under their one reason; stays until a RETURN pressed once it shows, a RETURN for each
// page when they take more than one.
void warn_failures(Console& con, Platform& os, const std::vector<Failure>& failed, int total);

} // namespace skein
