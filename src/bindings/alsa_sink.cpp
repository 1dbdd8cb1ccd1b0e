// Opening the default PCM and queueing square-wave samples ahead of the delays.
#include "bindings/alsa_sink.hpp"

#include "translation/square_wave.hpp"

#include <alsa/asoundlib.h>
#include <cstdlib>
#include <dlfcn.h>
#include <type_traits>
#include <vector>

namespace skein {

namespace {

// ALSA is loaded at the first tone, not at start: a run that never sounds, and a machine
// without it, never pay for the library.
struct Alsa {
    decltype(&snd_pcm_open) open = nullptr;
    decltype(&snd_pcm_set_params) set_params = nullptr;
    decltype(&snd_pcm_writei) writei = nullptr;
    decltype(&snd_pcm_recover) recover = nullptr;
    decltype(&snd_pcm_drop) drop = nullptr;
    decltype(&snd_pcm_close) close = nullptr;
    decltype(&snd_lib_error_set_handler) set_error_handler = nullptr;
};

const Alsa* load_alsa() {
    static const Alsa* loaded = []() -> const Alsa* {
        void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr) return nullptr;
        static Alsa a;
        auto find = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            return fn != nullptr;
        };
        if (!find(a.open, "snd_pcm_open") || !find(a.set_params, "snd_pcm_set_params") ||
            !find(a.writei, "snd_pcm_writei") || !find(a.recover, "snd_pcm_recover") ||
            !find(a.drop, "snd_pcm_drop") || !find(a.close, "snd_pcm_close") ||
            !find(a.set_error_handler, "snd_lib_error_set_handler"))
            return nullptr;
        return &a;
    }();
    return loaded;
}

// Keeps ALSA's complaints about missing devices off the terminal.
void quiet(const char*, int, const char*, int, const char*, ...) {}

class AlsaSink final : public ToneSink {
  public:
    AlsaSink(const Alsa& alsa, snd_pcm_t* pcm) : alsa_(alsa), pcm_(pcm) {}
    ~AlsaSink() override {
        alsa_.drop(pcm_);
        alsa_.close(pcm_);
    }

    // The samples are queued at once and play while the delay waits by the clock, so the
    // delay keeps its exact length whatever the device's latency.
    void play(int hz, int ms) override {
        samples_.clear();
        wave_.render(hz, ms, samples_);
        const std::int16_t* data = samples_.data();
        snd_pcm_sframes_t left = static_cast<snd_pcm_sframes_t>(samples_.size());
        while (left > 0) {
            const snd_pcm_sframes_t n =
                alsa_.writei(pcm_, data, static_cast<snd_pcm_uframes_t>(left));
            if (n == -EAGAIN) return; // the queue is full: drop the rest rather than wait
            if (n < 0) {
                if (alsa_.recover(pcm_, static_cast<int>(n), 1) < 0) return;
                continue;
            }
            data += n;
            left -= n;
        }
    }

  private:
    const Alsa& alsa_;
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
    const Alsa* alsa = load_alsa();
    if (alsa == nullptr) return nullptr;
    alsa->set_error_handler(quiet);
    snd_pcm_t* pcm = nullptr;
    if (alsa->open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return nullptr;
    // A second of buffer holds the longest tone.
    if (alsa->set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                         SquareWave::rate, 1, 1000000) < 0) {
        alsa->close(pcm);
        return nullptr;
    }
    return std::make_unique<AlsaSink>(*alsa, pcm);
}

} // namespace skein
