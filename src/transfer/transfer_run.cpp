// Progress screens, the sender's argument, the chime and the warning when files failed.
#include "transfer/transfer_run.hpp"

#include "catalogue/dos_case.hpp"
#include "screen/box.hpp"
#include "screen/keyboard.hpp"
#include "screen/text.hpp"
#include "sound/tunes.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

namespace skein {

namespace {

void draw_frame(Console& con) {
    con.window(1, 1, 80, 25);
    con.textcolor(15);
    con.textbackground(6);
    border(con, 10, 4, 70, 19);
    con.window(11, 5, 69, 18);
    con.clrscr();
}

void draw_whoops(Console& con) {
    con.textcolor(143);
    text_at(con, 26, 4, "WHOOPS!");
    con.textcolor(15);
    text_at(con, 11, 6, "You didn't select any files to transfer!");
    con.textcolor(14);
    text_at(con, 9, 9, "Use the SPACE BAR to toggle files to be sent.");
    con.gotoxy(26, 4);
}

void draw_progress(Console& con, const NameCell& entry, int remain) {
    con.textbackground(6);
    con.clrscr();
    con.textcolor(14);
    con.textbackground(3);
    border(con, 7, 5, 22, 7);
    text_at(con, 8, 6, " ");
    text_at(con, 21, 6, " ");
    con.textcolor(142);
    con.gotoxy(9, 6);
    con.cprintf("%s\n", entry.data());
    con.textcolor(15);
    con.textbackground(6);
    text_at(con, 25, 6, "is now porting to your AMIGA!\n");
    con.textcolor(14);
    con.textbackground(1);
    border(con, 17, 11, 41, 13);
    text_at(con, 18, 12, " Remaining files: \n");
    text_at(con, 39, 12, "  ");
    if (remain < 10) text_at(con, 37, 12, "  ");
    if (remain >= 10 && remain <= 99) text_at(con, 38, 12, " ");
    con.textcolor(143);
    con.gotoxy(36, 12);
    con.cprintf("%i", remain);
    con.textbackground(6);
    con.gotoxy(9, 6);
}

// Why a run failed, in a few words.
std::string failure_reason(const RunResult& r) {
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

struct Failure {
    NameCell entry;
    RunResult result;
};

// In the style of the "WHOOPS!" screen; stays until RETURN.
void warn_failures(Console& con, Platform& os, const std::vector<Failure>& failed, int total) {
    con.textcolor(15);
    con.textbackground(6);
    con.clrscr();
    con.textcolor(143);
    text_at(con, 26, 2, "WARNING!");
    con.textcolor(15);
    const std::string count = std::to_string(failed.size()) + " of " + std::to_string(total) +
                              (total == 1 ? " file was" : " files were") + " not sent:";
    text_at(con, 30 - static_cast<int>(count.size()) / 2, 4, count.c_str());
    const std::string why = failure_reason(failed.front().result);
    const bool same_reason = std::all_of(failed.begin(), failed.end(), [&](const Failure& f) {
        return failure_reason(f.result) == why;
    });
    const std::string reason = same_reason ? why : why.substr(0, why.size() - 1) + " (or worse).";
    text_at(con, std::max(1, 30 - static_cast<int>(reason.size()) / 2), 5, reason.c_str());
    // Four columns of names, as in the list, on rows 7 to 11.
    constexpr int shown_rows = 5;
    const int fit = static_cast<int>(failed.size()) > 4 * shown_rows
                        ? 4 * shown_rows - 1
                        : static_cast<int>(failed.size());
    con.textcolor(14);
    for (int i = 0; i < fit; ++i)
        text_at(con, column_position(i % 4), 7 + i / 4,
                failed[static_cast<std::size_t>(i)].entry.data());
    if (fit < static_cast<int>(failed.size()))
        text_at(con, column_position(3), 7 + shown_rows - 1,
                ("+" + std::to_string(failed.size() - static_cast<std::size_t>(fit)) + " more")
                    .c_str());
    con.textcolor(14);
    text_at(con, 19, 13, "Press RETURN to go on.");
    con.gotoxy(26, 2);
    play_three_beeps(os);
    wait_for_return(os);
}

} // namespace

std::string sender_argument(const SendEntry& entry, const Catalogue& cat, Platform& os) {
    const std::size_t find_blank = std::strcspn(entry.name.data(), " ");
    std::string send_me(entry.name.data(), std::min<std::size_t>(find_blank, 12));
    for (char& c : send_me)
        c = dos_lower(c);
    const std::string& real = cat.real_names[entry.row][entry.col];
    if (real == send_me || os.same_file(send_me, real)) return send_me;
    return real;
}

void transfer_run(Console& con, Platform& os, SendList& list, const Catalogue& cat) {
    sort_by_name(list.send_files, list.send_files + list.total_send);
    draw_frame(con);
    if (list.total_send == 0) draw_whoops(con);
    std::vector<Failure> failed;
    for (int counter = 0; counter < list.total_send; ++counter) {
        const SendEntry& entry = list.send_files[counter];
        draw_progress(con, entry.name, list.total_send - counter - 1);
        const RunResult result = os.spawnlp("send.exe", sender_argument(entry, cat, os));
        if (!result.succeeded()) failed.push_back({entry.name, result});
    }
    if (failed.empty())
        play_chime(os);
    else
        warn_failures(con, os, failed, list.total_send);
}

} // namespace skein
