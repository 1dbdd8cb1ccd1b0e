// Lending the terminal's foreground process group and taking it back.
#include "bindings/foreground.hpp"

#include <unistd.h>

namespace skein::process {

Foreground::Foreground() : ours_(tcgetpgrp(STDIN_FILENO)) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGTTOU, &ignore, &saved_ttou_);
}

Foreground::~Foreground() {
    if (lent_) tcsetpgrp(STDIN_FILENO, ours_);
    sigaction(SIGTTOU, &saved_ttou_, nullptr);
}

bool Foreground::lend_to(pid_t group) {
    if (!lent_ && ours_ == getpgrp() && tcsetpgrp(STDIN_FILENO, group) == 0) lent_ = true;
    return lent_;
}

} // namespace skein::process
