// The catalogue: the grid of name cells read from the directory, its marks and page geometry.
#pragma once

#include "catalogue/dos_names.hpp"
#include "platform/platform.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace skein {

constexpr int grid_rows = 100;
constexpr int grid_cols = 4;
constexpr int cell_size = 13; // 12 characters and the terminating zero
constexpr int capacity = grid_rows * grid_cols;
constexpr int rows_per_page = 14;
constexpr int names_per_page = rows_per_page * grid_cols;

// Column index 0..3 to its position in the list window, and back.
constexpr int column_width = 15;
constexpr int column_position(int index) {
    return 2 + column_width * index;
}
constexpr int column_index(int x) {
    return x / column_width;
}

// A marked cell of the grid; an entry out of use names none.
struct SendEntry {
    int row = -1;
    int col = -1;
    bool operator==(const SendEntry&) const = default;
};

// The marks, and the one record of them: the marked cells in the order the send list keeps
// (each appended, the rest in name order after a removal), the first `total_send` in use.
struct SendList {
    SendEntry send_files[capacity]{};
    int total_send = 0;
};

struct Catalogue {
    char files[grid_rows][grid_cols][cell_size]{};
    int k = 0;
    int pages = 0;
    int last_y = 0;
    int last_x = 0;
    // The file in each cell, by its DOS name and its own; both empty where the cell holds none.
    NamedFile named[grid_rows][grid_cols];
    // Set before the scan: only the files whose names match one are listed; all when empty.
    std::vector<std::string> patterns;
    std::size_t left_out = 0; // plain files the grid had no room for
    SendList marks;

    bool holds_file(int row, int col) const { return !named[row][col].real.empty(); }
};

// Reads the current directory once: names padded to 12, sorted, counted into pages.
void read_catalogue(Catalogue& cat, Platform& os);
// The same as the start-up calls it, which also turns to page 1.
void dir_routine(Catalogue& cat, int& page, Platform& os);

} // namespace skein
