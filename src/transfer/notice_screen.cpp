// Layout of the notices after a batch: one text over a grid of names, or block after block.
#include "transfer/notice_screen.hpp"

#include "catalogue/catalogue.hpp"
#include "screen/text.hpp"
#include "translation/shown_text.hpp"

#include <algorithm>
#include <cstring>

namespace skein {

namespace {

constexpr int first_row = 6, last_row = 11; // between the count and "Press RETURN"
constexpr int line_left = 2;
constexpr std::size_t line_width = 57, indent = 2;
constexpr int grid_columns = 4;

std::string more_text(std::size_t n) {
    return "+" + std::to_string(n) + " more";
}

// A name in the grid fills its cell of the list, as the list's own names do.
std::string in_cell(std::string name) {
    if (name.size() < cell_size - 1) name.resize(cell_size - 1, ' ');
    return name;
}

void centred(Console& con, int row, const std::string& text) {
    text_at(con, std::max(1, 30 - static_cast<int>(text.size()) / 2), row, text.c_str());
}

// A text in one row, or two when it is too long: broken at a blank when the rest then fits,
// else where the row ends, and cut at the end of the second.
struct TextRows {
    std::string first, second;
    int count() const { return second.empty() ? 1 : 2; }
};

TextRows text_rows(const std::string& text, std::size_t first_width, std::size_t second_width) {
    std::string shown = shown_text(text, first_width + second_width);
    if (shown.size() <= first_width) return {shown, ""};
    std::size_t cut = shown.rfind(' ', first_width);
    const bool at_blank =
        cut != std::string::npos && cut > 0 && shown.size() - cut - 1 <= second_width;
    if (!at_blank) cut = first_width;
    return {shown.substr(0, cut), shown.substr(at_blank ? cut + 1 : cut)};
}

// Up to 19 names in four columns under the text, centred; the last cell counts the rest.
void one_text_over_names(Console& con, const NoticeBlock& block) {
    con.textcolor(15);
    const TextRows text = text_rows(block.text, line_width, line_width);
    centred(con, 5, text.first);
    if (!text.second.empty()) centred(con, 6, text.second);
    constexpr std::size_t rows = last_row - 7 + 1;
    constexpr std::size_t cells = rows * grid_columns;
    const std::size_t total = block.names.size();
    const std::size_t fit = total > cells ? cells - 1 : total;
    con.textcolor(14);
    for (std::size_t i = 0; i < fit; ++i)
        text_at(con, column_position(static_cast<int>(i % grid_columns)),
                7 + static_cast<int>(i / grid_columns), in_cell(block.names[i]).c_str());
    if (fit < total) text_at(con, column_position(3), last_row, more_text(total - fit).c_str());
}

// A block's rows: "NAME: text" with the text going on, indented, in a second row; or a
// shared text with rows of names under it.
struct BlockRows {
    std::string name; // before the text, when the block is of one file
    TextRows text;
    std::vector<std::vector<std::string>> grid;
    int count() const { return text.count() + static_cast<int>(grid.size()); }
};

BlockRows block_rows(const NoticeBlock& block) {
    BlockRows rows;
    if (block.names.size() == 1) {
        rows.name = block.names.front();
        rows.text = text_rows(block.text, line_width - rows.name.size() - 2, line_width - indent);
        return rows;
    }
    rows.text = text_rows(block.text, line_width, line_width - indent);
    for (std::size_t i = 0; i < block.names.size(); i += grid_columns)
        rows.grid.emplace_back(block.names.begin() + static_cast<std::ptrdiff_t>(i),
                               block.names.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                         i + grid_columns, block.names.size())));
    return rows;
}

// Draws the block's text and its first `grid_rows` rows of names from `row`.
void draw_block(Console& con, const BlockRows& b, int row, std::size_t grid_rows) {
    con.gotoxy(line_left, row);
    if (!b.name.empty()) {
        con.textcolor(14);
        con.cputs((b.name + ":").c_str());
    }
    con.textcolor(15);
    if (!b.name.empty()) con.cputs(" ");
    con.cputs(b.text.first.c_str());
    if (!b.text.second.empty())
        text_at(con, line_left, row + 1, (std::string(indent, ' ') + b.text.second).c_str());
    con.textcolor(14);
    for (std::size_t r = 0; r < grid_rows; ++r)
        for (std::size_t c = 0; c < b.grid[r].size(); ++c)
            text_at(con, column_position(static_cast<int>(c)),
                    row + b.text.count() + static_cast<int>(r), in_cell(b.grid[r][c]).c_str());
}

// Blocks in turn; when not all fit, the last row counts the files left out. A block of one
// file is shown whole or not at all; a shared one may lose its last rows of names.
void blocks_in_turn(Console& con, const std::vector<NoticeBlock>& blocks) {
    std::vector<BlockRows> rows;
    int needed = 0;
    std::size_t files = 0;
    for (const NoticeBlock& b : blocks) {
        rows.push_back(block_rows(b));
        needed += rows.back().count();
        files += b.names.size();
    }
    const int room = last_row - first_row + 1 - (needed > last_row - first_row + 1 ? 1 : 0);
    int row = first_row;
    std::size_t shown = 0;
    for (const BlockRows& b : rows) {
        const int left = first_row + room - row;
        const int text = b.text.count();
        if (b.grid.empty() ? text > left : text + 1 > left) break;
        const std::size_t grid_rows =
            std::min(b.grid.size(), static_cast<std::size_t>(left - text));
        draw_block(con, b, row, grid_rows);
        row += text + static_cast<int>(grid_rows);
        if (b.grid.empty()) {
            shown += b.name.empty() ? 0 : 1;
            continue;
        }
        for (std::size_t r = 0; r < grid_rows; ++r)
            shown += b.grid[r].size();
        if (grid_rows < b.grid.size()) break;
    }
    con.textcolor(14);
    if (shown < files) text_at(con, line_left, row, more_text(files - shown).c_str());
}

} // namespace

std::string trimmed_name(const char* cell) {
    return std::string(cell, std::strcspn(cell, " "));
}

void draw_notice(Console& con, const char* title, const std::string& count,
                 const std::vector<NoticeBlock>& blocks) {
    con.textcolor(15);
    con.textbackground(6);
    con.clrscr();
    con.textcolor(143);
    centred(con, 2, title);
    con.textcolor(15);
    centred(con, 4, count);
    if (blocks.size() == 1 && blocks.front().shared)
        one_text_over_names(con, blocks.front());
    else
        blocks_in_turn(con, blocks);
    con.textcolor(14);
    text_at(con, 19, 13, "Press RETURN to go on.");
    con.gotoxy(std::max(1, 30 - static_cast<int>(std::strlen(title)) / 2), 2);
}

} // namespace skein
