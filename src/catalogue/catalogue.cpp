// Building the catalogue: scan in name order, padding and the page counts.
#include "catalogue/catalogue.hpp"

#include "catalogue/name_patterns.hpp"

#include <algorithm>
#include <cstring>

namespace skein {

namespace {

char* cell(Catalogue& cat, int flat) {
    return cat.files[flat / grid_cols][flat % grid_cols];
}
NamedFile& named(Catalogue& cat, int flat) {
    return cat.named[flat / grid_cols][flat % grid_cols];
}

void scan(Catalogue& cat, Platform& os) {
    NameSelector selector(capacity);
    os.for_each_plain_file([&](std::string_view name) {
        if (matches_any(cat.patterns, name)) selector.add(name);
    });
    Listing listing = selector.finish();
    cat.left_out = listing.left_out;
    cat.k = 0;
    for (const NamedFile& f : listing.files) {
        std::strncpy(cell(cat, cat.k), f.dos.c_str(), cell_size - 1);
        named(cat, cat.k) = f;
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

void count(Catalogue& cat) {
    cat.pages = cat.k / names_per_page + (cat.k % names_per_page > 0 ? 1 : 0);
    const int diff = cat.k % grid_cols;
    cat.last_y = cat.k / grid_cols + (diff > 0 ? 1 : 0);
    cat.last_x = diff == 0 ? column_position(3) : column_position(diff - 1);
}

} // namespace

void read_catalogue(Catalogue& cat, Platform& os) {
    scan(cat, os);
    pad(cat);
    // No sort of its own: the selector hands the names over ascending, and since every
    // character of a DOS name sorts above the blank, the padded cells keep that order.
    count(cat);
}

void dir_routine(Catalogue& cat, int& page, Platform& os) {
    read_catalogue(cat, os);
    page = 1;
}

} // namespace skein
