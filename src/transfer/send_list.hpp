// The send list: one entry for each marked cell, and the space bar that keeps it so.
#pragma once

#include "catalogue/catalogue.hpp"
#include "catalogue/navigation.hpp"
#include "screen/console.hpp"

#include <array>

namespace skein {

using NameCell = std::array<char, cell_size>;

struct SendList {
    NameCell send_files[capacity]{};
    int total_send = 0;
};

// Appends cell (a, b) as entry c - 1 and marks it.
int add_file(SendList& list, Catalogue& cat, int a, int b, int c);
// Takes cell (a, b) out of the first c entries, the rest left in ascending order; unmarks it.
int remove_file(SendList& list, Catalogue& cat, int a, int b, int c);

// The space bar: toggles the mark of the cursor cell and shows it. A cell that holds no
// file cannot be marked, so no empty name is ever sent.
void toggle_mark(Console& con, Catalogue& cat, SendList& list, const CursorState& cur);

} // namespace skein
