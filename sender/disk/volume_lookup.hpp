// Finding entries on an AmigaDOS volume by their one hash chain, and reading a file back,
// reading only the blocks on the way.
#pragma once

#include "disk/volume_entries.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sender::amigados {

// The entry of directory `dir` that AmigaDOS takes for `name`, found by following its one
// hash chain, each block on the chain checked; the chain's headers are added to `read` when
// it is given. False, with `error` set, on damage.
bool lookup(const Volume& img, std::uint32_t dir, std::string_view name,
            std::optional<Entry>& found, std::string& error,
            std::vector<std::uint32_t>* read = nullptr);

// How far the drawer path `drawers` (names from the root) exists: the block of the deepest
// drawer found and how many of the names it took; every header read on the way is added to
// `read` when it is given. False, with `error` set, when a name on it is a file or a link, or
// the way is damaged.
bool find_drawer(const Volume& img, const std::vector<std::string>& drawers, std::uint32_t& block,
                 std::size_t& found, std::string& error,
                 std::vector<std::uint32_t>* read = nullptr);

// The contents of the file whose header is `entry.header`, every block checked.
std::optional<std::vector<std::uint8_t>> read_file(const Volume& img, const Entry& entry,
                                                   std::string& error);

} // namespace sender::amigados
