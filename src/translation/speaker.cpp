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
    // inside a tune, is not. Inside a tune every silence is a delay, so a silence ended by no
    // delay closed a tune: the next tone starts another, even on a key typed ahead.
    const bool after_pause =
        !sounded_ || !delayed_since_silence_ || now_ms_() - silent_since_ >= pause_ms;
    if (!sink_ && hz_ == 0 && after_pause) ring_();
    hz_ = hz;
    sounded_ = true;
}

void Speaker::nosound() {
    if (hz_ != 0) silent_since_ = now_ms_();
    hz_ = 0;
    delayed_since_silence_ = false;
}

void Speaker::elapse(int ms) {
    if (sink_) sink_->play(hz_, ms);
    delayed_since_silence_ = true;
}

} // namespace skein
