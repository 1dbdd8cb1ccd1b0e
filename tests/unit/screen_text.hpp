// The virtual screen as readable text: characters, attributes with a legend, the cursor.
#pragma once

#include "screen/console.hpp"

#include <string>

namespace skein::test {

// 25 lines of 80 characters, code page 437 shown as UTF-8.
std::string screen_chars(const Console& con);
// The characters of one row from `col`, `len` cells, as UTF-8.
std::string row_text(const Console& con, int row, int col = 1, int len = 80);
// The whole picture as a golden file holds it.
std::string screen_picture(const Console& con);

// `glyph` (UTF-8) `n` times over, to compare with a row.
std::string repeat(const char* glyph, int n);

// "14 on 1", "143 on 3": an attribute as foreground on background.
std::string colour_name(std::uint8_t attr);
std::string colour_at(const Console& con, int col, int row);

} // namespace skein::test
