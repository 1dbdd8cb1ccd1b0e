// AmigaDOS's rules for names: case ignored, ':' and '/' reserved, a length limit, Latin-1,
// and the one derived name of a file whose own will not do.
#include "common/amiga_names.hpp"

#include "common/fnv1a.hpp"
#include "translation/ascii_case.hpp"
#include "translation/utf8.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace sender {

namespace {

// The digits of the hash mark: no two of one letter in two cases, as AmigaDOS ignores case,
// and none easily misread.
constexpr std::string_view mark_digits = "0123456789abcdefghjkmnpqrstvwxyz";
constexpr std::size_t mark_length = 8;
constexpr std::size_t max_comment = 79;

// The Amiga's Shell prints names raw, so a control character in one would act on its screen.
bool is_control(char32_t c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

// A '~' and the digits of a 40-bit hash of every byte of `real` (FNV-1a, its bits mixed):
// the same on every host and at every send.
std::string hash_mark(std::string_view real) {
    std::uint64_t h = fnv1a_start;
    for (const char c : real)
        h = fnv1a_add(h, static_cast<unsigned char>(c));
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdu;
    h ^= h >> 33;
    std::string mark = "~";
    for (std::size_t i = 0; i < mark_length; ++i, h >>= 5)
        mark += mark_digits[h & 31];
    return mark;
}

// `real` in the rules' character set, one string a character; `replaced` tells whether a
// character had to become '_' (':', '/', a control, invalid UTF-8, or beyond Latin-1 for an
// image).
std::vector<std::string> characters(std::string_view real, const NameRules& rules, bool& replaced) {
    std::vector<std::string> out;
    replaced = false;
    for (std::size_t i = 0; i < real.size();) {
        const skein::Utf8Char ch = skein::utf8_char(real.substr(i));
        const std::size_t length = ch.length ? ch.length : 1;
        if (ch.length == 0 || ch.code_point == ':' || ch.code_point == '/' ||
            is_control(ch.code_point) ||
            (rules.charset == Charset::latin1 && ch.code_point > 0xff)) {
            out.emplace_back("_");
            replaced = true;
        } else if (rules.charset == Charset::utf8) {
            out.emplace_back(real.substr(i, length));
        } else {
            out.emplace_back(1, static_cast<char>(ch.code_point));
        }
        i += length;
    }
    if (out.empty()) {
        out.emplace_back("_");
        replaced = true;
    }
    const std::string_view reserved = rules.reserved_prefix;
    if (!reserved.empty() && real.substr(0, reserved.size()) == reserved) {
        out.front().assign(1, '_'); // not `= "_"`, which GCC 12's -O3 warns of wrongly
        replaced = true;
    }
    return out;
}

std::size_t bytes(const std::vector<std::string>& chars, std::size_t from, std::size_t to) {
    std::size_t n = 0;
    for (std::size_t i = from; i < to; ++i)
        n += chars[i].size();
    return n;
}

std::string joined(const std::vector<std::string>& chars, std::size_t from, std::size_t to) {
    std::string s;
    for (std::size_t i = from; i < to; ++i)
        s += chars[i];
    return s;
}

// Whether the name holds a hash mark, in either case, at its end or before a '.': the shape
// every derived name has, which a name kept as it is must not have.
bool looks_derived(const std::vector<std::string>& chars) {
    const auto digit = [](const std::string& c) {
        if (c.size() != 1) return false;
        return mark_digits.find(skein::ascii_lower(c[0])) != std::string_view::npos;
    };
    for (std::size_t i = 0; i + mark_length < chars.size(); ++i) {
        if (chars[i] != "~") continue;
        const std::size_t end = i + 1 + mark_length;
        const auto first = chars.begin() + static_cast<std::ptrdiff_t>(i + 1);
        if (!std::all_of(first, first + static_cast<std::ptrdiff_t>(mark_length), digit)) continue;
        if (end == chars.size() || chars[end] == ".") return true;
    }
    return false;
}

// The name as AmigaDOS compares it, a character an element; a byte that is not valid UTF-8
// stands for itself, apart from every character.
std::u32string folded(std::string_view name, const NameRules& rules) {
    std::u32string out;
    for (std::size_t i = 0; i < name.size();) {
        char32_t c = static_cast<unsigned char>(name[i]);
        std::size_t length = 1;
        if (rules.charset == Charset::utf8) {
            const skein::Utf8Char ch = skein::utf8_char(name.substr(i));
            if (ch.length == 0)
                c += 0x110000;
            else
                c = ch.code_point, length = ch.length;
        }
        if (c < 0x100) c = amiga_upper(static_cast<unsigned char>(c), rules.international);
        out += c;
        i += length;
    }
    return out;
}

} // namespace

unsigned char amiga_upper(unsigned char c, bool international) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 0x20);
    if (international && c >= 0xe0 && c <= 0xfe && c != 0xf7)
        return static_cast<unsigned char>(c - 0x20);
    return c;
}

bool same_amiga_name(std::string_view a, std::string_view b, const NameRules& rules) {
    return folded(a, rules) == folded(b, rules);
}

std::optional<std::string> held_as_is(std::string_view real, const NameRules& rules) {
    bool replaced = false;
    const std::vector<std::string> chars = characters(real, rules, replaced);
    if (replaced || bytes(chars, 0, chars.size()) > rules.max_bytes) return std::nullopt;
    return joined(chars, 0, chars.size());
}

std::string amiga_name(std::string_view real, const NameRules& rules, bool twinned) {
    bool replaced = false;
    const std::vector<std::string> chars = characters(real, rules, replaced);
    if (!twinned && !replaced && bytes(chars, 0, chars.size()) <= rules.max_bytes &&
        !looks_derived(chars))
        return joined(chars, 0, chars.size());

    // The extension tells the Amiga (and its user) what the file is, so it is kept unless it
    // would leave too little of the name before it.
    std::size_t dot = chars.size();
    for (std::size_t i = chars.size(); i-- > 1;)
        if (chars[i] == ".") {
            dot = i;
            break;
        }
    if (bytes(chars, dot, chars.size()) > rules.max_bytes / 3) dot = chars.size();
    const std::string tail = hash_mark(real) + joined(chars, dot, chars.size());
    const std::size_t room = rules.max_bytes - tail.size();
    std::size_t end = 0;
    for (std::size_t used = 0; end < dot && used + chars[end].size() <= room; ++end)
        used += chars[end].size();
    return joined(chars, 0, end) + tail;
}

bool case_twins(std::string_view a, std::string_view b, const NameRules& rules) {
    // Folding keeps a name's length in bytes, and derived names differ by their hashes; the
    // names as the host has them, folded as the Amiga folds them, decide for most.
    if (a == b || a.size() != b.size() ||
        !same_amiga_name(a, b, {rules.max_bytes, Charset::utf8, rules.international}))
        return false;
    const std::string stored = amiga_name(a, rules);
    return stored == held_as_is(a, rules) && same_amiga_name(stored, amiga_name(b, rules), rules);
}

std::string amiga_comment(std::string_view real) {
    std::string out;
    for (std::size_t i = 0; i < real.size() && out.size() < max_comment;) {
        const skein::Utf8Char ch = skein::utf8_char(real.substr(i));
        const bool held = ch.length != 0 && ch.code_point <= 0xff && !is_control(ch.code_point);
        out += held ? static_cast<char>(ch.code_point) : '?';
        i += ch.length ? ch.length : 1;
    }
    return out;
}

std::string amiga_name_in_utf8(std::string_view stored, const NameRules& rules) {
    if (rules.charset == Charset::utf8) return std::string(stored);
    // Latin-1: each byte is the code point of its character.
    std::string out;
    for (const char byte : stored)
        skein::append_utf8(out, static_cast<unsigned char>(byte));
    return out;
}

} // namespace sender
