// The table of terminal keys to DOS codes, and dropping of unknown sequences.
#include "translation/key_decoder.hpp"

#include <curses.h>

namespace skein {

namespace {

DosKey one(int code) {
    return DosKey{1, {code, 0}};
}
DosKey extended(int scan) {
    return DosKey{2, {0, scan}};
}

struct KeyScan {
    int key;
    int scan;
};

// Cursor and editing keys, the keypad's included.
constexpr KeyScan editing_keys[] = {
    {KEY_UP, 0x48},    {KEY_DOWN, 0x50}, {KEY_LEFT, 0x4B},   {KEY_RIGHT, 0x4D}, {KEY_PPAGE, 0x49},
    {KEY_NPAGE, 0x51}, {KEY_HOME, 0x47}, {KEY_END, 0x4F},    {KEY_IC, 0x52},    {KEY_DC, 0x53},
    {KEY_A1, 0x47},    {KEY_A3, 0x49},   {KEY_B2, 0x4C},     {KEY_C1, 0x4F},    {KEY_C3, 0x51},
    {KEY_BTAB, 0x0F},  {KEY_FIND, 0x47}, {KEY_SELECT, 0x4F},
};

// Function keys: ncurses numbers shifted F1..F12 as F13..F24, control as F25..F36 and alt
// as F49..F60 (the xterm convention); DOS gives F1..F10 and F11, F12 separate ranges.
int function_scan(int n) {
    const int group = (n - 1) / 12; // 0 plain, 1 shift, 2 control, 3 control-shift, 4 alt
    const int f = (n - 1) % 12 + 1;
    static constexpr int low[] = {0x3B, 0x54, 0x5E, 0, 0x68};  // F1 of each group
    static constexpr int high[] = {0x85, 0x87, 0x89, 0, 0x8B}; // F11 of each group
    if (group > 4 || group == 3) return 0;
    return f <= 10 ? low[group] + f - 1 : high[group] + f - 11;
}

// Alt with a printable key, as the terminal sends it (ESC, then the key). The PC gives Alt with
// a letter or digit as an extended key carrying the key's scan code, whatever the shift state;
// the rows are the keyboard's own, each scan code one more than its left neighbour's.
DosKey alt_key(int c) {
    static constexpr struct {
        const char* keys;
        int first_scan;
    } rows[] = {{"QWERTYUIOP", 0x10}, {"ASDFGHJKL", 0x1E}, {"ZXCVBNM", 0x2C}, {"123456789", 0x78}};
    if (c == '0') return extended(0x81);
    if (c == ' ') return one(' '); // Alt with the space bar is a plain space on the PC
    const int upper = c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
    for (const auto& row : rows)
        for (int i = 0; row.keys[i] != '\0'; ++i)
            if (row.keys[i] == upper) return extended(row.first_scan + i);
    return DosKey{}; // Alt with punctuation: no key the program knows
}

} // namespace

DosKey dos_key(int key) {
    if (key == '\r' || key == KEY_ENTER) return one(13);
    if (key == 127 || key == KEY_BACKSPACE) return one(8);
    // Ctrl-@ is an extended key on the PC; a bare 0 would swallow the next key.
    if (key == 0) return extended(3);
    if (key >= 0 && key <= 255) return one(key);
    if (key >= KEY_F(1) && key <= KEY_F(60)) {
        const int scan = function_scan(key - KEY_F0);
        return scan ? extended(scan) : DosKey{};
    }
    for (const KeyScan& k : editing_keys)
        if (k.key == key) return extended(k.scan);
    return DosKey{};
}

int KeyDecoder::next() {
    const int key = read_ahead_ != ERR ? read_ahead_ : next_now_();
    read_ahead_ = ERR;
    return key;
}

void KeyDecoder::drop_sequence(int introducer) {
    if (introducer == 'O') {
        next_now_();
        return;
    }
    // CSI: parameter and intermediate bytes up to the final byte.
    for (int c = next_now_(); c != ERR; c = next_now_())
        if (c >= 0x40 && c <= 0x7E) return;
}

DosKey KeyDecoder::after_escape() {
    const int next = next_now_();
    if (next == '[' || next == 'O') {
        drop_sequence(next);
        return DosKey{};
    }
    if (next >= ' ' && next <= '~') return alt_key(next);
    read_ahead_ = next; // ESC alone, or ESC before a key that is no Alt combination
    return one(27);
}

std::optional<DosKey> KeyDecoder::decode() {
    const int key = next();
    if (key == ERR) return std::nullopt;
    if (key == 27) return after_escape();
    return dos_key(key);
}

} // namespace skein
