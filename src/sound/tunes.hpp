// The two tunes of the program, played on the speaker services.
#pragma once

#include "platform/platform.hpp"

namespace skein {

// The end of a batch: 3075 ms.
void play_chime(Platform& os);
// The exit box's three beeps: 600 ms.
void play_three_beeps(Platform& os);

} // namespace skein
