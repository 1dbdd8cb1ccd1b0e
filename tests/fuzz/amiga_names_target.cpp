// Two host file names through the Amiga name rules of every destination: what a name may
// hold, its length, and that it is one name for one file.
#include "common/amiga_names.hpp"
#include "fuzz_support.hpp"
#include "fuzz_targets.hpp"
#include "translation/utf8.hpp"

#include <cstdlib>
#include <string>
#include <string_view>

namespace skein::fuzz {

namespace {

using namespace sender;

// The name holds only what the destination can: in its character set, within its length, no
// ':', '/' or control character, not one of its reserved beginnings.
void require_holdable(std::string_view stored, const NameRules& rules) {
    require(!stored.empty() && stored.size() <= rules.max_bytes);
    require(rules.reserved_prefix.empty() || !stored.starts_with(rules.reserved_prefix));
    for (std::size_t i = 0; i < stored.size();) {
        char32_t c = static_cast<unsigned char>(stored[i]);
        std::size_t length = 1;
        if (rules.charset == Charset::utf8) {
            const Utf8Char ch = utf8_char(stored.substr(i));
            require(ch.length != 0);
            c = ch.code_point, length = ch.length;
        }
        require(c != ':' && c != '/' && c >= 0x20 && !(c >= 0x7f && c <= 0x9f));
        i += length;
    }
}

} // namespace

void amiga_names(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return;
    // The first byte says where the first name ends and the second begins.
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t cut = rest.empty() ? 0 : data[0] % (rest.size() + 1);
    const std::string a(rest.substr(0, cut)), b(rest.substr(cut));
    for (const NameRules& rules :
         {shared_folder_rules, amigados_rules(false), amigados_rules(true), serial_line_rules}) {
        const std::string sa = amiga_name(a, rules), sb = amiga_name(b, rules);
        require_holdable(sa, rules);
        require_holdable(sb, rules);
        require(amiga_name(a, rules) == sa); // the same at every send
        // A name that is held as it is goes as itself.
        if (held_as_is(a, rules) == sa) require(amiga_name_in_utf8(sa, rules) == a);
        // One Amiga name for one source name; two plain names in two cases are one to the
        // Amiga, as they are on its own disks.
        const bool both_plain = held_as_is(a, rules) == sa && held_as_is(b, rules) == sb;
        if (a != b && !both_plain) require(!same_amiga_name(sa, sb, rules));
    }
    const std::string comment = amiga_comment(a);
    require(comment.size() <= 79);
    for (const char c : comment) {
        const auto u = static_cast<unsigned char>(c);
        require(u >= 0x20 && !(u >= 0x7f && u <= 0x9f));
    }
}

} // namespace skein::fuzz
