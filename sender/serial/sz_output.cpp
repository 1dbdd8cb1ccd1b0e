// Reading sz's progress lines ("Bytes Sent:  9216/ 300000 ...", rewritten after \r) and its
// last words ("Transfer complete", "sz: skipped: NAME").
#include "serial/sz_output.hpp"

namespace sender {

bool SzOutput::feed(std::string_view piece) {
    bool further = false;
    for (const char c : piece) {
        if (c == '\r' || c == '\n') {
            further |= take_line(pending_);
            pending_.clear();
        } else if (pending_.size() < 4096) {
            pending_ += c;
        }
    }
    // A progress line is often not ended until the next one starts.
    if (pending_.find("Bytes Sent:") != std::string::npos &&
        pending_.find("BPS:") != std::string::npos)
        further |= take_line(pending_);
    return further;
}

bool SzOutput::take_line(std::string_view line) {
    if (line == "Transfer complete") complete_ = true;
    // The name follows "skipped: ", and a name may hold anything, so only the start counts.
    if (line.starts_with("sz: skipped: ")) skipped_ = true;
    constexpr std::string_view sent = "Bytes Sent:";
    if (!line.starts_with(sent)) return false;
    size_t i = sent.size();
    while (i < line.size() && line[i] == ' ')
        ++i;
    std::uint64_t n = 0;
    bool digits = false;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9' && n < (1ULL << 60); ++i) {
        n = n * 10 + static_cast<std::uint64_t>(line[i] - '0');
        digits = true;
    }
    if (!digits || n <= bytes_) return false;
    bytes_ = n;
    return true;
}

} // namespace sender
