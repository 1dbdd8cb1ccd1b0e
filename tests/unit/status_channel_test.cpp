// The status channel both ways: lines as the sender writes them, read back as Skeinport reads them.
#include "channel/protocol.hpp"
#include "channel/reader.hpp"

#include <gtest/gtest.h>
#include <vector>

using namespace std::string_literals;

namespace skein {
namespace {

namespace kw = channel::keyword;

struct Written {
    std::string_view keyword;
    std::string text;
};

struct RoundTrip {
    const char* what;
    std::vector<Written> lines;
    std::string done_total; // "DONE/TOTAL", empty for no progress
    std::string sent_as, reason;
};

void PrintTo(const RoundTrip& c, std::ostream* os) {
    *os << c.what;
}

// A text that fills a line to the reader's bound, and one byte more.
const std::string longest_reason(channel::max_line - kw::error.size() - 2, 'r');
const std::string longest_name(channel::max_line - kw::sent_as.size() - 2, 'n');

const RoundTrip round_trips[] = {
    {"progress", {{kw::progress, "10 100"}}, "10/100", "", ""},
    {"a name and a reason",
     {{kw::sent_as, "A_B.TXT"}, {kw::error, "no room"}},
     "",
     "A_B.TXT",
     "no room"},
    {"the latest of each",
     {{kw::progress, "1 9"}, {kw::sent_as, "a"}, {kw::progress, "9 9"}, {kw::sent_as, "b"}},
     "9/9",
     "b",
     ""},
    {"a newline in a reason starts no line of its own",
     {{kw::error, "bad\nprogress 5 5"}},
     "",
     "",
     "bad progress 5 5"},
    {"carriage returns too", {{kw::error, "a\r\nb\r"}}, "", "", "a  b "},
    {"control bytes and UTF-8 travel as they are for the screen to escape",
     {{kw::sent_as, "caf\xc3\xa9\033[2J\0x"s}},
     "",
     "caf\xc3\xa9\033[2J\0x"s,
     ""},
    {"a reason that fills the line arrives whole",
     {{kw::error, longest_reason}},
     "",
     "",
     longest_reason},
    {"a longer reason loses its tail, not itself",
     {{kw::error, longest_reason + "tail"}, {kw::progress, "1 2"}},
     "1/2",
     "",
     longest_reason},
    {"so does a longer name", {{kw::sent_as, longest_name + "n"}}, "", longest_name, ""},
    {"the version first, then lines of it",
     {{kw::version, std::string(channel::version)}, {kw::progress, "3 4"}},
     "3/4",
     "",
     ""},
};

class Channel : public testing::TestWithParam<RoundTrip> {};

TEST_P(Channel, WhatTheSenderWritesIsWhatSkeinportReads) {
    const RoundTrip& c = GetParam();
    SCOPED_TRACE(c.what);
    channel::Reader reader;
    for (const Written& w : c.lines)
        reader.feed(channel::line_of(w.keyword, w.text));
    const std::string done_total =
        reader.has_progress() ? std::to_string(reader.done()) + "/" + std::to_string(reader.total())
                              : "";
    EXPECT_EQ(done_total, c.done_total);
    EXPECT_EQ(reader.sent_as(), c.sent_as);
    EXPECT_EQ(reader.reason(), c.reason);
}

INSTANTIATE_TEST_SUITE_P(RoundTrips, Channel, testing::ValuesIn(round_trips),
                         [](const auto& test_info) {
                             return "case" + std::to_string(test_info.index);
                         });

} // namespace
} // namespace skein
