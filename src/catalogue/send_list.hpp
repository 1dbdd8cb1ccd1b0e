// The send list: the marked cells, and the space bar that marks and unmarks them.
#pragma once

#include "catalogue/catalogue.hpp"
#include "catalogue/navigation.hpp"
#include "screen/console.hpp"

namespace skein {

// Appends cell (a, b) as entry c - 1 of the list, which marks it.
int add_file(Catalogue& cat, int a, int b, int c);
// Takes cell (a, b) out of the first c entries, the rest left in ascending name order, and
// empties entry c - 1; the count is the caller's to lower.
int remove_file(Catalogue& cat, int a, int b, int c);

// Whether cell (row, col) is in the list.
bool is_marked(const Catalogue& cat, int row, int col);
// No marks and an empty list.
void clear_marks(Catalogue& cat);
// The list's entries in ascending byte order of their padded names.
void sort_by_name(Catalogue& cat);

// The space bar: toggles the mark of the cursor cell and shows it. A cell that holds no
// file cannot be marked, so no empty name is ever sent.
void toggle_mark(Console& con, Catalogue& cat, const CursorState& cur);

} // namespace skein
