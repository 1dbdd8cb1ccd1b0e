// What the failure warning says: the files grouped by their reason.
#include "transfer/failure_warning.hpp"

#include "sound/tunes.hpp"
#include "transfer/notice_screen.hpp"
#include "translation/shown_text.hpp"

#include <algorithm>
#include <csignal>

namespace skein {

namespace {

// Turns a run's outcome into words. An ordinary exit leaves the switch for the last line, which
// gives its status.
std::string outcome_text(const RunResult& r, const SearchPath& searched) {
    switch (r.outcome) {
    case RunResult::Outcome::not_found:
        return not_found_text(searched);
    case RunResult::Outcome::not_started:
        return "send.exe could not be started.";
    case RunResult::Outcome::signalled:
        if (r.code == SIGINT) return "send.exe was interrupted (Ctrl-C).";
        return "send.exe was stopped by signal " + std::to_string(r.code) + ".";
    case RunResult::Outcome::exited:
        break;
    }
    return "send.exe ended with exit status " + std::to_string(r.code) + ".";
}

// One block for each reason, in the order the files came. A reason of several files is said
// once over their names, and so is what Skeinport saw of a file, the same words for any;
// a sender's words for one file go beside its name.
std::vector<NoticeBlock> grouped(const std::vector<Failure>& failed, const SearchPath& searched) {
    std::vector<NoticeBlock> blocks;
    for (const Failure& f : failed) {
        // Blocks are matched on the finished wording, so two runs that ended with status 2 share
        // one block.
        const std::string reason = failure_reason(f, searched);
        auto same = std::find_if(blocks.begin(), blocks.end(),
                                 [&](const NoticeBlock& b) { return b.text == reason; });
        // A new block starts shared only when the sender gave no reason; a sender's own words
        // become shared once a second name joins them.
        if (same == blocks.end())
            same = blocks.insert(blocks.end(), {reason, {}, f.reason.empty()});
        same->names.push_back(notice_name(f.file));
        if (same->names.size() > 1) same->shared = true;
    }
    return blocks;
}

} // namespace

std::string not_found_text(const SearchPath& searched) {
    if (!searched.path) return "send.exe was not found: PATH is not set.";
    const std::string_view home = searched.home;
    constexpr std::size_t named_at_most = 4;
    std::string text = "send.exe was not found along PATH (";
    std::size_t folders = 0;
    bool installed_on_path = false;
    // Takes one entry per turn and stops after the one with no colon behind it, so "/bin:" yields
    // "/bin" and then an empty entry.
    for (std::string_view rest = *searched.path;;) {
        const std::size_t end = rest.find(':');
        std::string_view folder = rest.substr(0, end);
        // An empty entry in PATH means the current directory.
        if (folder.empty()) folder = ".";
        // "/usr/bin/" must equal "/usr/bin" in the comparison below; the size test keeps the root
        // folder as "/".
        while (folder.size() > 1 && folder.ends_with('/'))
            folder.remove_suffix(1);
        // Checked for every entry, also those past the fourth, which are counted but not named.
        installed_on_path = installed_on_path || folder == searched.installed;
        if (++folders <= named_at_most) {
            if (folders > 1) text += ", ";
            // The match must end at a slash or at the folder's end: with home "/home/ann",
            // "/home/ann/bin" becomes "~/bin" while "/home/anna" stays whole.
            const bool at_home = !home.empty() && home != "/" && folder.starts_with(home) &&
                                 (folder.size() == home.size() || folder[home.size()] == '/');
            if (at_home) {
                text += '~';
                folder.remove_prefix(home.size());
            }
            text += folder;
        }
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    // Six folders give four names "and 2 more".
    if (folders > named_at_most)
        text += " and " + std::to_string(folders - named_at_most) + " more";
    text += ").";
    if (!installed_on_path && !searched.installed.empty()) {
        text += " The installed send.exe is in ";
        text += searched.installed;
        text += ": add that folder to PATH.";
    }
    return text;
}

std::string failure_reason(const Failure& f, const SearchPath& searched) {
    return f.reason.empty() ? outcome_text(f.result, searched) : f.reason;
}

// The first name that matches is cut off, once: "A.TXT: disk full" with "A.TXT" gives "disk full".
std::string reason_alone(std::string_view reason, std::initializer_list<std::string_view> names) {
    for (const std::string_view name : names) {
        // An empty name would match a bare ": ", and a reason with nothing after its prefix is
        // kept whole rather than emptied.
        if (name.empty() || reason.size() <= name.size() + 2) continue;
        if (reason.substr(0, name.size()) == name && reason.substr(name.size(), 2) == ": ")
            return std::string(reason.substr(name.size() + 2));
    }
    return std::string(reason);
}

// The verb follows the total, not the failures: "1 of 3 files were", "1 of 1 file was".
void warn_failures(Console& con, Platform& os, const std::vector<Failure>& failed, int total) {
    // A RETURN typed while the batch went must not close the one report of what failed.
    show_notice(con, os, "WARNING!",
                std::to_string(failed.size()) + " of " + std::to_string(total) +
                    (total == 1 ? " file was" : " files were") + " not sent:",
                grouped(failed, os.search_path()), three_beeps());
}

} // namespace skein
