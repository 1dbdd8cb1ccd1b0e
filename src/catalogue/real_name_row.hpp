// The free row of the main screen under the F1 hint, which names the highlighted file by its
// real name when its DOS name is an alias.
#pragma once

#include "catalogue/dos_names.hpp"
#include "screen/console.hpp"

namespace skein {

// Shows `file`'s real name, made safe and cut to the row, when its DOS name is an alias, and
// leaves the row blank otherwise; window, cursor and colours stay as they were.
void show_real_name(Console& con, const NamedFile& file);

} // namespace skein
