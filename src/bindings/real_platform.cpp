// Wiring the real services behind the platform interface.
#include "bindings/real_platform.hpp"

#include "bindings/alsa_sink.hpp"
#include "bindings/directory.hpp"
#include "bindings/process.hpp"
#include "bindings/signals.hpp"

#include <chrono>
#include <csignal>
#include <cstdlib>

namespace skein {

namespace {

long long steady_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

RealPlatform::RealPlatform(Console& screen)
    : terminal_(screen), speaker_(
                             open_sound_device,
                             [this] {
                                 settle();
                                 terminal_.ring_bell();
                             },
                             // The delays owed have passed as far as the speaker can tell.
                             [this] { return steady_ms() + owed_ms_; }) {}

void RealPlatform::settle() {
    if (owed_ms_ == 0) return;
    terminal_.wait(owed_ms_, false);
    owed_ms_ = 0;
}

void RealPlatform::for_each_plain_file(const std::function<void(std::string_view)>& visit) {
    directory::for_each_plain_file(visit);
}

bool RealPlatform::same_file(const std::string& a, const std::string& b) {
    return directory::same_file(a, b);
}

RunResult RealPlatform::spawnlp(const std::string& program, const std::string& argument) {
    settle();
    terminal_.lend();
    signals::ignore_keyboard_signals(true);
    int dying = 0;
    const RunResult result = process::run_and_wait(program, argument, [&](int child) {
        const signals::Pending p = signals::take();
        if (p.terminate && !dying) {
            dying = p.terminate;
            kill(child, p.terminate == SIGHUP ? SIGHUP : SIGTERM);
        }
    });
    signals::ignore_keyboard_signals(false);
    terminal_.take_back();
    if (dying) terminal_.die_of(dying);
    return result;
}

void RealPlatform::delay(int ms) {
    speaker_.elapse(ms);
    if (speaker_.plays_tones()) {
        terminal_.wait(ms);
        return;
    }
    terminal_.present();
    owed_ms_ += ms;
}

void RealPlatform::exit(int status) {
    settle();
    terminal_.leave_with_picture();
    std::exit(status);
}

} // namespace skein
