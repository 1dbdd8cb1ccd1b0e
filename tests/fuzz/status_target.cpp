// A sender's status channel fuzzed: the reader, the text shown from it, the bar and warning.
#include "fuzz_support.hpp"
#include "fuzz_targets.hpp"

#include "channel/reader.hpp"
#include "fake_platform.hpp"
#include "transfer/failure_warning.hpp"
#include "transfer/progress_bar.hpp"
#include "translation/shown_text.hpp"

#include <cstdlib>
#include <string_view>

namespace skein::fuzz {

void status_channel(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return;
    // The first byte sets the chunks the rest comes in, as reads of a pipe would split it.
    const std::size_t chunk = data[0] + 1u;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    channel::Reader status;
    Console con;
    con.window(11, 5, 69, 18);
    ProgressBar bar;
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
        status.feed(bytes.substr(at, chunk));
        require(status.done() <= status.total());
        require(status.reason().size() < channel::max_line);
        require(status.sent_as().size() < channel::max_line);
        bar.draw(con, status, static_cast<std::int64_t>(at));
    }
    for (const std::string* text : {&status.reason(), &status.sent_as()}) {
        const std::string shown = shown_text(*text, chunk);
        require(shown.size() <= chunk);
        for (const char c : shown)
            require(static_cast<unsigned char>(c) >= 0x20);
    }
    test::FakePlatform os(con);
    os.typed_later = {13};
    Failure f{{}, {RunResult::Outcome::exited, 1}, status.reason()};
    warn_failures(con, os, {f, f}, 2);
    require(con.cursor_col() == 36 && con.cursor_row() == 6); // nothing moved it off "WARNING!"
}

} // namespace skein::fuzz
