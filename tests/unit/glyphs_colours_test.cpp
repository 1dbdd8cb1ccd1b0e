// Code page 437 and the DOS colours as the terminal shows them.
#include "translation/colours.hpp"
#include "translation/glyphs.hpp"

#include <array>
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

// A program's own screen shown on the PC's: each character back to its byte.
TEST(Glyphs, UnicodeGoesBackToTheByteThatShowsIt) {
    for (int c = 1; c < 256; ++c) {
        const auto byte = unicode_to_cp437(cp437_to_unicode(static_cast<std::uint8_t>(c)));
        ASSERT_TRUE(byte.has_value()) << c;
        // 0x00 and 0x20 both show a blank; the blank is 0x20.
        EXPECT_EQ(cp437_to_unicode(*byte), cp437_to_unicode(static_cast<std::uint8_t>(c))) << c;
    }
    EXPECT_EQ(unicode_to_cp437(U' '), 0x20);
    EXPECT_EQ(unicode_to_cp437(U'\u2191'), 0x18);         // the up arrow, a picture below 0x20
    EXPECT_EQ(unicode_to_cp437(U'\u20AC'), std::nullopt); // the euro sign is not there
    EXPECT_EQ(unicode_to_cp437(U'\0'), std::nullopt);
}

TEST(Glyphs, AsciiFallbackUsesLineDrawingForBoxes) {
    EXPECT_EQ(cp437_to_ascii(0xC9).ch, 'l');
    EXPECT_TRUE(cp437_to_ascii(0xC9).line_drawing);
    EXPECT_EQ(cp437_to_ascii(0xCD).ch, 'q');
    EXPECT_EQ(cp437_to_ascii('q').ch, 'q');
    EXPECT_FALSE(cp437_to_ascii('q').line_drawing);
    EXPECT_EQ(cp437_to_ascii(0x81).ch, '?');
    // A full block is solid everywhere as a reversed blank; the light shade stays lighter.
    EXPECT_EQ(cp437_to_ascii(0xDB).ch, ' ');
    EXPECT_TRUE(cp437_to_ascii(0xDB).reverse);
    EXPECT_FALSE(cp437_to_ascii(0xB0).reverse);
    EXPECT_FALSE(cp437_to_ascii(' ').reverse);
}

struct ColourCase {
    int attr;
    ColourForm form;
    TermColours expected;
};

void PrintTo(const ColourCase& c, std::ostream* os) {
    static constexpr const char* forms[] = {"eight", "sixteen", "nearest", "exact"};
    *os << "attribute " << c.attr << " in the " << forms[static_cast<int>(c.form)] << " form";
}

class Colours : public ::testing::TestWithParam<ColourCase> {};

TEST_P(Colours, MapDosToTheTerminalPalette) {
    const TermColours t = dos_colours(static_cast<std::uint8_t>(GetParam().attr), GetParam().form);
    const TermColours& e = GetParam().expected;
    EXPECT_EQ(t.fg, e.fg);
    EXPECT_EQ(t.bg, e.bg);
    EXPECT_EQ(t.bold, e.bold);
    EXPECT_EQ(t.blink, e.blink);
}

constexpr ColourForm eight = ColourForm::eight, sixteen = ColourForm::sixteen,
                     nearest = ColourForm::nearest, exact = ColourForm::exact;

INSTANTIATE_TEST_SUITE_P(
    Table, Colours,
    ::testing::Values(ColourCase{14 + 16 * 1, sixteen, {11, 4, false, false}}, // yellow on blue
                      ColourCase{14 + 16 * 1, eight, {3, 4, true, false}},
                      ColourCase{15 + 16 * 3, sixteen, {15, 6, false, false}}, // white on cyan
                      ColourCase{143 + 16 * 3, sixteen, {15, 6, false, true}}, // blinking white
                      ColourCase{132 + 16 * 3, eight, {1, 6, false, true}},    // blinking red
                      ColourCase{15 + 16 * 4, eight, {7, 1, true, false}},     // white on red
                      ColourCase{15 + 16 * 6, sixteen, {15, 3, false, false}}, // white on brown
                      ColourCase{10, sixteen, {10, 0, false, false}},
                      ColourCase{12, eight, {1, 0, true, false}},
                      ColourCase{1 + 16 * 3, sixteen, {4, 6, false, false}},
                      ColourCase{0, eight, {0, 0, false, false}},
                      // with 8 colours a bright colour never takes its background's base
                      ColourCase{14 + 16 * 6, eight, {7, 3, true, false}}, // yellow on brown
                      ColourCase{14 + 16 * 6, sixteen, {11, 3, false, false}},
                      ColourCase{143 + 16 * 7, eight, {0, 7, true, true}}, // blinking white on grey
                      ColourCase{8, eight, {7, 0, true, false}},           // dark grey on black
                      ColourCase{9 + 16 * 1, eight, {7, 4, true, false}},  // light blue on blue
                      ColourCase{11 + 16 * 3, eight, {7, 6, true, false}}, // light cyan on cyan
                      ColourCase{11 + 16 * 1, eight, {6, 4, true, false}}, // light cyan on blue
                      // the fixed palette entries nearest the PC's, brown #AA5500 as #AF5F00
                      ColourCase{14 + 16 * 6, nearest, {227, 130, false, false}},
                      ColourCase{143 + 16 * 1, nearest, {231, 19, false, true}},
                      ColourCase{7 + 16 * 0, nearest, {248, 16, false, false}},
                      ColourCase{8 + 16 * 3, nearest, {240, 37, false, false}},
                      // the PC's own values
                      ColourCase{14 + 16 * 6, exact, {0xFFFF55, 0xAA5500, false, false}},
                      ColourCase{143 + 16 * 7, exact, {0xFFFFFF, 0xAAAAAA, false, true}},
                      ColourCase{9 + 16 * 0, exact, {0x5555FF, 0x000000, false, false}}));

TEST(Colours, NearestEntriesAreTheNearestOfTheFixedPalette) {
    // Entries 16 to 231 are a cube of six levels, 232 to 255 a ramp of greys.
    const auto rgb_of = [](int index) {
        static constexpr int level[6] = {0, 95, 135, 175, 215, 255};
        if (index >= 232) {
            const int g = 8 + 10 * (index - 232);
            return std::array<int, 3>{g, g, g};
        }
        const int i = index - 16;
        return std::array<int, 3>{level[i / 36], level[i / 6 % 6], level[i % 6]};
    };
    for (int dos = 0; dos < 16; ++dos) {
        const int exact_rgb = dos_colours(static_cast<std::uint8_t>(dos), exact).fg;
        const std::array<int, 3> want{exact_rgb >> 16, (exact_rgb >> 8) & 0xFF, exact_rgb & 0xFF};
        const auto distance = [&](int index) {
            const std::array<int, 3> c = rgb_of(index);
            int d = 0;
            for (std::size_t k = 0; k < c.size(); ++k)
                d += (c[k] - want[k]) * (c[k] - want[k]);
            return d;
        };
        int best = 16;
        for (int index = 17; index < 256; ++index)
            if (distance(index) < distance(best)) best = index;
        EXPECT_EQ(dos_colours(static_cast<std::uint8_t>(dos), nearest).fg, best) << dos;
    }
}

// The other way, for a program's own screen: ANSI's order to the PC's, and any colour to the
// nearest of the PC's, a background among the first eight.
TEST(Colours, TerminalColoursGoBackToTheNearestDosColour) {
    const int dos_of_ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int ansi = 0; ansi < 16; ++ansi)
        EXPECT_EQ(dos_colour_of_ansi(ansi), dos_of_ansi[ansi]) << ansi;
    const struct {
        int rgb, count, dos;
    } cases[] = {
        {0xAA5500, 16, 6},  {0xAF5F00, 16, 6}, {0xFFFFFF, 16, 15}, {0xFFFFFF, 8, 7},
        {0xFF4040, 16, 12}, {0xFF0000, 8, 4},  {0x101010, 16, 0},  {0x00AFAF, 16, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nearest_dos_colour(c.rgb, c.count), c.dos) << std::hex << c.rgb << " " << c.count;
}

TEST(Colours, FormFollowsWhatTheTerminalSaysAndTheUsersChoice) {
    struct Case {
        int colours;
        bool takes_24_bit, own_palette;
        ColourForm form;
    };
    const Case cases[] = {
        {0, false, false, eight},      {8, false, false, eight},
        {8, true, false, eight}, // an 8-colour terminal is taken at its word
        {16, true, false, sixteen},    {88, false, false, sixteen},
        {256, false, false, nearest},  {256, true, false, exact},
        {256, false, true, sixteen},   {256, true, true, sixteen},
        {1 << 24, true, false, exact},
    };
    for (const Case& c : cases)
        EXPECT_EQ(colour_form(c.colours, c.takes_24_bit, c.own_palette), c.form)
            << c.colours << " " << c.takes_24_bit << " " << c.own_palette;
}

} // namespace
} // namespace skein
