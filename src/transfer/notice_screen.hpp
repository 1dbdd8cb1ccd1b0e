// The screens after a batch that list files and stay until RETURN: a title, a count, the
// files in rows, "Press RETURN to go on.", in the style of the "WHOOPS!" screen; page after
// page when the files do not fit.
#pragma once

#include "catalogue/dos_names.hpp"
#include "platform/platform.hpp"
#include "screen/console.hpp"
#include "sound/tunes.hpp"

#include <string>
#include <vector>

namespace skein {

// How a notice names a file: by its DOS name, and when that is an alias by its real name too,
// made safe and cut, in brackets after it: "TURRIC~1.ADF (Turrican (1990).adf)".
std::string notice_name(const NamedFile& file);

// What is said of one file or of several: "BOOT.BIN: no room on the disk image", or, when
// `shared`, the text once over the names in four columns, as in the list.
struct NoticeBlock {
    std::string text;               // white; shown safe, over the rows it needs, a page at most
    std::vector<std::string> names; // yellow, as notice_name gives them
    bool shared = false;
};

// Clears the list area, which must be current, and draws `title` blinking, `count` under it,
// the blocks between them and "Press RETURN to go on."; the cursor on the title. One shared
// block is said centred over its names in four columns; otherwise each block takes its rows in
// turn, a text the rows it needs. What does not fit is counted in a last row, "+4 more", and
// shown on the next page, which RETURN brings; until the last page the prompt is "Press RETURN
// for more.". Keys typed before the first page shows are dropped; then `tune` plays while the
// pages are read, each RETURN typed turning one page at once; the last page's RETURN ends the
// notice, and the tune with it when it still sounds.
void show_notice(Console& con, Platform& os, const char* title, const std::string& count,
                 const std::vector<NoticeBlock>& blocks, Tune tune);

} // namespace skein
