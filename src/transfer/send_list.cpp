// Marking and unmarking, and keeping the send list in step with the marks.
#include "transfer/send_list.hpp"

#include "catalogue/page_display.hpp"
#include "translation/ascii_case.hpp"

#include <algorithm>
#include <cstring>

namespace skein {

namespace {

// Equal but for the case of the letters a to z; every other byte as it is.
bool same_ignoring_case(const char* a, const char* b) {
    for (; *a && ascii_upper(*a) == ascii_upper(*b); ++a, ++b) {
    }
    return ascii_upper(*a) == ascii_upper(*b);
}

} // namespace

int add_file(SendList& list, Catalogue& cat, int a, int b, int c) {
    SendEntry& entry = list.send_files[c - 1];
    std::memcpy(entry.name.data(), cat.files[a][b], cell_size);
    entry.row = a;
    entry.col = b;
    cat.active[a][b] = 1;
    return 0;
}

int remove_file(SendList& list, Catalogue& cat, int a, int b, int c) {
    auto* entries = list.send_files;
    auto* end = entries + c;
    auto* match = std::find_if(entries, end, [&](const SendEntry& e) {
        return same_ignoring_case(e.name.data(), cat.files[a][b]);
    });
    if (match != end) {
        // The matched entry moves to the end, where it is emptied; the rest in byte order.
        std::swap(*match, entries[c - 1]);
        sort_by_name(entries, entries + c - 1);
        entries[c - 1] = SendEntry{};
    }
    cat.active[a][b] = 0;
    return 0;
}

void clear_marks(SendList& list, Catalogue& cat) {
    for (auto& row : cat.active)
        for (int& mark : row)
            mark = 0;
    list.total_send = 0;
}

void sort_by_name(SendEntry* first, SendEntry* last) {
    std::sort(first, last, [](const SendEntry& x, const SendEntry& y) {
        return std::strcmp(x.name.data(), y.name.data()) < 0;
    });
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
