// Opening the default PCM and queueing square-wave samples ahead of the delays.
#include "platform/alsa_sink.hpp"

#include "platform/square_wave.hpp"

#include <alsa/asoundlib.h>
#include <cstdlib>
#include <vector>

namespace skein {

namespace {

// Keeps ALSA's complaints about missing devices off the terminal.
void quiet(const char*, int, const char*, int, const char*, ...) {}

class AlsaSink final : public ToneSink {
  public:
    explicit AlsaSink(snd_pcm_t* pcm) : pcm_(pcm) {}
    ~AlsaSink() override {
        snd_pcm_drop(pcm_);
        snd_pcm_close(pcm_);
    }

    // The samples are queued at once and play while the delay waits by the clock, so the
    // delay keeps its exact length whatever the device's latency.
    void play(int hz, int ms) override {
        samples_.clear();
        wave_.render(hz, ms, samples_);
        const std::int16_t* data = samples_.data();
        snd_pcm_sframes_t left = static_cast<snd_pcm_sframes_t>(samples_.size());
        while (left > 0) {
            const snd_pcm_sframes_t n = snd_pcm_writei(pcm_, data, static_cast<snd_pcm_uframes_t>(left));
            if (n == -EAGAIN) return; // the queue is full: drop the rest rather than wait
            if (n < 0) {
                if (snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0) return;
                continue;
            }
            data += n;
            left -= n;
        }
    }

  private:
    snd_pcm_t* pcm_;
    SquareWave wave_;
    std::vector<std::int16_t> samples_;
};

bool remote_session() {
    return std::getenv("SSH_CONNECTION") || std::getenv("SSH_CLIENT") || std::getenv("SSH_TTY");
}

} // namespace

std::unique_ptr<ToneSink> open_sound_device() {
    if (remote_session()) return nullptr;
    snd_lib_error_set_handler(quiet);
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return nullptr;
    // A second of buffer holds the longest tone; 20 ms of latency keeps the start prompt.
    if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, SquareWave::rate,
                           1, 1000000) < 0) {
        snd_pcm_close(pcm);
        return nullptr;
    }
    return std::make_unique<AlsaSink>(pcm);
}

} // namespace skein
