// Progress screens, the sender's argument, and the chime or the warning at the end.
#include "transfer/transfer_run.hpp"

#include "catalogue/real_name_row.hpp"
#include "catalogue/send_list.hpp"
#include "channel/reader.hpp"
#include "screen/box.hpp"
#include "screen/dos_colours.hpp"
#include "screen/kept_cursor.hpp"
#include "screen/text.hpp"
#include "sound/tunes.hpp"
#include "transfer/failure_warning.hpp"
#include "transfer/progress_bar.hpp"
#include "transfer/renamed_files.hpp"
#include "translation/ascii_case.hpp"
#include "translation/shown_text.hpp"

#include <vector>

namespace skein {

namespace {

void draw_frame(Console& con) {
    con.window(1, 1, 80, 25);
    con.textcolor(dos::white);
    con.textbackground(dos::brown);
    border(con, 10, 4, 70, 19);
    con.window(11, 5, 69, 18);
    con.clrscr();
}

void draw_whoops(Console& con) {
    con.textcolor(dos::blink + dos::white);
    text_at(con, 26, 4, "WHOOPS!");
    con.textcolor(dos::white);
    text_at(con, 11, 6, "You didn't select any files to transfer!");
    con.textcolor(dos::yellow);
    text_at(con, 9, 9, "Use the SPACE BAR to toggle files to be sent.");
    con.gotoxy(26, 4);
}

void draw_progress(Console& con, const char* entry, int remain) {
    con.textbackground(dos::brown);
    con.clrscr();
    con.textcolor(dos::yellow);
    con.textbackground(dos::cyan);
    border(con, 7, 5, 22, 7);
    text_at(con, 8, 6, " ");
    text_at(con, 21, 6, " ");
    con.textcolor(dos::blink + dos::yellow);
    con.gotoxy(9, 6);
    con.cprintf("%s\n", entry);
    con.textcolor(dos::white);
    con.textbackground(dos::brown);
    text_at(con, 25, 6, "is now porting to your AMIGA!\n");
    con.textcolor(dos::yellow);
    con.textbackground(dos::blue);
    border(con, 17, 11, 41, 13);
    text_at(con, 18, 12, " Remaining files: \n");
    text_at(con, 39, 12, "  ");
    if (remain < 10) text_at(con, 37, 12, "  ");
    if (remain >= 10 && remain <= 99) text_at(con, 38, 12, " ");
    con.textcolor(dos::blink + dos::white);
    con.gotoxy(36, 12);
    con.cprintf("%i", remain);
    con.textbackground(dos::brown);
    con.gotoxy(9, 6);
}

// The name the file goes under, in the free row between its name box and the bar; the
// cursor and colours are left as the progress screen has them.
void draw_sent_as(Console& con, const std::string& name) {
    constexpr int left_col = 7, row = 8, width = 47; // screen row 12, columns 17 to 63
    const KeptCursor kept(con);
    con.textcolor(dos::white);
    con.textbackground(dos::brown);
    std::string line = "sent as " + shown_text(name, width - 8);
    line.resize(width, ' ');
    text_at(con, left_col, row, line.c_str());
}

// What one run of the sender reports, drawn on its progress screen as it comes.
class FileReport final : public SenderListener {
  public:
    FileReport(Console& con, Platform& os, const std::string& argument)
        : con_(con), os_(os), argument_(argument) {}
    void heard(std::string_view bytes) override { status_.feed(bytes); }
    int update() override {
        const int again_ms = bar_.draw(con_, status_, os_.monotonic_ms());
        if (renamed()) draw_sent_as(con_, status_.sent_as());
        return again_ms;
    }
    // Whether the sender said the file went under a name other than the one it was given.
    bool renamed() const { return !status_.sent_as().empty() && status_.sent_as() != argument_; }
    // After the run: what the sender said in all.
    const channel::Reader& said() {
        status_.finish();
        return status_;
    }

  private:
    Console& con_;
    Platform& os_;
    const std::string& argument_;
    channel::Reader status_;
    ProgressBar bar_;
};

// Why the sender says the file failed: its reason on the channel, else the last line its
// screen held when it ended with a failing status.
std::string own_words(const channel::Reader& said, const RunResult& result) {
    if (!said.reason().empty() || result.outcome != RunResult::Outcome::exited)
        return said.reason();
    return result.last_line;
}

} // namespace

std::string sender_argument(const NamedFile& file, Platform& os) {
    std::string send_me = file.dos;
    for (char& c : send_me)
        c = ascii_lower(c);
    if (file.real == send_me || os.same_file(send_me, file.real)) return send_me;
    return file.real;
}

void transfer_run(Console& con, Platform& os, Catalogue& cat) {
    sort_by_name(cat);
    const SendList& list = cat.marks;
    draw_frame(con);
    show_real_name(con, NamedFile{}); // no file is highlighted while the batch goes
    if (list.total_send == 0) draw_whoops(con);
    std::vector<Failure> failed;
    std::vector<Renamed> renamed;
    for (int counter = 0; counter < list.total_send; ++counter) {
        const SendEntry& entry = list.send_files[counter];
        const NamedFile& file = cat.named[entry.row][entry.col];
        draw_progress(con, cat.files[entry.row][entry.col], list.total_send - counter - 1);
        show_real_name(con, file);
        const std::string argument = sender_argument(file, os);
        FileReport report(con, os, argument);
        const RunResult result = os.spawnlp("send.exe", argument, report);
        const channel::Reader& said = report.said();
        if (!result.succeeded())
            failed.push_back(
                {file, result, reason_alone(own_words(said, result), {argument, file.real})});
        else if (report.renamed() || !said.note().empty())
            renamed.push_back({file, report.renamed() ? said.sent_as() : "", said.note()});
    }
    show_real_name(con, NamedFile{}); // the notices name the files themselves
    if (!failed.empty()) warn_failures(con, os, failed, list.total_send);
    if (!renamed.empty())
        list_renamed(con, os, renamed, list.total_send, failed.empty());
    else if (failed.empty())
        play(os, chime());
}

} // namespace skein
