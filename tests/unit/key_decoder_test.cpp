// Terminal keys, as ncurses reports them, to DOS key codes.
#include "translation/key_decoder.hpp"

#include <curses.h>
#include <deque>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace skein {
namespace {

struct KeyCase {
    std::vector<int> input; // what ncurses hands over
    std::vector<int> dos;   // the codes the program reads
};

class KeyDecoding : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyDecoding, TerminalKeysBecomeDosCodes) {
    std::deque<int> pending(GetParam().input.begin(), GetParam().input.end());
    auto next = [&] {
        if (pending.empty()) return ERR;
        const int k = pending.front();
        pending.pop_front();
        return k;
    };
    KeyDecoder decoder(next);
    std::vector<int> out;
    while (const std::optional<DosKey> d = decoder.decode())
        out.insert(out.end(), d->codes, d->codes + d->count);
    EXPECT_EQ(out, GetParam().dos);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeyDecoding,
    ::testing::Values(
        KeyCase{{'\r'}, {13}}, KeyCase{{KEY_ENTER}, {13}}, KeyCase{{27}, {27}},
        KeyCase{{' '}, {32}}, KeyCase{{3}, {3}}, KeyCase{{0}, {0, 3}}, KeyCase{{'M'}, {77}},
        KeyCase{{KEY_F(1)}, {0, 59}}, KeyCase{{KEY_F(10)}, {0, 68}}, KeyCase{{KEY_F(11)}, {0, 133}},
        KeyCase{{KEY_F(12)}, {0, 134}}, KeyCase{{KEY_F(13)}, {0, 84}}, // shift F1
        KeyCase{{KEY_F(18)}, {0, 89}},                                 // shift F6
        KeyCase{{KEY_F(24)}, {0, 136}},                                // shift F12
        KeyCase{{KEY_F(25)}, {0, 94}},                                 // control F1
        KeyCase{{KEY_F(55)}, {0, 110}},                                // alt F7
        KeyCase{{KEY_F(60)}, {0, 140}},                                // alt F12
        KeyCase{{KEY_F(40)}, {}},                                      // control-shift: no DOS code
        KeyCase{{KEY_UP}, {0, 72}}, KeyCase{{KEY_DOWN}, {0, 80}}, KeyCase{{KEY_LEFT}, {0, 75}},
        KeyCase{{KEY_RIGHT}, {0, 77}}, KeyCase{{KEY_PPAGE}, {0, 73}}, KeyCase{{KEY_NPAGE}, {0, 81}},
        KeyCase{{KEY_HOME}, {0, 71}}, KeyCase{{KEY_END}, {0, 79}}, KeyCase{{KEY_IC}, {0, 82}},
        KeyCase{{KEY_DC}, {0, 83}}, KeyCase{{KEY_MOUSE}, {}},
        // an unknown CSI sequence vanishes whole, the key after it survives
        KeyCase{{27, '[', '9', '9', ';', '5', '~', 'x'}, {'x'}}, KeyCase{{27, 'O', 'Z', ' '}, {32}},
        // ESC with a printable key at once is Alt with it: letters and digits by scan code
        KeyCase{{27, 'Y'}, {0, 21}}, KeyCase{{27, 'y'}, {0, 21}}, KeyCase{{27, 'q'}, {0, 16}},
        KeyCase{{27, 'p'}, {0, 25}}, KeyCase{{27, 'a'}, {0, 30}}, KeyCase{{27, 'L'}, {0, 38}},
        KeyCase{{27, 'z'}, {0, 44}}, KeyCase{{27, 'x'}, {0, 45}}, KeyCase{{27, 'm'}, {0, 50}},
        KeyCase{{27, '1'}, {0, 120}}, KeyCase{{27, '9'}, {0, 128}}, KeyCase{{27, '0'}, {0, 129}},
        KeyCase{{27, ' '}, {32}}, KeyCase{{27, '-', 'x'}, {'x'}},
        // ESC before anything else stays ESC, and the key after it is its own
        KeyCase{{27, 27}, {27, 27}}, KeyCase{{27, 27, 'y'}, {27, 0, 21}},
        KeyCase{{27, '\r'}, {27, 13}}, KeyCase{{27, KEY_UP}, {27, 0, 72}}));

} // namespace
} // namespace skein
