// Splitting the channel's bytes into lines within a fixed buffer, and reading each line.
#include "channel/reader.hpp"

#include <algorithm>
#include <limits>

namespace skein::channel {

namespace {

// A plain decimal number that fits: digits only, no sign, no blanks.
bool parse_count(std::string_view text, std::uint64_t& out) {
    if (text.empty()) return false;
    std::uint64_t value = 0;
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (max - digit) / 10) return false;
        value = value * 10 + digit;
    }
    out = value;
    return true;
}

} // namespace

void Reader::feed(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t newline = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, newline);
        if (!overlong_) {
            // The newline counts towards the bound, so a line of max_line - 1 bytes is taken.
            if (length_ + piece.size() >= channel::max_line) {
                overlong_ = true;
            } else {
                std::copy(piece.begin(), piece.end(), line_.begin() + length_);
                length_ += piece.size();
            }
        }
        if (newline == std::string_view::npos) return;
        if (!overlong_) take_line(std::string_view(line_.data(), length_));
        first_line_ = false;
        overlong_ = false;
        length_ = 0;
        bytes.remove_prefix(newline + 1);
    }
}

void Reader::finish() {
    if (!overlong_ && length_ > 0) take_line(std::string_view(line_.data(), length_));
    first_line_ = false;
    overlong_ = false;
    length_ = 0;
}

void Reader::take_line(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return;
    const std::string_view keyword = line.substr(0, blank);
    const std::string_view args = line.substr(blank + 1);
    if (keyword == channel::keyword::version) {
        // Only a first line names the version; lines of another version mean other things.
        if (first_line_ && args != channel::version) foreign_version_ = true;
        return;
    }
    if (foreign_version_ || args.empty()) return;
    if (keyword == channel::keyword::progress)
        take_progress(args);
    else if (keyword == channel::keyword::sent_as)
        sent_as_.assign(args);
    else if (keyword == channel::keyword::error)
        reason_.assign(args);
    else if (keyword == channel::keyword::note)
        note_.assign(args);
}

void Reader::take_progress(std::string_view args) {
    const std::size_t blank = args.find(' ');
    if (blank == std::string_view::npos) return;
    std::uint64_t done = 0, total = 0;
    if (!parse_count(args.substr(0, blank), done) || !parse_count(args.substr(blank + 1), total))
        return;
    done_ = std::min(done, total);
    total_ = total;
    has_progress_ = true;
    ++progress_lines_;
}

} // namespace skein::channel
