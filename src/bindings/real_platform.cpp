// Wiring the real services behind the platform interface.
#include "bindings/real_platform.hpp"

#include "bindings/alsa_sink.hpp"
#include "bindings/directory.hpp"
#include "bindings/process.hpp"
#include "bindings/sender_terminal.hpp"
#include "bindings/signals.hpp"

#include <chrono>
#include <cstdlib>

namespace skein {

namespace {

std::int64_t steady_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

RealPlatform::RealPlatform(Console& screen)
    : screen_(screen), terminal_(screen),
      speaker_(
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

SearchPath RealPlatform::search_path() {
    const char* path = std::getenv("PATH");
    const char* home = std::getenv("HOME");
    // The folder install put send.exe in is named only where send.exe is there: a build run
    // from its own tree has installed nothing, and adding that folder to PATH would not help.
    return {path ? std::optional<std::string>(path) : std::nullopt, home ? home : "",
            process::find_on_path("send.exe", SKEINPORT_BINDIR) ? SKEINPORT_BINDIR : ""};
}

// The user's terminal stays ours: the sender's screen is drawn into its window like the rest,
// and only the keys of signals are the terminal's to make while it runs.
RunResult RealPlatform::spawnlp(const std::string& program, const std::string& argument,
                                SenderListener& listener) {
    settle();
    terminal_.present();
    RunResult result;
    {
        SenderTerminal sender(screen_, sender_window, terminal_.found_modes());
        terminal_.keyboard_signals(true);
        const process::RunWatch watch{[&](std::string_view bytes) { listener.heard(bytes); },
                                      [&](bool present) {
                                          const int again_ms = listener.update();
                                          sender.draw();
                                          if (present) terminal_.present();
                                          return again_ms;
                                      },
                                      [&] {
                                          sender.draw();
                                          terminal_.present();
                                      },
                                      [&] {
                                          terminal_.size_changed();
                                          terminal_.present();
                                      }};
        result = process::run_and_wait(program, argument, sender_env_, sender, watch);
        terminal_.keyboard_signals(false);
    }
    if (const int sig = signals::ending()) terminal_.die_of(sig);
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

// Keys are read as the time passes, so none of it can be owed.
void RealPlatform::delay_reading_keys(int ms, const std::function<bool(int)>& typed) {
    speaker_.elapse(ms);
    settle();
    terminal_.wait_reading_keys(ms, typed);
}

std::int64_t RealPlatform::monotonic_ms() {
    return steady_ms();
}

void RealPlatform::exit(int status) {
    settle();
    terminal_.leave_with_picture();
    std::exit(status);
}

} // namespace skein
