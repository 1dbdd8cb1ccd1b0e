// The screens after a batch that list files and stay until RETURN: a title, a count, the
// files in rows, "Press RETURN to go on.", in the style of the "WHOOPS!" screen.
#pragma once

#include "screen/console.hpp"

#include <string>
#include <vector>

namespace skein {

// What is said of one file or of several: "BOOT.BIN: no room on the disk image", or, when
// `shared`, the text once over the names in four columns, as in the list.
struct NoticeBlock {
    std::string text;               // white; shown safe, over at most two rows
    std::vector<std::string> names; // yellow
    bool shared = false;
};

// A name cell's name without its padding.
std::string trimmed_name(const char* cell);

// Clears the list area, which must be current, and draws `title` blinking, `count` under it,
// the blocks between them and "Press RETURN to go on."; the cursor on the title. One shared
// block is said centred over up to 19 names; otherwise each block takes its rows in turn.
// Whatever does not fit is counted in a last row: "+4 more".
void draw_notice(Console& con, const char* title, const std::string& count,
                 const std::vector<NoticeBlock>& blocks);

} // namespace skein
