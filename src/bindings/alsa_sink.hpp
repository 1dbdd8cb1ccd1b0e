// Tones through the sound card with ALSA (which also reaches PulseAudio and PipeWire).
#pragma once

#include "translation/speaker.hpp"

#include <memory>

namespace skein {

// A sink on the default sound device, or none where no device opens or the program runs
// in a remote session, whose sound card is in another room.
std::unique_ptr<ToneSink> open_sound_device();

} // namespace skein
