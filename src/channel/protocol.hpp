// The status channel a sender reports on to Skeinport: where it is, the lines on it and their
// bounds, and the writing of one line. Skeinport reads it and send.exe writes it by these.
//
// The channel, version 1: Skeinport passes the write end of a pipe to the sender as descriptor
// `fd` and names it in the sender's environment as SKEINPORT_STATUS_FD=3. A sender writes text
// lines to it, each a keyword, one blank and its arguments, ended by a newline:
//   progress DONE TOTAL   bytes of the current file delivered so far, and in all (decimal)
//   sent-as NAME          the name the file was delivered under, when it differs from its own
//   error REASON          why the file did not arrive, one line of text
//   note TEXT             what else the user should know of a file that arrived, such as a
//                         disk image made new for it: shown after the batch
//   version N             optional, first: the version of the lines that follow (1 here)
// Lines of other keywords are ignored, so later versions may add some.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace skein::channel {

inline constexpr char variable[] = "SKEINPORT_STATUS_FD";
inline constexpr int fd = 3;

// The longest line a reader takes, newline included; a longer one is dropped whole. Within
// PIPE_BUF, so that a line is written to the pipe in one piece.
inline constexpr std::size_t max_line = 1024;

// Progress lines come at most this often, and the last one (done == total) always: the reader
// shows a bar, not a log.
inline constexpr int progress_interval_ms = 100;

namespace keyword {
inline constexpr std::string_view progress = "progress";
inline constexpr std::string_view sent_as = "sent-as";
inline constexpr std::string_view error = "error";
inline constexpr std::string_view note = "note";
inline constexpr std::string_view version = "version";
} // namespace keyword

inline constexpr std::string_view version = "1";

// The line for `keyword` and `text`, newline included: a newline or carriage return in `text`
// becomes a blank, so it cannot start a line of its own, and a text too long for a reader
// loses its tail, so its line still arrives.
std::string line_of(std::string_view keyword, std::string_view text);

} // namespace skein::channel
