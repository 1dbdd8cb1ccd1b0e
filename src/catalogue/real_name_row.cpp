// Drawing the real name of the highlighted file in row 22, columns 3 to 77.
#include "catalogue/real_name_row.hpp"

#include "screen/dos_colours.hpp"
#include "screen/kept_cursor.hpp"
#include "screen/text.hpp"
#include "translation/shown_text.hpp"

#include <string>

namespace skein {

void show_real_name(Console& con, const NamedFile& file) {
    constexpr int row = 22, left = 3, width = 75;
    const KeptCursor kept(con);
    con.window(1, 1, 80, 25);
    // Blank in the colours the frame clears with, so a row with nothing to say is the
    // frame's own, cell for cell.
    con.textbackground(dos::black);
    con.textcolor(dos::yellow);
    text_at(con, left, row, std::string(width, ' ').c_str());
    if (!is_alias(file)) return;
    const std::string shown = shown_text(file.real, width);
    con.textcolor(dos::light_grey);
    text_at(con, left + (width - static_cast<int>(shown.size())) / 2, row, shown.c_str());
}

} // namespace skein
