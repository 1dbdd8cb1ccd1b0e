// A sender's text on the code page 437 screen: mapped, escaped and cut, never moving the cursor.
#include "translation/shown_text.hpp"

#include <gtest/gtest.h>

namespace skein {
namespace {

struct Case {
    const char* text;
    std::size_t width;
    const char* shown;
};

const Case cases[] = {
    {"BOOT.BIN", 60, "BOOT.BIN"},
    {"caf\xc3\xa9 \xe2\x96\x88 \xc2\xa0", 60, "caf\x82 \xdb \xff"}, // what the code page has
    {"\xe2\x82\xac \xe2\x98\xba", 60, "? ?"}, // what it lacks; a picture below 0x20 is no glyph
    {"a\033[2Jb\n\r\b\a", 60, "a\\033[2Jb\\012\\015\\010\\007"},
    {"\x7f", 60, "\\177"},
    {"C:\\dir", 60, "C:\\\\dir"},
    {"\xff\xc3", 60, "\\xff\\xc3"},                              // no UTF-8, or cut short
    {"\xc0\xaf \xed\xa0\x80", 60, "\\xc0\\xaf \\xed\\xa0\\x80"}, // overlong, surrogate
    {"\xf4\x90\x80\x80", 60, "\\xf4\\x90\\x80\\x80"},            // past U+10FFFF
    {"abcdefghij", 10, "abcdefghij"},
    {"abcdefghijk", 10, "abcdefg..."},
    {"ab\033", 5, "ab..."},
    {"\033\033", 7, "\\033..."}, // an escape is cut whole or not at all
    {"abc", 2, "ab"},
    {"", 5, ""},
};

TEST(ShownText, MapsEscapesAndCuts) {
    for (const Case& c : cases)
        EXPECT_EQ(shown_text(c.text, c.width), c.shown) << c.text << " in " << c.width;
}

TEST(ShownText, NoByteBelowBlankReachesTheScreen) {
    std::string every;
    for (int b = 1; b < 256; ++b)
        every += static_cast<char>(b);
    const std::string shown = shown_text(every, 10000);
    for (const char c : shown)
        EXPECT_GE(static_cast<unsigned char>(c), 0x20);
}

} // namespace
} // namespace skein
