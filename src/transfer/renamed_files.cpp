// What the notice of files sent under other names says.
#include "transfer/renamed_files.hpp"

#include "sound/tunes.hpp"
#include "transfer/notice_screen.hpp"

namespace skein {

void list_renamed(Console& con, Platform& os, const std::vector<Renamed>& renamed, int total,
                  bool with_chime) {
    std::vector<NoticeBlock> blocks;
    blocks.reserve(renamed.size());
    bool noted = false;
    for (const Renamed& r : renamed) {
        std::string text = r.amiga_name.empty() ? "" : "sent as " + r.amiga_name;
        if (!r.note.empty()) text += (text.empty() ? "" : "; ") + r.note;
        noted = noted || !r.note.empty();
        blocks.push_back({text, {notice_name(r.file)}});
    }
    const bool one = renamed.size() == 1;
    const std::string how = noted
                                ? (one ? "with a note:" : "with notes:")
                                : std::string("under ") + (one ? "another name:" : "other names:");
    // Where the files went is worth reading: a RETURN typed meanwhile does not skip it.
    show_notice(con, os, "TAKE NOTE!",
                std::to_string(renamed.size()) + " of " + std::to_string(total) +
                    (total == 1 ? " file" : " files") + " went to your AMIGA " + how,
                blocks, with_chime ? chime() : Tune{});
}

} // namespace skein
