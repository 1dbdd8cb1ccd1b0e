// What the notice of files sent under other names says.
#include "transfer/renamed_files.hpp"

#include "sound/tunes.hpp"
#include "transfer/notice_screen.hpp"

namespace skein {

void list_renamed(Console& con, Platform& os, const std::vector<Renamed>& renamed, int total,
                  bool chime) {
    std::vector<NoticeBlock> blocks;
    blocks.reserve(renamed.size());
    for (const Renamed& r : renamed)
        blocks.push_back({"sent as " + r.amiga_name, {notice_name(r.file)}});
    const bool one = renamed.size() == 1;
    // Where the files went is worth reading: a RETURN typed meanwhile does not skip it.
    show_notice(con, os, "TAKE NOTE!",
                std::to_string(renamed.size()) + " of " + std::to_string(total) +
                    (total == 1 ? " file" : " files") + " went to your AMIGA under " +
                    (one ? "another name:" : "other names:"),
                blocks, chime ? play_chime : nullptr);
}

} // namespace skein
