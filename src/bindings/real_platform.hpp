// The platform of a real Linux terminal: ncurses, the directory, send.exe, the bell.
#pragma once

#include "bindings/process.hpp"
#include "bindings/terminal.hpp"
#include "platform/platform.hpp"
#include "translation/speaker.hpp"

namespace skein {

class RealPlatform final : public Platform {
  public:
    explicit RealPlatform(Console& screen);

    int getch() override {
        settle();
        return terminal_.read_key();
    }
    void flush_keys() override {
        settle();
        terminal_.drop_typed_keys();
    }
    void for_each_plain_file(const std::function<void(std::string_view)>& visit) override;
    bool same_file(const std::string& a, const std::string& b) override;
    RunResult spawnlp(const std::string& program, const std::string& argument,
                      SenderListener& listener) override;
    SearchPath search_path() override;
    void sound(int hz) override { speaker_.sound(hz); }
    void nosound() override { speaker_.nosound(); }
    void delay(int ms) override;
    void delay_reading_keys(int ms, const std::function<bool(int)>& typed) override;
    std::int64_t monotonic_ms() override;
    [[noreturn]] void exit(int status) override;

  private:
    // Without a sound device nothing happens during a delay but the wait itself, so the
    // delays of a tune are added up and waited out at once, before the next thing the user
    // can see, hear or type to: the same timing, one wake-up instead of twenty.
    void settle();

    Console& screen_;
    Terminal terminal_;
    Speaker speaker_;
    process::SenderEnvironment sender_env_;
    int owed_ms_ = 0;
};

} // namespace skein
