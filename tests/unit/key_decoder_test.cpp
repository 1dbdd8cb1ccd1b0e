// Terminal keys to DOS key codes.
#include "translation/key_decoder.hpp"

#include <deque>
#include <gtest/gtest.h>
#include <optional>
#include <string_view>
#include <vector>

namespace skein {
namespace {

namespace tk = terminal_key;

constexpr int F(int n) {
    return tk::function + n;
}

struct KeyCase {
    std::vector<int> input; // the terminal's keys
    std::vector<int> dos;   // the codes the program reads
};

void PrintTo(const KeyCase& k, std::ostream* os) {
    *os << "keys " << ::testing::PrintToString(k.input);
}

// The codes the program reads for the terminal's keys `input`, all pending at once.
std::vector<int> decoded(const std::vector<int>& input, bool typed_ahead) {
    std::deque<int> pending(input.begin(), input.end());
    KeyDecoder decoder([&] {
        if (pending.empty()) return terminal_key::none;
        const int k = pending.front();
        pending.pop_front();
        return k;
    });
    std::vector<int> out;
    while (const std::optional<DosKey> d = decoder.decode(typed_ahead))
        out.insert(out.end(), d->codes, d->codes + d->count);
    return out;
}

class KeyDecoding : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyDecoding, TerminalKeysBecomeDosCodes) {
    EXPECT_EQ(decoded(GetParam().input, false), GetParam().dos);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeyDecoding,
    ::testing::Values(
        KeyCase{{'\r'}, {13}}, KeyCase{{tk::enter}, {13}}, KeyCase{{27}, {27}},
        KeyCase{{' '}, {32}}, KeyCase{{3}, {3}}, KeyCase{{0}, {0, 3}}, KeyCase{{'M'}, {77}},
        KeyCase{{F(1)}, {0, 59}}, KeyCase{{F(10)}, {0, 68}}, KeyCase{{F(11)}, {0, 133}},
        KeyCase{{F(12)}, {0, 134}}, KeyCase{{F(13)}, {0, 84}}, // shift F1
        KeyCase{{F(18)}, {0, 89}},                             // shift F6
        KeyCase{{F(24)}, {0, 136}},                            // shift F12
        KeyCase{{F(25)}, {0, 94}},                             // control F1
        KeyCase{{F(55)}, {0, 110}},                            // alt F7
        KeyCase{{F(60)}, {0, 140}},                            // alt F12
        KeyCase{{F(40)}, {}},                                  // control-shift: no DOS code
        KeyCase{{tk::up}, {0, 72}}, KeyCase{{tk::down}, {0, 80}}, KeyCase{{tk::left}, {0, 75}},
        KeyCase{{tk::right}, {0, 77}}, KeyCase{{tk::page_up}, {0, 73}},
        KeyCase{{tk::page_down}, {0, 81}}, KeyCase{{tk::home}, {0, 71}},
        KeyCase{{tk::end}, {0, 79}}, KeyCase{{tk::insert}, {0, 82}}, KeyCase{{tk::del}, {0, 83}},
        KeyCase{{tk::other}, {}}, KeyCase{{tk::backspace}, {8}}, KeyCase{{127}, {8}},
        KeyCase{{tk::back_tab}, {0, 15}},
        // the keypad with Num Lock off
        KeyCase{{tk::keypad_upper_left}, {0, 71}}, KeyCase{{tk::keypad_upper_right}, {0, 73}},
        KeyCase{{tk::keypad_centre}, {0, 76}}, KeyCase{{tk::keypad_lower_left}, {0, 79}},
        KeyCase{{tk::keypad_lower_right}, {0, 81}},
        // an unknown CSI sequence vanishes whole, the key after it survives
        KeyCase{{27, '[', '9', '9', ';', '5', '~', 'x'}, {'x'}}, KeyCase{{27, 'O', 'Z', ' '}, {32}},
        // ESC with a printable key at once is Alt with it: letters and digits by scan code
        KeyCase{{27, 'Y'}, {0, 21}}, KeyCase{{27, 'y'}, {0, 21}}, KeyCase{{27, 'q'}, {0, 16}},
        KeyCase{{27, 'p'}, {0, 25}}, KeyCase{{27, 'a'}, {0, 30}}, KeyCase{{27, 'L'}, {0, 38}},
        KeyCase{{27, 'z'}, {0, 44}}, KeyCase{{27, 'x'}, {0, 45}}, KeyCase{{27, 'm'}, {0, 50}},
        KeyCase{{27, '1'}, {0, 120}}, KeyCase{{27, '9'}, {0, 128}}, KeyCase{{27, '0'}, {0, 129}},
        KeyCase{{27, ' '}, {32}}, KeyCase{{27, '-', 'x'}, {'x'}}, KeyCase{{27, 'P'}, {0, 25}},
        // ESC before anything else stays ESC, and the key after it is its own
        KeyCase{{27, 27}, {27, 27}}, KeyCase{{27, 27, 'y'}, {27, 0, 21}},
        KeyCase{{27, '\r'}, {27, 13}}, KeyCase{{27, tk::up}, {27, 0, 72}}));

// Keys queued while nobody read them have lost their timing: ESC then Y typed during a batch is
// the exit box and its answer, not Alt-Y; sequences still go whole.
TEST(KeyDecoding, TypedAheadEscapeIsEscapeBeforeItsKey) {
    const struct {
        std::vector<int> input, dos;
    } cases[] = {{{27, 'y'}, {27, 'y'}},
                 {{27, 'Y', 27, 'n'}, {27, 'Y', 27, 'n'}},
                 {{27, '[', '9', '9', '~', 'x'}, {'x'}},
                 {{27, tk::up}, {27, 0, 72}}};
    for (const auto& c : cases)
        EXPECT_EQ(decoded(c.input, true), c.dos);
}

// A terminal's bytes as the keys it sends.
std::vector<int> bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

// Reports the terminal sends, unasked or in reply to a program's query, are no keys: each goes
// whole, read at once or typed ahead, and the key after it is read as typed.
TEST(KeyDecoding, TerminalReportsGoWhole) {
    const struct {
        const char* what;
        std::vector<int> input;
    } reports[] = {
        {"cursor position", bytes("\x1b[12;40R")},
        {"DCS", bytes("\x1bP1$r0;1 q\x1b\\")},
        {"DCS, empty", bytes("\x1bP\x1b\\")},
        {"OSC ended by BEL", bytes("\x1b]11;rgb:0000/0000/aaaa\a")},
        {"OSC ended by ST", bytes("\x1b]10;rgb:ffff/ffff/ffff\x1b\\")},
        {"OSC cancelled", bytes("\x1b]0;ti\x18")},
        {"APC", bytes("\x1b_Gi=1;OK\x1b\\")},
        {"focus in", bytes("\x1b[I")},
        {"focus out", bytes("\x1b[O")},
        {"X10 mouse", bytes("\x1b[M !!")},
        {"SGR mouse press", bytes("\x1b[<0;10;5M")},
        {"SGR mouse release", bytes("\x1b[<0;10;5m")},
        {"urxvt mouse", bytes("\x1b[32;10;5M")},
        {"terminal version", bytes("\x1b[>41;390;0c")},
        {"X10 mouse, its start a key", {tk::mouse_x10, ' ', '!', '!'}},
        {"SGR mouse, its start a key", {tk::mouse_sgr, '0', ';', '1', '0', ';', '5', 'M'}},
    };
    for (const auto& r : reports) {
        for (const bool typed_ahead : {false, true}) {
            std::vector<int> input = r.input;
            input.push_back('x');
            EXPECT_EQ(decoded(input, typed_ahead), std::vector<int>{'x'})
                << r.what << (typed_ahead ? ", typed ahead" : "");
        }
    }
}

} // namespace
} // namespace skein
