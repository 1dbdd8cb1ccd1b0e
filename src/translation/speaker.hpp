// The PC speaker where there is none: tones through a sound device, or else the terminal
// bell, once for each beep or tune.
#pragma once

#include <functional>
#include <memory>

namespace skein {

// Where the tones go: `play` gets each stretch of sound as the delays measure it out.
class ToneSink {
  public:
    virtual ~ToneSink() = default;
    virtual void play(int hz, int ms) = 0; // hz 0: silence
};

class Speaker {
  public:
    using SinkFactory = std::function<std::unique_ptr<ToneSink>()>;

    // The sink is opened at the first tone, so a run that never sounds never touches the
    // sound system; without one, the bell rings instead.
    Speaker(SinkFactory open_sink, std::function<void()> ring)
        : open_sink_(std::move(open_sink)), ring_(std::move(ring)) {}

    void sound(int hz);
    void nosound() { hz_ = 0; }
    // Time passed, as the delays tell it.
    void elapse(int ms);
    // Whether tones go to a sound device, which must be fed as the time passes.
    bool plays_tones() const { return sink_ != nullptr; }

  private:
    static constexpr int pause_ms = 50; // longer than any gap inside a tune
    SinkFactory open_sink_;
    bool opened_ = false;
    std::unique_ptr<ToneSink> sink_;
    std::function<void()> ring_;
    int hz_ = 0;
    int silent_ms_ = pause_ms;
};

} // namespace skein
