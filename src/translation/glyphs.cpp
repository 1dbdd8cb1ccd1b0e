// The 256-entry code page 437 table and its ASCII fallback.
#include "translation/glyphs.hpp"

#include <array>

namespace skein {

namespace {

// Eight to a line. Below 0x20 and at 0x7F the PC shows pictures, not control codes; 0x00 and 0xFF
// are blank cells (0xFF is the no-break space).
constexpr std::array<char32_t, 256> table = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
    U' ',      U'!',      U'"',      U'#',      U'$',      U'%',      U'&',      U'\'',
    U'(',      U')',      U'*',      U'+',      U',',      U'-',      U'.',      U'/',
    U'0',      U'1',      U'2',      U'3',      U'4',      U'5',      U'6',      U'7',
    U'8',      U'9',      U':',      U';',      U'<',      U'=',      U'>',      U'?',
    U'@',      U'A',      U'B',      U'C',      U'D',      U'E',      U'F',      U'G',
    U'H',      U'I',      U'J',      U'K',      U'L',      U'M',      U'N',      U'O',
    U'P',      U'Q',      U'R',      U'S',      U'T',      U'U',      U'V',      U'W',
    U'X',      U'Y',      U'Z',      U'[',      U'\\',     U']',      U'^',      U'_',
    U'`',      U'a',      U'b',      U'c',      U'd',      U'e',      U'f',      U'g',
    U'h',      U'i',      U'j',      U'k',      U'l',      U'm',      U'n',      U'o',
    U'p',      U'q',      U'r',      U's',      U't',      U'u',      U'v',      U'w',
    U'x',      U'y',      U'z',      U'{',      U'|',      U'}',      U'~',      U'\u2302',
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',
};

} // namespace

char32_t cp437_to_unicode(std::uint8_t c) {
    return table[c];
}

std::optional<std::uint8_t> unicode_to_cp437(char32_t cp) {
    if (cp >= 0x20 && cp < 0x7f) return static_cast<std::uint8_t>(cp);
    for (int byte = 0x01; byte <= 0xff; ++byte)
        if ((byte < 0x20 || byte >= 0x7f) && table[static_cast<std::size_t>(byte)] == cp)
            return static_cast<std::uint8_t>(byte);
    return std::nullopt;
}

AsciiGlyph cp437_to_ascii(std::uint8_t c) {
    if (c >= 0x20 && c < 0x7F) return {static_cast<char>(c), false};
    switch (c) {
    case 0x00:
    case 0xFF:
        return {' ', false};
    // Single and double corners alike: the VT100 set has only one weight.
    case 0xDA:
    case 0xC9:
    case 0xD5:
    case 0xD6:
        return {'l', true};
    case 0xBF:
    case 0xBB:
    case 0xB8:
    case 0xB7:
        return {'k', true};
    case 0xC0:
    case 0xC8:
    case 0xD4:
    case 0xD3:
        return {'m', true};
    case 0xD9:
    case 0xBC:
    case 0xBE:
    case 0xBD:
        return {'j', true};
    case 0xC4:
    case 0xCD:
        return {'q', true};
    case 0xB3:
    case 0xBA:
        return {'x', true};
    case 0xC3:
    case 0xCC:
    case 0xC6:
    case 0xC7:
        return {'t', true};
    case 0xB4:
    case 0xB9:
    case 0xB5:
    case 0xB6:
        return {'u', true};
    case 0xC1:
    case 0xCA:
    case 0xCF:
    case 0xD0:
        return {'v', true};
    case 0xC2:
    case 0xCB:
    case 0xD1:
    case 0xD2:
        return {'w', true};
    case 0xC5:
    case 0xCE:
    case 0xD7:
    case 0xD8:
        return {'n', true};
    case 0xB0:
    case 0xB1:
    case 0xB2:
        return {'a', true};
    case 0xDB:
        return {' ', false, true};
    case 0xDC:
    case 0xDD:
    case 0xDE:
    case 0xDF:
        return {'0', true};
    default:
        return {'?', false};
    }
}

} // namespace skein
