// The temporary files a copy is written to before it is renamed into place: locked by their
// writer while it lives, so the next sender can tell an abandoned one from a live one.
#pragma once

#include <string>
#include <string_view>
#include <unistd.h>

namespace sender {

// Temporary names all have one length, short enough that any name the folder can hold
// can be written beside them.
bool is_temporary_name(std::string_view name);

// A new temporary file in the folder `dir`, open for writing and locked for as long as it
// stays open; its name in `name`. -1 with errno set when it cannot be made.
int create_temporary(int dir, std::string& name);

// Removes from `dir` the temporary files whose writers are gone (killed outright, so nothing
// cleaned up after them): those whose lock can be taken. A live writer's file is left alone.
void remove_abandoned_temporaries(int dir);

// A temporary file from create_temporary: removed, unless it was renamed into place, before
// its lock goes.
struct Temporary {
    int dir;
    std::string name;
    int fd;
    bool placed = false;
    ~Temporary() {
        if (!placed) unlinkat(dir, name.c_str(), 0);
        close(fd);
    }
};

} // namespace sender
