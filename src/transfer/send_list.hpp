// The send list: one entry for each marked cell, and the space bar that keeps it so.
#pragma once

#include "catalogue/catalogue.hpp"
#include "catalogue/navigation.hpp"
#include "screen/console.hpp"

#include <array>

namespace skein {

using NameCell = std::array<char, cell_size>;

// A marked file: its padded name, and the catalogue cell it came from, which leads to the
// file's real name.
struct SendEntry {
    NameCell name{};
    int row = 0;
    int col = 0;
};

struct SendList {
    SendEntry send_files[capacity]{};
    int total_send = 0;
};

// Appends cell (a, b) as entry c - 1 and marks it.
int add_file(SendList& list, Catalogue& cat, int a, int b, int c);
// Takes cell (a, b) out of the first c entries, the rest left in ascending order; unmarks it.
int remove_file(SendList& list, Catalogue& cat, int a, int b, int c);
// No marks and an empty list.
void clear_marks(SendList& list, Catalogue& cat);
// Entries [first, last) in ascending byte order of their padded names.
void sort_by_name(SendEntry* first, SendEntry* last);

// The space bar: toggles the mark of the cursor cell and shows it. A cell that holds no
// file cannot be marked, so no empty name is ever sent.
void toggle_mark(Console& con, Catalogue& cat, SendList& list, const CursorState& cur);

} // namespace skein
