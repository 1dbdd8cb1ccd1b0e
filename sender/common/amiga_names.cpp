// AmigaDOS's rules for names: case ignored, ':' and '/' reserved, a length limit, Latin-1.
#include "common/amiga_names.hpp"

#include "translation/utf8.hpp"

#include <vector>

namespace sender {

namespace {

// `real` in the rules' character set, one string a character; `replaced` tells whether a
// character had to become '_' (':', '/', invalid UTF-8, or beyond Latin-1 for an image).
std::vector<std::string> characters(std::string_view real, const NameRules& rules, bool& replaced) {
    std::vector<std::string> out;
    replaced = false;
    for (std::size_t i = 0; i < real.size();) {
        const skein::Utf8Char ch = skein::utf8_char(real.substr(i));
        const std::size_t length = ch.length ? ch.length : 1;
        if (ch.length == 0 || ch.code_point == ':' || ch.code_point == '/' ||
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
        out.front() = "_";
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

std::optional<std::string> amiga_name(std::string_view real, const NameRules& rules,
                                      const std::function<bool(std::string_view)>& taken) {
    bool replaced = false;
    const std::vector<std::string> chars = characters(real, rules, replaced);
    const auto joined = [&](std::size_t from, std::size_t to) {
        std::string s;
        for (std::size_t i = from; i < to; ++i)
            s += chars[i];
        return s;
    };
    if (!replaced && bytes(chars, 0, chars.size()) <= rules.max_bytes)
        return joined(0, chars.size());

    // The extension tells the Amiga (and its user) what the file is, so it is kept unless it
    // would leave too little of the name before it.
    std::size_t dot = chars.size();
    for (std::size_t i = chars.size(); i-- > 1;)
        if (chars[i] == ".") {
            dot = i;
            break;
        }
    if (bytes(chars, dot, chars.size()) > rules.max_bytes / 3) dot = chars.size();
    const std::string extension = joined(dot, chars.size());
    for (int n = 0; n < 10000; ++n) {
        const std::string suffix = n == 0 ? "" : "~" + std::to_string(n);
        const std::size_t room = rules.max_bytes - extension.size() - suffix.size();
        std::size_t end = 0;
        for (std::size_t used = 0; end < dot && used + chars[end].size() <= room; ++end)
            used += chars[end].size();
        const std::string candidate = joined(0, end) + suffix + extension;
        if (!taken(candidate)) return candidate;
    }
    return std::nullopt;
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
