// The PC speaker where there is none: the terminal bell, once for each beep or tune.
#pragma once

#include <functional>

namespace skein {

class Speaker {
  public:
    explicit Speaker(std::function<void()> ring) : ring_(std::move(ring)) {}

    // A tone that starts after a pause rings once; a tone replacing a tone, or following
    // a short gap inside one tune, does not.
    void sound(int hz);
    void nosound() { on_ = false; }
    // Time passed, as the delays tell it.
    void elapse(int ms);

  private:
    static constexpr int pause_ms = 50; // longer than any gap inside a tune
    std::function<void()> ring_;
    bool on_ = false;
    int silent_ms_ = pause_ms;
};

} // namespace skein
