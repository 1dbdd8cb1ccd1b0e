// Start-up order, the passes of the main loop and the key dispatch.
#include "app/program.hpp"

#include "app/exit_box.hpp"
#include "app/help_screen.hpp"
#include "app/main_frame.hpp"
#include "app/title_screen.hpp"
#include "catalogue/send_list.hpp"
#include "platform/key_codes.hpp"
#include "transfer/transfer_run.hpp"

#include <string>

namespace skein {

namespace {

std::string overflow_notice(const Catalogue& cat) {
    if (cat.left_out == 0) return "";
    return "First 400 files listed, " + std::to_string(cat.left_out) +
           " left out: use -m PATTERN to choose.";
}

void start_pass(Program& p, const std::string& notice) {
    if (p.ch == key::enter) p.cursor.page = 1;
    draw_main_frame(p.con, notice.c_str());
    clear_marks(p.catalogue);
    show_page(p.con, p.catalogue, p.cursor);
}

// How a pass ends: with the marked files sent, or, from the help screen, with page 1 afresh.
enum class PassEnd { send, page_again };

// Reads and dispatches keys until RETURN ends the pass.
PassEnd read_keys(Program& p) {
    for (;;) {
        p.ch = static_cast<signed char>(p.os.getch());
        if (p.ch == key::esc) {
            terminate(p.con, p.os);
            p.cursor.page = 1;
            show_page(p.con, p.catalogue, p.cursor);
        }
        if (p.ch == key::space) toggle_mark(p.con, p.catalogue, p.cursor);
        if (p.ch == key::extended) {
            p.ch = static_cast<signed char>(p.os.getch());
            if (p.ch == scan::f1) {
                help_screen(p.con, p.os);
                p.ch = key::enter; // the RETURN that closed it
                return PassEnd::page_again;
            }
            navigate(p.con, p.catalogue, p.cursor, p.ch);
        }
        if (p.ch == key::enter) return PassEnd::send;
    }
}

} // namespace

void run_program(Program& p) {
    p.ch = static_cast<signed char>(title_screen(p.con, p.os));
    dir_routine(p.catalogue, p.cursor.page, p.os);
    const std::string notice = overflow_notice(p.catalogue);
    for (;;) {
        start_pass(p, notice);
        if (read_keys(p) == PassEnd::send) transfer_run(p.con, p.os, p.catalogue);
    }
}

} // namespace skein
