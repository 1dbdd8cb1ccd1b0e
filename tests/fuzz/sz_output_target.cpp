// sz's words fuzzed: the parser of its progress and last lines, cut anywhere.
#include "fuzz_support.hpp"
#include "fuzz_targets.hpp"

#include "serial/sz_output.hpp"

#include <cstdlib>
#include <string_view>

namespace skein::fuzz {

void sz_output(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return;
    // The first byte sets the pieces the rest comes in, as reads of sz's pipe would cut it.
    const std::size_t chunk = data[0] + 1u;
    const std::string_view words(reinterpret_cast<const char*>(data + 1), size - 1);
    sender::SzOutput pieces, whole;
    for (std::size_t at = 0; at < words.size(); at += chunk) {
        const std::uint64_t before = pieces.bytes_sent();
        const bool further = pieces.feed(words.substr(at, chunk));
        // The count never goes back, and "further" says exactly when it went on.
        require(pieces.bytes_sent() >= before);
        require(further == (pieces.bytes_sent() > before));
    }
    // Where the pipe cut the words changes nothing of what they say.
    whole.feed(words);
    require(pieces.bytes_sent() == whole.bytes_sent());
    require(pieces.complete() == whole.complete());
    require(pieces.skipped() == whole.skipped());
}

} // namespace skein::fuzz
