// Layout of the notices after a batch: one text over a grid of names, or block after block.
#include "transfer/notice_screen.hpp"

#include "catalogue/catalogue.hpp"
#include "screen/dos_colours.hpp"
#include "screen/return_wait.hpp"
#include "screen/text.hpp"
#include "translation/shown_text.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace skein {

namespace {

constexpr int first_row = 6, last_row = 11; // between the count and "Press RETURN"
constexpr int line_left = 2;
constexpr std::size_t line_width = 57, indent = 2;
constexpr int grid_columns = 4;

std::string more_text(std::size_t n) {
    // Appended, not `"+" + number`, which GCC 12's -O3 takes for an overlapping copy.
    std::string text(1, '+');
    text += std::to_string(n);
    return text + " more";
}

// A name in the grid fills its cell of the list, as the list's own names do.
std::string in_cell(std::string name) {
    if (name.size() < cell_size - 1) name.resize(cell_size - 1, ' ');
    return name;
}

// The widest name a notice shows: one that leaves the last cell of its row free.
constexpr std::size_t widest_name = 44;
static_assert(widest_name < static_cast<std::size_t>(column_position(grid_columns - 1) - 2));

// Where a name goes in the rows of names under a text.
struct Spot {
    std::size_t row;
    int column;
};

// The names from `from` that fit in `rows` rows of four cells, and where: a name wider than a
// cell takes a row of its own (it leaves the last cell free). With `spare_last_cell` that cell
// of the last row is kept for the count of the names that follow.
std::vector<Spot> spots(const std::vector<std::string>& names, std::size_t from, std::size_t rows,
                        bool spare_last_cell) {
    std::vector<Spot> placed;
    std::size_t row = 0;
    int column = 0;
    for (std::size_t i = from; i < names.size(); ++i) {
        const bool wide = names[i].size() > cell_size - 1;
        if (wide && column > 0) {
            ++row;
            column = 0;
        }
        if (row >= rows) break;
        if (spare_last_cell && row + 1 == rows && column == grid_columns - 1) break;
        placed.push_back({row, column});
        if (wide || ++column == grid_columns) {
            ++row;
            column = 0;
        }
    }
    return placed;
}

std::size_t rows_of(const std::vector<Spot>& placed) {
    return placed.empty() ? 0 : placed.back().row + 1;
}

constexpr std::size_t unbounded = static_cast<std::size_t>(-1);

// Draws `count` names of `names` from `from` in their spots, the rows from `top`; returns the
// rows they took.
std::size_t draw_names(Console& con, const std::vector<std::string>& names, std::size_t from,
                       std::size_t count, int top) {
    std::vector<Spot> placed = spots(names, from, unbounded, false);
    placed.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        text_at(con, column_position(placed[i].column), top + static_cast<int>(placed[i].row),
                in_cell(names[from + i]).c_str());
    return rows_of(placed);
}

void centred(Console& con, int row, const std::string& text) {
    text_at(con, std::max(1, 30 - static_cast<int>(text.size()) / 2), row, text.c_str());
}

// A text in rows: the first `first_width` wide, the others `width`; each broken at its last
// blank, else where it ends. When more than `max_rows` are needed the text is cut after the
// last whole word that leaves them room for "..."; one whose first word alone overfills them
// is cut to fill them, broken where each row ends.
std::vector<std::string> wrapped(const std::string& text, std::size_t first_width,
                                 std::size_t width, std::size_t max_rows) {
    const auto split = [&](const std::string& shown, bool at_blanks) {
        std::vector<std::string> rows;
        std::size_t pos = 0;
        for (;;) {
            const std::size_t w = rows.empty() ? first_width : width;
            if (shown.size() - pos <= w) {
                rows.push_back(shown.substr(pos));
                return rows;
            }
            const std::size_t cut = at_blanks ? shown.rfind(' ', pos + w) : std::string::npos;
            if (cut == std::string::npos || cut <= pos) {
                rows.push_back(shown.substr(pos, w));
                pos += w;
            } else {
                rows.push_back(shown.substr(pos, cut - pos));
                pos = cut + 1;
            }
        }
    };
    // Every byte shows as at most four cells ("\xff"), so this width never cuts.
    const auto whole = [](std::string_view part) { return shown_text(part, part.size() * 4); };
    std::vector<std::string> rows = split(whole(text), true);
    if (rows.size() <= max_rows) return rows;
    // Cut at a blank, the text before it is whole, escapes and UTF-8 included.
    for (std::size_t end = text.rfind(' '); end != std::string::npos && end > 0;
         end = text.rfind(' ', end - 1)) {
        if (text[end - 1] == ' ') continue;
        rows = split(whole(std::string_view(text).substr(0, end)) + "...", true);
        if (rows.size() <= max_rows) return rows;
    }
    return split(shown_text(text, first_width + (max_rows - 1) * width), false);
}

// What a page shows of one block: its text's rows and `count` of its names from `from`.
struct Piece {
    const NoticeBlock* block;
    std::vector<std::string> text;
    std::size_t from, count;
};

// A page of the notice; `more` counts the files on the pages after it.
struct Page {
    std::vector<Piece> pieces;
    std::size_t more = 0;
};

bool one_text(const std::vector<NoticeBlock>& blocks) {
    return blocks.size() == 1 && blocks.front().shared;
}

// The text over the grid is centred in rows from 5 and the names fill the rows below it, from
// row 7 at the latest, to the last; each page but the last gives its last cell to the count.
std::vector<Page> pages_of_one_text(const NoticeBlock& block) {
    constexpr std::size_t text_top = 5;
    const std::vector<std::string> text =
        wrapped(block.text, line_width, line_width, last_row - text_top);
    const std::size_t grid_top = text_top + std::max<std::size_t>(2, text.size());
    const std::size_t rows = last_row - grid_top + 1;
    std::vector<Page> pages;
    std::size_t from = 0;
    do {
        std::size_t fit = spots(block.names, from, rows, false).size();
        if (from + fit < block.names.size()) fit = spots(block.names, from, rows, true).size();
        pages.push_back({{{&block, text, from, fit}}, block.names.size() - from - fit});
        from += fit;
    } while (from < block.names.size());
    return pages;
}

constexpr std::size_t page_rows = last_row - first_row + 1;

// A block's text: beside its name when it is of one file, else over its names.
std::vector<std::string> block_text(const NoticeBlock& b, std::size_t max_rows) {
    if (b.names.size() == 1)
        return wrapped(b.text, line_width - b.names.front().size() - 2, line_width - indent,
                       max_rows);
    return wrapped(b.text, line_width, line_width - indent, max_rows);
}

// Whether the blocks from `b`, the names of block `b` from `from`, need more rows than a page;
// the blocks after the first that overfills it are not wrapped.
bool more_than_a_page(const std::vector<NoticeBlock>& blocks, std::size_t b, std::size_t from) {
    std::size_t needed = 0;
    for (std::size_t i = b; i < blocks.size() && needed <= page_rows; ++i, from = 0) {
        const NoticeBlock& block = blocks[i];
        if (block.names.size() == 1)
            needed += block_text(block, page_rows).size();
        else
            needed += block_text(block, page_rows - 1).size() +
                      rows_of(spots(block.names, from, unbounded, false));
    }
    return needed > page_rows;
}

// Blocks in turn, page after page; a page after which more follow gives its last row to the
// count. A block of one file is shown whole on one page, cut only when it fills a page alone; a
// shared one goes on over the next page, its text said again, when its names do not fit.
std::vector<Page> pages_in_turn(const std::vector<NoticeBlock>& blocks) {
    std::size_t files = 0;
    for (const NoticeBlock& b : blocks)
        files += b.names.size();
    std::vector<Page> pages;
    std::size_t b = 0, from = 0, shown = 0;
    do {
        const std::size_t room = more_than_a_page(blocks, b, from) ? page_rows - 1 : page_rows;
        Page page;
        std::size_t used = 0;
        while (b < blocks.size()) {
            const NoticeBlock& block = blocks[b];
            const std::size_t left = room - used;
            const bool single = block.names.size() == 1;
            const std::size_t least = single ? 0 : 1; // a shared text needs a row of names
            std::vector<std::string> text = block_text(block, page_rows - least);
            if (text.size() + least > left) {
                if (used > 0) break;
                text = block_text(block, left - least);
            }
            std::size_t count = 1, grid = 0;
            if (!single) {
                const std::vector<Spot> placed =
                    spots(block.names, from, left - text.size(), false);
                count = placed.size();
                grid = rows_of(placed);
            }
            used += text.size() + grid;
            page.pieces.push_back({&block, std::move(text), from, count});
            shown += count;
            from += count;
            if (from < block.names.size()) break;
            ++b;
            from = 0;
        }
        page.more = files - shown;
        pages.push_back(std::move(page));
    } while (b < blocks.size());
    return pages;
}

std::vector<Page> pages_of(const std::vector<NoticeBlock>& blocks) {
    return one_text(blocks) ? pages_of_one_text(blocks.front()) : pages_in_turn(blocks);
}

void draw_one_text(Console& con, const Page& page) {
    const Piece& p = page.pieces.front();
    con.textcolor(dos::white);
    for (std::size_t r = 0; r < p.text.size(); ++r)
        centred(con, 5 + static_cast<int>(r), p.text[r]);
    const int grid_top = 5 + static_cast<int>(std::max<std::size_t>(2, p.text.size()));
    con.textcolor(dos::yellow);
    draw_names(con, p.block->names, p.from, p.count, grid_top);
    if (page.more > 0) text_at(con, column_position(3), last_row, more_text(page.more).c_str());
}

// Each piece's text, "NAME: text" for a block of one file, then its rows of names.
void draw_in_turn(Console& con, const Page& page) {
    int row = first_row;
    for (const Piece& p : page.pieces) {
        con.gotoxy(line_left, row);
        const bool single = p.block->names.size() == 1;
        if (single) {
            con.textcolor(dos::yellow);
            con.cputs((p.block->names.front() + ":").c_str());
        }
        con.textcolor(dos::white);
        if (single) con.cputs(" ");
        con.cputs(p.text.front().c_str());
        for (std::size_t r = 1; r < p.text.size(); ++r)
            text_at(con, line_left, row + static_cast<int>(r),
                    (std::string(indent, ' ') + p.text[r]).c_str());
        row += static_cast<int>(p.text.size());
        if (single) continue;
        con.textcolor(dos::yellow);
        row += static_cast<int>(draw_names(con, p.block->names, p.from, p.count, row));
    }
    con.textcolor(dos::yellow);
    if (page.more > 0) text_at(con, line_left, row, more_text(page.more).c_str());
}

void draw_page(Console& con, const char* title, const std::string& count,
               const std::vector<NoticeBlock>& blocks, const Page& page, bool last) {
    con.textcolor(dos::white);
    con.textbackground(dos::brown);
    con.clrscr();
    con.textcolor(dos::blink + dos::white);
    centred(con, 2, title);
    con.textcolor(dos::white);
    centred(con, 4, count);
    if (one_text(blocks))
        draw_one_text(con, page);
    else
        draw_in_turn(con, page);
    con.textcolor(dos::yellow);
    text_at(con, 19, 13, last ? "Press RETURN to go on." : "Press RETURN for more.");
    con.gotoxy(std::max(1, 30 - static_cast<int>(std::strlen(title)) / 2), 2);
}

} // namespace

std::string notice_name(const NamedFile& file) {
    if (!is_alias(file)) return file.dos;
    return file.dos + " (" + shown_text(file.real, widest_name - file.dos.size() - 3) + ")";
}

void show_notice(Console& con, Platform& os, const char* title, const std::string& count,
                 const std::vector<NoticeBlock>& blocks, Tune tune) {
    const std::vector<Page> pages = pages_of(blocks);
    std::size_t page = 0;
    const auto draw = [&] {
        draw_page(con, title, count, blocks, pages[page], page + 1 == pages.size());
    };
    ReturnWatch watch;
    // Whether the notice stays after `code`: RETURN turns its page, the last one's ends it.
    const auto stays = [&](int code) {
        if (!watch.is_return(code)) return true;
        if (++page == pages.size()) return false;
        draw();
        return true;
    };
    draw();
    os.flush_keys();
    bool open = true;
    play(os, tune, [&](int ms) {
        os.delay_reading_keys(ms, [&](int code) { return open = stays(code); });
        return open;
    });
    while (open)
        open = stays(os.getch());
}

} // namespace skein
