// Rendering the virtual screen as text for assertions and golden files.
#include "screen_text.hpp"

#include "translation/glyphs.hpp"
#include "translation/utf8.hpp"

#include <map>
#include <sstream>

namespace skein::test {

std::string row_text(const Console& con, int row, int col, int len) {
    std::string out;
    for (int c = col; c < col + len && c <= screen_cols; ++c)
        append_utf8(out, cp437_to_unicode(con.at(c, row).ch));
    return out;
}

std::string screen_chars(const Console& con) {
    std::string out;
    for (int row = 1; row <= screen_rows; ++row)
        out += row_text(con, row) + "\n";
    return out;
}

std::string repeat(const char* glyph, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += glyph;
    return s;
}

std::string colour_name(std::uint8_t attr) {
    return std::to_string(attr & 0x8F) + " on " + std::to_string((attr >> 4) & 7);
}

std::string colour_at(const Console& con, int col, int row) {
    const Cell& c = con.at(col, row);
    return c.pristine ? "untouched" : colour_name(c.attr);
}

std::string screen_picture(const Console& con) {
    std::ostringstream out;
    out << "cursor " << con.cursor_col() << "," << con.cursor_row() << "\n"
        << screen_chars(con) << "\n";
    // One letter a colour, in the order of first appearance; '.' where nothing was written.
    std::map<std::string, char> letters;
    std::string legend;
    for (int row = 1; row <= screen_rows; ++row) {
        for (int col = 1; col <= screen_cols; ++col) {
            const std::string name = colour_at(con, col, row);
            if (name == "untouched") {
                out << '.';
                continue;
            }
            auto [it, added] = letters.emplace(name, static_cast<char>('a' + letters.size()));
            if (added) legend += std::string(1, it->second) + " = " + name + "\n";
            out << it->second;
        }
        out << "\n";
    }
    out << "\n" << legend;
    return out.str();
}

} // namespace skein::test
