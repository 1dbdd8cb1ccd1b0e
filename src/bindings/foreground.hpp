// The terminal's foreground during a child's run: ours, unless the child asks for the
// terminal, then the child's group's until it ends.
#pragma once

#include <csignal>
#include <sys/types.h>

namespace skein::process {

class Foreground {
  public:
    // SIGTTOU is ignored meanwhile: we draw, and take the foreground back, from the
    // background when it was lent.
    Foreground();
    ~Foreground();
    Foreground(const Foreground&) = delete;
    Foreground& operator=(const Foreground&) = delete;

    bool lent() const { return lent_; }
    // False when the foreground is not ours to lend.
    bool lend_to(pid_t group);

  private:
    pid_t ours_;
    bool lent_ = false;
    struct sigaction saved_ttou_ {};
};

} // namespace skein::process
