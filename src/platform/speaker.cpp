// Deciding when a tone is a new beep.
#include "platform/speaker.hpp"

namespace skein {

void Speaker::sound(int hz) {
    if (hz <= 18) return; // the PC's timer cannot make it
    if (!on_ && silent_ms_ >= pause_ms) ring_();
    on_ = true;
    silent_ms_ = 0;
}

void Speaker::elapse(int ms) {
    if (!on_) silent_ms_ += ms;
}

} // namespace skein
