// ncurses' keys through the binding's table and the decoder to the DOS codes the program reads.
#include "bindings/curses_keys.hpp"
#include "translation/key_decoder.hpp"

#include <curses.h>
#include <gtest/gtest.h>
#include <vector>

namespace skein {
namespace {

TEST(CursesKeys, ReachTheProgramAsTheirDosCodes) {
    const std::vector<std::pair<int, std::vector<int>>> cases = {
        {'a', {'a'}},          {0, {0, 3}},           {255, {255}},         {KEY_ENTER, {13}},
        {KEY_BACKSPACE, {8}},  {KEY_UP, {0, 72}},     {KEY_NPAGE, {0, 81}}, {KEY_DC, {0, 83}},
        {KEY_A1, {0, 71}},     {KEY_B2, {0, 76}},     {KEY_C3, {0, 81}},    {KEY_BTAB, {0, 15}},
        {KEY_FIND, {0, 71}},   {KEY_SELECT, {0, 79}}, {KEY_F(1), {0, 59}},  {KEY_F(13), {0, 84}},
        {KEY_F(60), {0, 140}}, {KEY_F(61), {}},       {KEY_MOUSE, {}},      {KEY_RESIZE, {}},
    };
    for (const auto& [curses, dos] : cases) {
        const DosKey k = dos_key(terminal_key_of(curses));
        EXPECT_EQ(std::vector<int>(k.codes, k.codes + k.count), dos) << curses;
    }
    EXPECT_EQ(terminal_key_of(ERR), terminal_key::none);
}

} // namespace
} // namespace skein
