// The whole program on the fake platform: scripted keys in, screen and records out.
#pragma once

#include "app/program.hpp"
#include "fake_platform.hpp"

#include <algorithm>
#include <memory>
#include <optional>

namespace skein::test {

struct Session {
    Console con;
    FakePlatform os{con};
    std::unique_ptr<Program> program = std::make_unique<Program>(os, con);
    std::optional<int> exit_status;

    // Runs until the script has no key left (or the program exits).
    void run() {
        try {
            run_program(*program);
        } catch (const OutOfKeys&) {
        } catch (const ExitCalled& e) {
            exit_status = e.status;
        }
    }
    // Queues the keys that mark every listed file, page by page from the first cell.
    void mark_all() {
        const int n = std::min(static_cast<int>(os.names.size()), capacity);
        for (int i = 0; i < n; ++i) {
            os.press({keys::space, keys::right});
            if (i % grid_cols == grid_cols - 1) os.press({keys::down});
            if (i % names_per_page == names_per_page - 1) os.press({keys::pgdn});
        }
    }
    // Names F001.TXT, F002.TXT, ... in a scrambled order, as a directory would give them.
    void numbered_files(int n) {
        for (int i = n; i >= 1; --i) {
            char name[32];
            std::snprintf(name, sizeof name, "F%03d.TXT", (i * 7919) % n + 1);
            os.names.push_back(name);
        }
    }
};

} // namespace skein::test
