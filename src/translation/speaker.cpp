// The speaker's state, and when a tone counts as a new beep for the bell.
#include "translation/speaker.hpp"

namespace skein {

void Speaker::sound(int hz) {
    if (hz <= 18) return; // the PC's timer cannot make it
    if (!opened_) {
        sink_ = open_sink_();
        opened_ = true;
    }
    // A tone after a pause is a new beep; a tone replacing a tone, or after a short gap
    // inside a tune, is not.
    if (!sink_ && hz_ == 0 && silent_ms_ >= pause_ms) ring_();
    hz_ = hz;
    silent_ms_ = 0;
}

void Speaker::elapse(int ms) {
    if (sink_) sink_->play(hz_, ms);
    if (hz_ == 0) silent_ms_ += ms;
}

} // namespace skein
