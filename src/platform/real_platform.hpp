// The platform of a real Linux terminal: ncurses, the directory, send.exe, the bell.
#pragma once

#include "platform/platform.hpp"
#include "platform/speaker.hpp"
#include "platform/terminal.hpp"

namespace skein {

class RealPlatform final : public Platform {
  public:
    explicit RealPlatform(Console& screen);

    int getch() override { return terminal_.read_key(); }
    void for_each_plain_file(const std::function<void(std::string_view)>& visit) override;
    bool same_file(const std::string& a, const std::string& b) override;
    RunResult spawnlp(const std::string& program, const std::string& argument) override;
    void sound(int hz) override { speaker_.sound(hz); }
    void nosound() override { speaker_.nosound(); }
    void delay(int ms) override;
    [[noreturn]] void exit(int status) override;

  private:
    Terminal terminal_;
    Speaker speaker_;
};

} // namespace skein
