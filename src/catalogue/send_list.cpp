// Marking and unmarking: the list of marked cells, each found by its cell.
#include "catalogue/send_list.hpp"

#include "catalogue/page_display.hpp"

#include <algorithm>
#include <cstring>

namespace skein {

namespace {

void sort_entries(const Catalogue& cat, SendEntry* first, SendEntry* last) {
    std::sort(first, last, [&](const SendEntry& x, const SendEntry& y) {
        return std::strcmp(cat.files[x.row][x.col], cat.files[y.row][y.col]) < 0;
    });
}

} // namespace

int add_file(Catalogue& cat, int a, int b, int c) {
    cat.marks.send_files[c - 1] = {a, b};
    return 0;
}

int remove_file(Catalogue& cat, int a, int b, int c) {
    SendEntry* entries = cat.marks.send_files;
    SendEntry* end = entries + c;
    SendEntry* match = std::find(entries, end, SendEntry{a, b});
    if (match != end) {
        // The matched entry moves to the end, where it is emptied; the rest in name order.
        std::swap(*match, entries[c - 1]);
        sort_entries(cat, entries, entries + c - 1);
        entries[c - 1] = SendEntry{};
    }
    return 0;
}

bool is_marked(const Catalogue& cat, int row, int col) {
    const SendEntry* entries = cat.marks.send_files;
    return std::find(entries, entries + cat.marks.total_send, SendEntry{row, col}) !=
           entries + cat.marks.total_send;
}

void clear_marks(Catalogue& cat) {
    cat.marks.total_send = 0;
}

void sort_by_name(Catalogue& cat) {
    sort_entries(cat, cat.marks.send_files, cat.marks.send_files + cat.marks.total_send);
}

void toggle_mark(Console& con, Catalogue& cat, const CursorState& cur) {
    con.gotoxy(cur.x, cur.y);
    const int pass_y = find_a(cur.y - 1, cur.page);
    const int col = column_index(cur.x);
    if (!cat.holds_file(pass_y, col)) return;
    SendList& list = cat.marks;
    const int should_add = search(cat, pass_y, col);
    if (should_add < 1) {
        ++list.total_send;
        add_file(cat, pass_y, col, list.total_send);
    } else {
        remove_file(cat, pass_y, col, list.total_send);
        if (list.total_send > 0) --list.total_send;
    }
    draw_cell(con, cat, cur.x, cur.y, cur.page, true);
}

} // namespace skein
