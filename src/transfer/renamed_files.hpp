// The notice after a batch in which files went to the Amiga under other names.
#pragma once

#include "catalogue/dos_names.hpp"
#include "platform/platform.hpp"
#include "screen/console.hpp"

#include <string>
#include <vector>

namespace skein {

struct Renamed {
    NamedFile file;
    std::string amiga_name; // as the sender gave it on its channel: not yet safe to show;
                            // empty when the file went under its own name
    std::string note = {};  // the sender's note on the file, as it gave it; may be empty
};

// Each file with the name it went under, drawn in the list area like the failure warning;
// with the chime when `with_chime`, and then until a RETURN pressed once it shows, a RETURN for
// each page when they take more than one.
void list_renamed(Console& con, Platform& os, const std::vector<Renamed>& renamed, int total,
                  bool with_chime);

} // namespace skein
