// Building the catalogue: scan, padding, sort and the page counts.
#include "catalogue/catalogue.hpp"

#include "catalogue/dos_names.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>

namespace skein {

namespace {

char* cell(Catalogue& cat, int flat) {
    return cat.files[flat / grid_cols][flat % grid_cols];
}
std::string& real(Catalogue& cat, int flat) {
    return cat.real_names[flat / grid_cols][flat % grid_cols];
}

void scan(Catalogue& cat, Platform& os) {
    NameSelector selector(capacity);
    os.for_each_plain_file([&](std::string_view name) { selector.add(name); });
    Listing listing = selector.finish();
    cat.left_out = listing.left_out;
    cat.k = 0;
    for (const NamedFile& f : listing.files) {
        std::strncpy(cell(cat, cat.k), f.dos.c_str(), cell_size - 1);
        real(cat, cat.k) = f.real;
        ++cat.k;
    }
}

// Every name padded with blanks to 12 characters, and the cell after the last name too.
void pad(Catalogue& cat) {
    const int cells = std::min(cat.k + 1, capacity);
    for (int flat = 0; flat < cells; ++flat) {
        char* c = cell(cat, flat);
        const std::size_t len = std::strlen(c);
        std::memset(c + len, ' ', cell_size - 1 - len);
        c[cell_size - 1] = '\0';
    }
}

// Ascending by the padded names, bytes compared as unsigned values.
void sort(Catalogue& cat) {
    std::array<int, capacity> order{};
    std::iota(order.begin(), order.begin() + cat.k, 0);
    std::sort(order.begin(), order.begin() + cat.k,
              [&](int a, int b) { return std::strcmp(cell(cat, a), cell(cat, b)) < 0; });
    Catalogue sorted_names;
    for (int flat = 0; flat < cat.k; ++flat) {
        std::memcpy(cell(sorted_names, flat), cell(cat, order[flat]), cell_size);
        real(sorted_names, flat) = std::move(real(cat, order[flat]));
    }
    for (int flat = 0; flat < cat.k; ++flat) {
        std::memcpy(cell(cat, flat), cell(sorted_names, flat), cell_size);
        real(cat, flat) = std::move(real(sorted_names, flat));
    }
}

void count(Catalogue& cat, int& page) {
    cat.pages = cat.k / names_per_page + (cat.k % names_per_page > 0 ? 1 : 0);
    page = 1;
    const int diff = cat.k % grid_cols;
    cat.last_y = cat.k / grid_cols + (diff > 0 ? 1 : 0);
    cat.last_x = diff == 0 ? column_position(3) : column_position(diff - 1);
}

} // namespace

void dir_routine(Catalogue& cat, int& page, Platform& os) {
    scan(cat, os);
    pad(cat);
    sort(cat);
    count(cat, page);
}

} // namespace skein
