// The catalogue: the grid of name cells read from the directory, its marks and page geometry.
#pragma once

#include "platform/platform.hpp"

#include <cstddef>
#include <string>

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

struct Catalogue {
    char files[grid_rows][grid_cols][cell_size]{};
    int active[grid_rows][grid_cols]{};
    int k = 0;
    int pages = 0;
    int last_y = 0;
    int last_x = 0;
    // The directory's own name of the file in each cell; empty where the cell holds no file.
    std::string real_names[grid_rows][grid_cols];
    std::size_t left_out = 0; // plain files the grid had no room for

    bool holds_file(int row, int col) const { return !real_names[row][col].empty(); }
};

// Reads the current directory once: names padded to 12, sorted, counted into pages.
void dir_routine(Catalogue& cat, int& page, Platform& os);

} // namespace skein
