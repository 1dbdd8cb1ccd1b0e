// Marking and unmarking, and keeping the send list in step with the marks.
#include "transfer/send_list.hpp"

#include "catalogue/page_display.hpp"

#include <algorithm>
#include <cstring>

namespace skein {

namespace {

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Equal but for the case of the letters a to z; every other byte as it is.
bool same_ignoring_case(const char* a, const char* b) {
    for (; *a && upper(*a) == upper(*b); ++a, ++b) {
    }
    return upper(*a) == upper(*b);
}

} // namespace

int add_file(SendList& list, Catalogue& cat, int a, int b, int c) {
    std::memcpy(list.send_files[c - 1].data(), cat.files[a][b], cell_size);
    cat.active[a][b] = 1;
    return 0;
}

int remove_file(SendList& list, Catalogue& cat, int a, int b, int c) {
    auto* entries = list.send_files;
    auto* end = entries + c;
    auto* match = std::find_if(entries, end, [&](const NameCell& e) {
        return same_ignoring_case(e.data(), cat.files[a][b]);
    });
    if (match != end) {
        // The matched entry moves to the end, where it is emptied; the rest in byte order.
        std::swap(*match, entries[c - 1]);
        std::sort(entries, entries + c - 1, [](const NameCell& x, const NameCell& y) {
            return std::strcmp(x.data(), y.data()) < 0;
        });
        entries[c - 1].fill('\0');
    }
    cat.active[a][b] = 0;
    return 0;
}

void toggle_mark(Console& con, Catalogue& cat, SendList& list, const CursorState& cur) {
    con.gotoxy(cur.x, cur.y);
    const int pass_y = find_a(cur.y - 1, cur.page);
    const int col = column_index(cur.x);
    if (!cat.holds_file(pass_y, col)) return;
    const int should_add = search(cat, pass_y, col);
    if (should_add < 1) {
        ++list.total_send;
        add_file(list, cat, pass_y, col, list.total_send);
    } else {
        remove_file(list, cat, pass_y, col, list.total_send);
        if (list.total_send > 0) --list.total_send;
    }
    draw_cell(con, cat, cur.x, cur.y, cur.page, true);
}

} // namespace skein
