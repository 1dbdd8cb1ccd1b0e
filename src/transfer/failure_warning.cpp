// Layout of the failure warning: one reason over a grid of names, or each file with its own.
#include "transfer/failure_warning.hpp"

#include "platform/keyboard.hpp"
#include "screen/text.hpp"
#include "sound/tunes.hpp"
#include "translation/shown_text.hpp"

#include <algorithm>
#include <cstring>

namespace skein {

namespace {

constexpr int first_row = 6, last_row = 11; // between the count and "Press RETURN"
constexpr int line_left = 2, line_width = 57;

std::string outcome_text(const RunResult& r) {
    switch (r.outcome) {
    case RunResult::Outcome::not_found:
        return "send.exe was not found along PATH.";
    case RunResult::Outcome::not_started:
        return "send.exe could not be started.";
    case RunResult::Outcome::signalled:
        return "send.exe was stopped by signal " + std::to_string(r.code) + ".";
    case RunResult::Outcome::exited:
        break;
    }
    return "send.exe ended with exit status " + std::to_string(r.code) + ".";
}

std::string more_text(std::size_t n) {
    return "+" + std::to_string(n) + " more";
}

void centred(Console& con, int row, const std::string& text) {
    text_at(con, std::max(1, 30 - static_cast<int>(text.size()) / 2), row, text.c_str());
}

// Four columns of names, as in the list, under the reason they share.
void names_under_one_reason(Console& con, const std::vector<Failure>& failed) {
    con.textcolor(15);
    centred(con, 5, shown_text(failure_reason(failed.front()), line_width));
    constexpr std::size_t shown_rows = 5;
    const std::size_t fit = failed.size() > 4 * shown_rows ? 4 * shown_rows - 1 : failed.size();
    con.textcolor(14);
    for (std::size_t i = 0; i < fit; ++i)
        text_at(con, column_position(static_cast<int>(i % 4)), 7 + static_cast<int>(i / 4),
                failed[i].entry.data());
    if (fit < failed.size())
        text_at(con, column_position(3), 7 + static_cast<int>(shown_rows) - 1,
                more_text(failed.size() - fit).c_str());
}

// A file's rows: "BOOT.BIN: no room on the disk image", its reason going on in a second row,
// indented, when it is too long for one, and cut at the end of that.
struct FileRows {
    std::string name, first, second;
    int count() const { return second.empty() ? 1 : 2; }
};

FileRows file_rows(const Failure& f) {
    constexpr std::size_t indent = 2, second_width = line_width - indent;
    const char* entry = f.entry.data();
    FileRows rows{std::string(entry, std::strcspn(entry, " ")), "", ""};
    const std::size_t first_width = line_width - rows.name.size() - 2;
    std::string text = shown_text(failure_reason(f), first_width + second_width);
    if (text.size() > first_width) {
        // At a blank when the rest then fits; else where the row ends.
        std::size_t cut = text.rfind(' ', first_width);
        const bool at_blank =
            cut != std::string::npos && cut > 0 && text.size() - cut - 1 <= second_width;
        if (!at_blank) cut = first_width;
        rows.second = std::string(indent, ' ') + text.substr(at_blank ? cut + 1 : cut);
        text.resize(cut);
    }
    rows.first = std::move(text);
    return rows;
}

// The name in yellow, the reason in white; when not all fit, the last row counts the rest.
void name_and_reason_lines(Console& con, const std::vector<Failure>& failed) {
    constexpr int rows = last_row - first_row + 1;
    std::vector<FileRows> lines;
    int needed = 0;
    for (const Failure& f : failed) {
        lines.push_back(file_rows(f));
        needed += lines.back().count();
    }
    int row = first_row;
    std::size_t shown = 0;
    for (const FileRows& l : lines) {
        const int room = last_row - row + 1 - (needed > rows ? 1 : 0);
        if (l.count() > room) break;
        con.textcolor(14);
        text_at(con, line_left, row, (l.name + ":").c_str());
        con.textcolor(15);
        con.cputs(" ");
        con.cputs(l.first.c_str());
        if (!l.second.empty()) text_at(con, line_left, row + 1, l.second.c_str());
        row += l.count();
        ++shown;
    }
    con.textcolor(14);
    if (shown < failed.size())
        text_at(con, line_left, row, more_text(failed.size() - shown).c_str());
}

} // namespace

std::string failure_reason(const Failure& f) {
    return f.reason.empty() ? outcome_text(f.result) : f.reason;
}

void warn_failures(Console& con, Platform& os, const std::vector<Failure>& failed, int total) {
    con.textcolor(15);
    con.textbackground(6);
    con.clrscr();
    con.textcolor(143);
    text_at(con, 26, 2, "WARNING!");
    con.textcolor(15);
    centred(con, 4,
            std::to_string(failed.size()) + " of " + std::to_string(total) +
                (total == 1 ? " file was" : " files were") + " not sent:");
    // What Skeinport saw, the same for all, is said once; a sender's own words go with each file.
    const std::string first = failure_reason(failed.front());
    const bool one_reason = std::all_of(failed.begin(), failed.end(), [&](const Failure& f) {
        return f.reason.empty() && failure_reason(f) == first;
    });
    if (one_reason)
        names_under_one_reason(con, failed);
    else
        name_and_reason_lines(con, failed);
    con.textcolor(14);
    text_at(con, 19, 13, "Press RETURN to go on.");
    con.gotoxy(26, 2);
    play_three_beeps(os);
    wait_for_return(os);
}

} // namespace skein
