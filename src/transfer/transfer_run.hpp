// The transfer run: each marked file handed in turn to send.exe, then the chime.
#pragma once

#include "catalogue/catalogue.hpp"
#include "platform/platform.hpp"
#include "screen/console.hpp"

#include <string>

namespace skein {

// The argument for the sender: the file's DOS name lower-cased when that opens the very file
// the user marked, otherwise the file's real name.
std::string sender_argument(const NamedFile& file, Platform& os);

// Sorts the send list and sends it, or shows the warning when it is empty.
void transfer_run(Console& con, Platform& os, Catalogue& cat);

} // namespace skein
