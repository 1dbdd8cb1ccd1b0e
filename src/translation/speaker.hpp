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
    // Milliseconds on any steady scale: all the time that passes, the delays' and the time
    // spent waiting for keys and for the sender alike.
    using Clock = std::function<long long()>;

    // The sink is opened at the first tone, so a run that never sounds never touches the
    // sound system; without one, the bell rings instead.
    Speaker(SinkFactory open_sink, std::function<void()> ring, Clock now_ms)
        : open_sink_(std::move(open_sink)), ring_(std::move(ring)), now_ms_(std::move(now_ms)) {}

    void sound(int hz);
    void nosound();
    // A delay of `ms`, which a sound device must be fed with as it passes.
    void elapse(int ms);
    // Whether tones go to a sound device, which must be fed as the time passes.
    bool plays_tones() const { return sink_ != nullptr; }

  private:
    static constexpr int pause_ms = 50; // longer than any gap inside a tune
    SinkFactory open_sink_;
    bool opened_ = false;
    std::unique_ptr<ToneSink> sink_;
    std::function<void()> ring_;
    Clock now_ms_;
    int hz_ = 0;
    bool sounded_ = false;              // whether any tone came yet
    long long silent_since_ = 0;        // when the last tone stopped
    bool delayed_since_silence_ = true; // a delay came after the last nosound()
};

} // namespace skein
