// The status channel's reader against what a careless or hostile sender may write.
#include "channel/reader.hpp"

#include <gtest/gtest.h>
#include <optional>

using namespace std::string_literals;

namespace skein {
namespace {

struct Heard {
    bool has_progress;
    std::uint64_t done, total;
    std::string sent_as, reason;
    bool operator==(const Heard&) const = default;
};

Heard heard(const channel::Reader& s) {
    return {s.has_progress(), s.done(), s.total(), s.sent_as(), s.reason()};
}

void PrintTo(const Heard& h, std::ostream* os) {
    *os << (h.has_progress ? "progress " : "no progress ") << h.done << "/" << h.total
        << " sent-as '" << h.sent_as << "' reason '" << h.reason << "'";
}

struct Case {
    const char* what;
    std::string bytes;
    Heard expected;
    // Once the sender has ended, where a last line without its newline changes what is heard.
    std::optional<Heard> at_end = std::nullopt;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.what;
}

constexpr std::uint64_t max64 = UINT64_MAX;
const Heard nothing{false, 0, 0, "", ""};

const Case cases[] = {
    {"progress", "progress 10 100\n", {true, 10, 100, "", ""}},
    {"the latest progress counts", "progress 1 10\nprogress 7 10\n", {true, 7, 10, "", ""}},
    {"done beyond total is clamped", "progress 150 100\n", {true, 100, 100, "", ""}},
    {"an empty file", "progress 0 0\n", {true, 0, 0, "", ""}},
    {"the largest numbers",
     "progress 18446744073709551615 18446744073709551615\n",
     {true, max64, max64, "", ""}},
    {"a number out of range", "progress 18446744073709551616 1\n", nothing},
    {"a bad line leaves the last good one",
     "progress 3 9\nprogress 99999999999999999999 9\n",
     {true, 3, 9, "", ""}},
    {"a sign", "progress -1 10\n", nothing},
    {"hexadecimal", "progress 0x10 100\n", nothing},
    {"two blanks", "progress  1 10\n", nothing},
    {"one number", "progress 1\n", nothing},
    {"more than two", "progress 1 10 11\n", nothing},
    {"a trailing blank", "progress 1 10 \n", nothing},
    {"no newline yet", "progress 5 10", nothing, Heard{true, 5, 10, "", ""}},
    {"an overlong last line without its newline is dropped whole at the end too",
     "progress 1 2\nerror " + std::string(channel::max_line, 'x'),
     {true, 1, 2, "", ""}},
    {"keywords are case-sensitive", "PROGRESS 1 2\n", nothing},
    {"unknown keywords are skipped", "bogus 1 2\nprogress 3 4\n", {true, 3, 4, "", ""}},
    {"delivered name, the latest", "sent-as A\nsent-as B\n", {false, 0, 0, "B", ""}},
    {"reason, carriage return dropped", "error no room\r\n", {false, 0, 0, "", "no room"}},
    {"an empty reason", "error \n", nothing},
    {"a keyword alone", "error\n", nothing},
    {"control bytes are kept for the screen to escape",
     "error a\033[2J\0b\n"s,
     {false, 0, 0, "", "a\033[2J\0b"s}},
    {"version 1 first", "version 1\nprogress 1 10\n", {true, 1, 10, "", ""}},
    {"another version first: all ignored", "version 2\nprogress 1 10\nerror x\nsent-as y\n",
     nothing},
    {"a version line later changes nothing",
     "progress 1 10\nversion 2\nprogress 2 10\n",
     {true, 2, 10, "", ""}},
    {"an empty line first, then the version",
     "\nversion 2\nprogress 2 10\n",
     {true, 2, 10, "", ""}},
};

class Hostile : public testing::TestWithParam<Case> {};

TEST_P(Hostile, LinesAreReadTheSameWhateverTheSplit) {
    const Case& c = GetParam();
    SCOPED_TRACE(c.what);
    channel::Reader whole, bytewise;
    whole.feed(c.bytes);
    for (const char b : c.bytes)
        bytewise.feed(std::string_view(&b, 1));
    EXPECT_EQ(heard(whole), c.expected);
    EXPECT_EQ(heard(bytewise), c.expected);
    whole.finish();
    bytewise.finish();
    EXPECT_EQ(heard(whole), c.at_end.value_or(c.expected));
    EXPECT_EQ(heard(bytewise), c.at_end.value_or(c.expected));
}

INSTANTIATE_TEST_SUITE_P(ChannelReader, Hostile, testing::ValuesIn(cases),
                         [](const auto& test_info) {
                             return "case" + std::to_string(test_info.index);
                         });

TEST(ChannelReader, LineAtTheBoundIsTakenOneByteMoreIsDroppedWhole) {
    const std::string fits(channel::max_line - 1 - 6, 'x'); // "error " + text + "\n"
    channel::Reader s;
    s.feed("error " + fits + "\n");
    EXPECT_EQ(s.reason(), fits);
    s.feed("error " + fits + "y\nprogress 1 2\n");
    EXPECT_EQ(s.reason(), fits); // the long one did not replace it, nor did its tail
    EXPECT_EQ(s.done(), 1u);
}

TEST(ChannelReader, ALastLineWithoutItsNewlineIsReadWhenTheSenderEnds) {
    channel::Reader s;
    s.feed("progress 1 2\nerror no room");
    EXPECT_EQ(s.reason(), "");
    s.finish();
    EXPECT_EQ(s.reason(), "no room");
    channel::Reader overlong;
    overlong.feed("error " + std::string(channel::max_line, 'x'));
    overlong.finish();
    EXPECT_EQ(overlong.reason(), ""); // still dropped whole
}

TEST(ChannelReader, MegabyteLineIsSkippedToItsNewlineInAnyChunks) {
    const std::string line = "error " + std::string(1 << 20, 'z') + " progress 9 9\n";
    for (const std::size_t chunk : {std::size_t{1} << 20, std::size_t{4096}, std::size_t{7}}) {
        channel::Reader s;
        const std::string bytes = line + "progress 1 2\n";
        for (std::size_t at = 0; at < bytes.size(); at += chunk)
            s.feed(std::string_view(bytes).substr(at, chunk));
        EXPECT_EQ(heard(s), (Heard{true, 1, 2, "", ""})) << chunk;
    }
}

TEST(ChannelReader, FloodKeepsOnlyTheLatestAndCountsTheLines) {
    std::string flood;
    for (int i = 0; i <= 100000; ++i)
        flood += "progress " + std::to_string(i) + " 100000\n";
    channel::Reader s;
    for (std::size_t at = 0; at < flood.size(); at += 65536)
        s.feed(std::string_view(flood).substr(at, 65536));
    EXPECT_EQ(s.done(), 100000u);
    EXPECT_EQ(s.progress_lines(), 100001u);
}

} // namespace
} // namespace skein
