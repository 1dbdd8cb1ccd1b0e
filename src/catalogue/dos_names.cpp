// DOS name mapping: valid 8.3 names are shown in capitals, any other gets a unique ~N alias.
#include "catalogue/dos_names.hpp"

#include "translation/ascii_case.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>

namespace skein {

namespace {

// The characters a DOS name may hold, letters of either case included.
constexpr auto dos_chars = [] {
    std::array<bool, 256> allowed{};
    for (std::size_t c = 0; c < allowed.size(); ++c)
        allowed[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    for (char c : std::string_view("!#$%&'()-@^_`{}~"))
        allowed[static_cast<unsigned char>(c)] = true;
    return allowed;
}();

bool dos_char(unsigned char c) {
    return dos_chars[c];
}

std::optional<std::string> valid_83(std::string_view name) {
    const auto dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return std::nullopt;
    if (dot != std::string_view::npos && ext.empty()) return std::nullopt;
    if (!std::all_of(base.begin(), base.end(), [](unsigned char c) { return dos_char(c); }) ||
        !std::all_of(ext.begin(), ext.end(), [](unsigned char c) { return dos_char(c); }))
        return std::nullopt;
    std::string out(name);
    std::transform(out.begin(), out.end(), out.begin(), ascii_upper);
    return out;
}

struct Basis {
    std::string base; // up to 8 characters
    std::string ext;  // up to 3 characters
};

// Blanks and dots vanish, other characters DOS does not allow (and every byte beyond ASCII)
// become '_', letters go to capitals.
std::string clean(std::string_view part, std::size_t limit) {
    std::string out;
    for (char c : part) {
        if (out.size() == limit) break;
        if (c == ' ' || c == '.') continue;
        out += dos_char(static_cast<unsigned char>(c)) ? ascii_upper(c) : '_';
    }
    return out;
}

Basis alias_basis(std::string_view name) {
    const auto first = name.find_first_not_of('.');
    name = first == std::string_view::npos ? "" : name.substr(first);
    const auto dot = name.rfind('.');
    Basis b{clean(name.substr(0, dot), 8),
            dot == std::string_view::npos ? "" : clean(name.substr(dot + 1), 3)};
    if (b.base.empty()) b.base.push_back('_');
    return b;
}

// Built by appending characters: GCC 12's -O3 with _FORTIFY_SOURCE takes a literal assigned
// or prepended to a string (`"~" + number`, `base = "_"`) for an overlapping copy.
std::string alias(const Basis& b, int n) {
    const std::string number = std::to_string(n);
    std::string out = b.base.substr(0, 8 - 1 - number.size());
    out += '~';
    out += number;
    if (!b.ext.empty()) {
        out += '.';
        out += b.ext;
    }
    return out;
}

} // namespace

bool is_alias(const NamedFile& file) {
    return !std::equal(file.dos.begin(), file.dos.end(), file.real.begin(), file.real.end(),
                       [](char d, char r) { return d == ascii_upper(r); });
}

std::string dos_claim(std::string_view real) {
    if (auto direct = valid_83(real)) return *direct;
    return alias(alias_basis(real), 1);
}

void NameSelector::add(std::string_view real) {
    ++seen_;
    if (capacity_ == 0) return;
    std::string claim = dos_claim(real);
    if (kept_.size() == capacity_) {
        // Most names of a large directory go no further than this comparison.
        const Candidate& top = kept_.top();
        if (claim > top.claim || (claim == top.claim && real >= top.real)) return;
        kept_.pop();
    }
    kept_.push(Candidate{std::move(claim), std::string(real)});
}

Listing NameSelector::finish() {
    std::vector<Candidate> all;
    all.reserve(kept_.size());
    for (; !kept_.empty(); kept_.pop())
        all.push_back(kept_.top());
    std::sort(all.begin(), all.end());

    // Direct names first, so that no alias can take a name that a file really has; among
    // names that fold to the same capitals the byte-smallest keeps it.
    std::set<std::string> taken;
    std::vector<NamedFile> named(all.size());
    std::vector<std::size_t> need_alias;
    for (std::size_t i = 0; i < all.size(); ++i) {
        named[i].real = all[i].real;
        auto direct = valid_83(all[i].real);
        if (direct && taken.insert(*direct).second)
            named[i].dos = *direct;
        else
            need_alias.push_back(i);
    }
    std::map<std::string, int> next_tail;
    for (std::size_t i : need_alias) {
        const Basis b = alias_basis(all[i].real);
        int& n = next_tail[alias(b, 1)];
        std::string candidate;
        do
            candidate = alias(b, ++n);
        while (!taken.insert(candidate).second);
        named[i].dos = candidate;
    }
    std::sort(named.begin(), named.end(),
              [](const NamedFile& a, const NamedFile& b) { return a.dos < b.dos; });
    return Listing{std::move(named), seen_ - all.size()};
}

} // namespace skein
