// The two tunes of the program, as notes for the speaker services.
#pragma once

#include "platform/platform.hpp"

#include <functional>
#include <span>

namespace skein {

// A tone of `hz`, or the speaker off when 0, for `ms` milliseconds.
struct Note {
    int hz;
    int ms;
};
using Tune = std::span<const Note>;

// The end of a batch: 3075 ms.
Tune chime();
// The exit box's three beeps: 600 ms.
Tune three_beeps();

// Each note in turn, then the speaker off; nothing for an empty tune.
void play(Platform& os, Tune tune);
// The same, each note's time passed by `wait`, which ends the tune early by returning false.
void play(Platform& os, Tune tune, const std::function<bool(int ms)>& wait);

} // namespace skein
