// The speaker: the bell rule when there is no sound device, and the tunes as square waves.
#include "platform/platform.hpp"
#include "sound/tunes.hpp"
#include "translation/speaker.hpp"
#include "translation/square_wave.hpp"

#include <algorithm>
#include <gtest/gtest.h>

namespace skein {
namespace {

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
    SearchPath search_path() override { return {}; }
    std::int64_t monotonic_ms() override { return 0; }
    void sound(int hz) override { s_.sound(hz); }
    void nosound() override { s_.nosound(); }
    void delay(int ms) override {
        s_.elapse(ms);
        clock_ += ms;
    }
    void delay_reading_keys(int ms, const std::function<bool(int)>&) override { delay(ms); }
    [[noreturn]] void exit(int) override { std::abort(); }

  private:
    Speaker& s_;
    long long& clock_;
    int key_ms_;
};

enum class Played { chime, beeps };

struct BellCase {
    std::vector<Played> tunes; // each after a key is read
    int bells;
    int key_ms = 300; // how long each key takes to come
};

void PrintTo(const BellCase& c, std::ostream* os) {
    for (const Played p : c.tunes)
        *os << (p == Played::chime ? "chime " : "beeps ");
    *os << "keys every " << c.key_ms << " ms";
}

class Bells : public ::testing::TestWithParam<BellCase> {};

TEST_P(Bells, RingOnceForTheChimeAndOnceForEachBeep) {
    long long clock = 0;
    int rings = 0;
    Speaker speaker([] { return nullptr; }, [&] { ++rings; }, [&] { return clock; });
    TunePlatform os(speaker, clock, GetParam().key_ms);
    for (const Played t : GetParam().tunes) {
        os.getch();
        play(os, t == Played::chime ? chime() : three_beeps());
    }
    EXPECT_EQ(rings, GetParam().bells);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, Bells,
    ::testing::Values(BellCase{{Played::chime}, 1}, BellCase{{Played::beeps}, 3},
                      BellCase{{Played::chime, Played::beeps}, 4}, // ESC after a batch
                      BellCase{{Played::chime, Played::chime}, 2}, // two batches
                      BellCase{{Played::beeps, Played::beeps}, 6}, // ESC, N, ESC
                      BellCase{{Played::chime, Played::beeps, Played::chime}, 5},
                      // keys typed ahead: each tune still rings its own
                      BellCase{{Played::chime, Played::chime}, 2, 0},
                      BellCase{{Played::chime, Played::beeps}, 4, 0},
                      BellCase{{Played::beeps, Played::beeps}, 6, 0}));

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
double measured_hz(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
    int rises = 0;
    for (std::size_t i = from + 1; i < to; ++i)
        rises += s[i - 1] < 0 && s[i] > 0;
    return rises * 1000.0 / (static_cast<double>(to - from) * 1000.0 / SquareWave::rate);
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
    play(os, chime());
    const std::size_t chime_samples = rec.samples.size();
    play(os, three_beeps());
    EXPECT_EQ(rings, 0); // with a sound device, no bell
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(chime_samples, 3075u * SquareWave::rate / 1000);
    EXPECT_EQ(rec.samples.size(), (3075u + 600u) * SquareWave::rate / 1000);
    std::size_t at = 0, ms_total = 0;
    for (auto [hz, ms] : rec.stretches) {
        ms_total += static_cast<std::size_t>(ms);
        const std::size_t end = ms_total * SquareWave::rate / 1000;
        if (hz == 0) {
            for (std::size_t i = at; i < end; ++i)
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

} // namespace
} // namespace skein
