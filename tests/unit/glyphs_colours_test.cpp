// Code page 437 and the DOS colours as the terminal shows them.
#include "translation/colours.hpp"
#include "translation/glyphs.hpp"

#include <gtest/gtest.h>

namespace skein {
namespace {

TEST(Glyphs, TableCoversTheWholeCodePage) {
    const std::pair<std::uint8_t, char32_t> spots[] = {
        {0xC9, U'\u2554'}, {0xBB, U'\u2557'}, {0xCD, U'\u2550'}, {0xBA, U'\u2551'},
        {0xCC, U'\u2560'}, {0xB9, U'\u2563'}, {'A', U'A'},       {'~', U'~'},
        {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0xE0, U'\u03B1'}, {0xFE, U'\u25A0'},
        {0xFF, U'\u00A0'}};
    for (auto [cp437, unicode] : spots)
        EXPECT_EQ(cp437_to_unicode(cp437), unicode) << int(cp437);
    for (int c = 1; c < 256; ++c)
        EXPECT_NE(cp437_to_unicode(static_cast<std::uint8_t>(c)), U'\0') << c;
}

TEST(Glyphs, AsciiFallbackUsesLineDrawingForBoxes) {
    EXPECT_EQ(cp437_to_ascii(0xC9).ch, 'l');
    EXPECT_TRUE(cp437_to_ascii(0xC9).line_drawing);
    EXPECT_EQ(cp437_to_ascii(0xCD).ch, 'q');
    EXPECT_EQ(cp437_to_ascii('q').ch, 'q');
    EXPECT_FALSE(cp437_to_ascii('q').line_drawing);
    EXPECT_EQ(cp437_to_ascii(0x81).ch, '?');
}

struct ColourCase {
    int attr, colours;
    TermColours expected;
};

class Colours : public ::testing::TestWithParam<ColourCase> {};

TEST_P(Colours, MapDosToTheTerminalPalette) {
    const TermColours t =
        dos_colours(static_cast<std::uint8_t>(GetParam().attr), GetParam().colours);
    const TermColours& e = GetParam().expected;
    EXPECT_EQ(t.fg, e.fg);
    EXPECT_EQ(t.bg, e.bg);
    EXPECT_EQ(t.bold, e.bold);
    EXPECT_EQ(t.blink, e.blink);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Colours,
    ::testing::Values(ColourCase{14 + 16 * 1, 256, {11, 4, false, false}}, // yellow on blue
                      ColourCase{14 + 16 * 1, 8, {3, 4, true, false}},
                      ColourCase{15 + 16 * 3, 256, {15, 6, false, false}}, // white on cyan
                      ColourCase{143 + 16 * 3, 256, {15, 6, false, true}}, // blinking white
                      ColourCase{132 + 16 * 3, 8, {1, 6, false, true}},    // blinking red
                      ColourCase{15 + 16 * 4, 8, {7, 1, true, false}},     // white on red
                      ColourCase{15 + 16 * 6, 16, {15, 3, false, false}},  // white on brown
                      ColourCase{10, 256, {10, 0, false, false}},
                      ColourCase{12, 8, {1, 0, true, false}},
                      ColourCase{1 + 16 * 3, 256, {4, 6, false, false}},
                      ColourCase{0, 8, {0, 0, false, false}},
                      // with 8 colours a bright colour never takes its background's base
                      ColourCase{14 + 16 * 6, 8, {7, 3, true, false}}, // yellow on brown
                      ColourCase{14 + 16 * 6, 16, {11, 3, false, false}},
                      ColourCase{143 + 16 * 7, 8, {0, 7, true, true}},   // blinking white on grey
                      ColourCase{8, 8, {7, 0, true, false}},             // dark grey on black
                      ColourCase{9 + 16 * 1, 8, {7, 4, true, false}},    // light blue on blue
                      ColourCase{11 + 16 * 3, 8, {7, 6, true, false}},   // light cyan on cyan
                      ColourCase{11 + 16 * 1, 8, {6, 4, true, false}})); // light cyan on blue

} // namespace
} // namespace skein
