// The permission bits a new file is given: the process's umask, read without changing it.
#pragma once

#include <sys/stat.h>

namespace sender {

// umask has no call that only reads it: set and set back at once, before any thread starts.
inline mode_t current_umask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

} // namespace sender
