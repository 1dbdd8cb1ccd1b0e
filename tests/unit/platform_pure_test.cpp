// The pure parts of the platform: glyphs, colours, the bell rule, PATH search.
#include "bindings/process.hpp"
#include "fake_platform.hpp"
#include "sound/tunes.hpp"
#include "translation/colours.hpp"
#include "translation/glyphs.hpp"
#include "translation/speaker.hpp"
#include "translation/square_wave.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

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
            for (int k = 0; k < 3; ++k)
                d += (c[k] - want[k]) * (c[k] - want[k]);
            return d;
        };
        int best = 16;
        for (int index = 17; index < 256; ++index)
            if (distance(index) < distance(best)) best = index;
        EXPECT_EQ(dos_colours(static_cast<std::uint8_t>(dos), nearest).fg, best) << dos;
    }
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

// Plays the real tunes on a speaker, as the real platform does, on a clock that the delays
// advance, and a wait for a key by the time the user takes to press it (none for a key typed
// ahead).
class TunePlatform final : public Platform {
  public:
    TunePlatform(Speaker& s, long long& clock, int key_ms)
        : s_(s), clock_(clock), key_ms_(key_ms) {}
    int getch() override {
        clock_ += key_ms_;
        return 13;
    }
    void flush_keys() override {} // every key comes when it is waited for: none waits before
    void for_each_plain_file(const std::function<void(std::string_view)>&) override {}
    bool same_file(const std::string&, const std::string&) override { return false; }
    RunResult spawnlp(const std::string&, const std::string&, SenderListener&) override {
        return {};
    }
    std::int64_t monotonic_ms() override { return 0; }
    void sound(int hz) override { s_.sound(hz); }
    void nosound() override { s_.nosound(); }
    void delay(int ms) override {
        s_.elapse(ms);
        clock_ += ms;
    }
    [[noreturn]] void exit(int) override { std::abort(); }

  private:
    Speaker& s_;
    long long& clock_;
    int key_ms_;
};

enum class Tune { chime, beeps };

struct BellCase {
    std::vector<Tune> tunes; // each after a key is read
    int bells;
    int key_ms = 300; // how long each key takes to come
};

class Bells : public ::testing::TestWithParam<BellCase> {};

TEST_P(Bells, RingOnceForTheChimeAndOnceForEachBeep) {
    long long clock = 0;
    int rings = 0;
    Speaker speaker([] { return nullptr; }, [&] { ++rings; }, [&] { return clock; });
    TunePlatform os(speaker, clock, GetParam().key_ms);
    for (Tune t : GetParam().tunes) {
        os.getch();
        if (t == Tune::chime)
            play_chime(os);
        else
            play_three_beeps(os);
    }
    EXPECT_EQ(rings, GetParam().bells);
}

INSTANTIATE_TEST_SUITE_P(Sequences, Bells,
                         ::testing::Values(BellCase{{Tune::chime}, 1}, BellCase{{Tune::beeps}, 3},
                                           BellCase{{Tune::chime, Tune::beeps},
                                                    4}, // ESC after a batch
                                           BellCase{{Tune::chime, Tune::chime}, 2}, // two batches
                                           BellCase{{Tune::beeps, Tune::beeps}, 6}, // ESC, N, ESC
                                           BellCase{{Tune::chime, Tune::beeps, Tune::chime}, 5},
                                           // keys typed ahead: each tune still rings its own
                                           BellCase{{Tune::chime, Tune::chime}, 2, 0},
                                           BellCase{{Tune::chime, Tune::beeps}, 4, 0},
                                           BellCase{{Tune::beeps, Tune::beeps}, 6, 0}));

TEST(Speaker, ToneBelowWhatThePcCanPlayIsSilent) {
    long long clock = 0;
    int rings = 0;
    Speaker speaker([] { return nullptr; }, [&] { ++rings; }, [&] { return clock; });
    speaker.sound(18);
    EXPECT_EQ(rings, 0);
    speaker.sound(19);
    EXPECT_EQ(rings, 1);
}

// Renders what the speaker plays into one buffer, stretch by stretch.
struct Recording final : ToneSink {
    SquareWave wave;
    std::vector<std::int16_t> samples;
    std::vector<std::pair<int, int>> stretches; // hz, ms
    void play(int hz, int ms) override {
        stretches.emplace_back(hz, ms);
        wave.render(hz, ms, samples);
    }
};

// Frequency of a stretch of samples from its rising edges.
double measured_hz(const std::vector<std::int16_t>& s, long from, long to) {
    int rises = 0;
    for (long i = from + 1; i < to; ++i)
        rises += s[i - 1] < 0 && s[i] > 0;
    return rises * 1000.0 / ((to - from) * 1000.0 / SquareWave::rate);
}

TEST(Speaker, TunesRenderAsSquareWavesOfTheRightPitchAndLength) {
    auto sink = std::make_unique<Recording>();
    Recording& rec = *sink;
    long long clock = 0;
    int rings = 0;
    int opened = 0;
    Speaker speaker(
        [&]() -> std::unique_ptr<ToneSink> {
            ++opened;
            return std::move(sink);
        },
        [&] { ++rings; }, [&] { return clock; });
    EXPECT_EQ(opened, 0); // nothing is opened before the first tone
    TunePlatform os(speaker, clock, 300);
    play_chime(os);
    const std::size_t chime_samples = rec.samples.size();
    play_three_beeps(os);
    EXPECT_EQ(rings, 0); // with a sound device, no bell
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(chime_samples, 3075u * SquareWave::rate / 1000);
    EXPECT_EQ(rec.samples.size(), (3075u + 600u) * SquareWave::rate / 1000);
    long at = 0, ms_total = 0;
    for (auto [hz, ms] : rec.stretches) {
        ms_total += ms;
        const long end = ms_total * SquareWave::rate / 1000;
        if (hz == 0) {
            for (long i = at; i < end; ++i)
                ASSERT_EQ(rec.samples[i], 0);
        } else {
            EXPECT_NEAR(measured_hz(rec.samples, at, end), hz, hz * 0.03 + 25)
                << hz << " for " << ms;
        }
        at = end;
    }
    const std::vector<std::pair<int, int>> first = {{1000, 300}, {4000, 400}, {2500, 200}};
    EXPECT_TRUE(std::equal(first.begin(), first.end(), rec.stretches.begin()));
    const std::vector<std::pair<int, int>> beeps = {{3500, 100}, {0, 100},    {3500, 100},
                                                    {0, 100},    {3500, 100}, {0, 100}};
    EXPECT_TRUE(std::equal(beeps.begin(), beeps.end(), rec.stretches.end() - 6));
}

TEST(PathSearch, LooksOnlyWherePathSaysInOrder) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("skein_path_" + std::to_string(getpid()));
    fs::create_directories(root / "a");
    fs::create_directories(root / "b");
    fs::create_directories(root / "c" / "send.exe"); // a directory of that name is no program
    auto make = [](const fs::path& p, bool exec) {
        std::ofstream(p) << "#!/bin/sh\n";
        fs::permissions(p, exec ? fs::perms::owner_all : fs::perms::owner_read);
    };
    make(root / "a" / "send.exe", false); // not executable
    make(root / "b" / "send.exe", true);
    const std::string a = (root / "a").string(), b = (root / "b").string(),
                      c = (root / "c").string();
    EXPECT_EQ(process::find_on_path("send.exe", (c + ":" + a + ":" + b).c_str()),
              (root / "b" / "send.exe").string());
    EXPECT_EQ(process::find_on_path("send.exe", (a + ":" + c).c_str()), std::nullopt);
    const fs::path here = fs::current_path();
    fs::current_path(root / "b");
    EXPECT_EQ(process::find_on_path("send.exe", a.c_str()),
              std::nullopt); // never the current directory
    EXPECT_EQ(process::find_on_path("send.exe", (a + "::").c_str()), "./send.exe");
    EXPECT_EQ(process::find_on_path("send.exe", (a + ":.").c_str()), "./send.exe");
    fs::current_path(here);
    fs::remove_all(root);
}

} // namespace
} // namespace skein
