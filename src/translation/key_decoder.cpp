// The table of terminal keys to DOS codes, and dropping of unknown sequences.
#include "translation/key_decoder.hpp"

#include "platform/key_codes.hpp"
#include "translation/ascii_case.hpp"

namespace skein {

namespace {

DosKey one(int code) {
    return DosKey{1, {code, 0}};
}
DosKey extended(int scan) {
    return DosKey{2, {key::extended, scan}};
}

struct KeyScan {
    int key;
    int scan;
};

namespace tk = terminal_key;

// Cursor and editing keys, the keypad's included.
constexpr KeyScan editing_keys[] = {
    {tk::up, scan::up},
    {tk::down, scan::down},
    {tk::left, scan::left},
    {tk::right, scan::right},
    {tk::page_up, scan::page_up},
    {tk::page_down, scan::page_down},
    {tk::home, scan::home},
    {tk::end, scan::end},
    {tk::insert, scan::insert},
    {tk::del, scan::del},
    {tk::keypad_upper_left, scan::home},
    {tk::keypad_upper_right, scan::page_up},
    {tk::keypad_centre, scan::keypad_5},
    {tk::keypad_lower_left, scan::end},
    {tk::keypad_lower_right, scan::page_down},
    {tk::back_tab, scan::shift_tab},
    {tk::find, scan::home},
    {tk::select, scan::end},
};

// Function keys, numbered as terminal_key has them; DOS gives F1..F10 and F11, F12 separate
// ranges.
int function_scan(int n) {
    const int group = (n - 1) / 12; // 0 plain, 1 shift, 2 control, 3 control-shift, 4 alt
    const int f = (n - 1) % 12 + 1;
    static constexpr int low[] = {scan::f1, scan::shift_f1, scan::ctrl_f1, 0, scan::alt_f1};
    static constexpr int high[] = {scan::f11, scan::shift_f11, scan::ctrl_f11, 0, scan::alt_f11};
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
    } rows[] = {{"1234567890", scan::alt_1},
                {"QWERTYUIOP", scan::alt_q},
                {"ASDFGHJKL", scan::alt_a},
                {"ZXCVBNM", scan::alt_z}};
    if (c == ' ') return one(key::space); // Alt with the space bar is a plain space on the PC
    const char upper = ascii_upper(static_cast<char>(c));
    for (const auto& row : rows)
        for (int i = 0; row.keys[i] != '\0'; ++i)
            if (row.keys[i] == upper) return extended(row.first_scan + i);
    return DosKey{}; // Alt with punctuation: no key the program knows
}

} // namespace

DosKey dos_key(int key) {
    if (key == '\r' || key == tk::enter) return one(key::enter);
    if (key == 127 || key == tk::backspace) return one(key::backspace);
    // Ctrl-@ is an extended key on the PC; a bare 0 would swallow the next key.
    if (key == 0) return extended(scan::ctrl_at);
    if (key >= 0 && key <= 255) return one(key);
    if (key >= tk::function + 1 && key <= tk::function + 60) {
        const int code = function_scan(key - tk::function);
        return code ? extended(code) : DosKey{};
    }
    for (const KeyScan& k : editing_keys)
        if (k.key == key) return extended(k.scan);
    return DosKey{};
}

int KeyDecoder::next() {
    const int key = read_ahead_ != tk::none ? read_ahead_ : next_now_();
    read_ahead_ = tk::none;
    return key;
}

void KeyDecoder::drop_bytes(int n) {
    for (int i = 0; i < n; ++i)
        next_now_();
}

// Parameter and intermediate bytes up to the final byte, which ends a CSI sequence.
void KeyDecoder::drop_parameters() {
    for (int c = next_now_(); c != tk::none; c = next_now_())
        if (c >= 0x40 && c <= 0x7E) return;
}

void KeyDecoder::drop_sequence(int introducer) {
    if (introducer == 'O') {
        next_now_();
        return;
    }
    const int first = next_now_();
    if (first == 'M') { // a mouse report of the oldest kind: button, column, row
        drop_bytes(3);
        return;
    }
    if (first >= 0x40 && first <= 0x7E) return;
    if (first != tk::none) drop_parameters();
}

// A control string's bytes from `c` up to its end: ST (ESC \\), or BEL as OSC replies may end;
// CAN and SUB cancel it, and an ESC that starts no ST ends it with the byte after.
void KeyDecoder::drop_string(int c) {
    for (; c != tk::none; c = next_now_()) {
        if (c == '\a' || c == 0x18 || c == 0x1A) return;
        if (c == key::esc) {
            next_now_();
            return;
        }
    }
}

namespace {

// What ESC followed by `c` introduces: a string that ends in ST (DCS, OSC, APC, PM).
bool string_introducer(int c) {
    return c == 'P' || c == ']' || c == '_' || c == '^';
}

} // namespace

DosKey KeyDecoder::after_escape(bool typed_ahead) {
    const int next = next_now_();
    if (next == '[' || next == 'O') {
        drop_sequence(next);
        return DosKey{};
    }
    // A reply's string comes whole, while Alt with P (or ]) typed alone has nothing after it.
    if (string_introducer(next)) {
        if (const int first = next_now_(); first != tk::none) {
            drop_string(first);
            return DosKey{};
        }
    }
    if (next >= ' ' && next <= '~' && !typed_ahead) return alt_key(next);
    read_ahead_ = next; // ESC alone, or ESC before a key that is no Alt combination
    return one(key::esc);
}

std::optional<DosKey> KeyDecoder::decode(bool typed_ahead) {
    const int key = next();
    if (key == tk::none) return std::nullopt;
    if (key == key::esc) return after_escape(typed_ahead);
    if (key == tk::mouse_x10) {
        drop_bytes(3);
        return DosKey{};
    }
    if (key == tk::mouse_sgr) {
        drop_parameters();
        return DosKey{};
    }
    return dos_key(key);
}

} // namespace skein
