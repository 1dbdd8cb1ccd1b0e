// The DOS key codes the program reads: single codes, and the scan codes of extended keys.
#pragma once

namespace skein {

// A key that gives one code.
namespace key {
constexpr int ctrl_a = 1;
constexpr int backspace = 8;
constexpr int enter = 13;
constexpr int esc = 27;
constexpr int space = 32;
// First code of an extended key; its scan code follows on the next read.
constexpr int extended = 0;
} // namespace key

// Second codes of extended keys.
namespace scan {
constexpr int ctrl_at = 3; // Ctrl-@, which the PC gives as an extended key
constexpr int shift_tab = 15;
constexpr int alt_q = 16; // Alt with the letters of the keyboard's top row, Q..P, are 16..25
constexpr int alt_a = 30; // with the middle row, A..L, 30..38
constexpr int alt_z = 44; // with the bottom row, Z..M, 44..50
constexpr int f1 = 59;    // F1..F10 are 59..68
constexpr int home = 71;
constexpr int up = 72;
constexpr int page_up = 73;
constexpr int left = 75;
constexpr int keypad_5 = 76;
constexpr int right = 77;
constexpr int end = 79;
constexpr int down = 80;
constexpr int page_down = 81;
constexpr int insert = 82;
constexpr int del = 83;
constexpr int shift_f1 = 84; // shifted F1..F10 are 84..93
constexpr int ctrl_f1 = 94;  // with control, 94..103
constexpr int alt_f1 = 104;  // with alt, 104..113
constexpr int alt_1 = 120;   // Alt+1..Alt+9, Alt+0 are 120..129
constexpr int f11 = 133;     // F11, F12: 133, 134; shifted 135, 136; control 137, 138; alt 139, 140
constexpr int shift_f11 = 135;
constexpr int ctrl_f11 = 137;
constexpr int alt_f11 = 139;
} // namespace scan

} // namespace skein
