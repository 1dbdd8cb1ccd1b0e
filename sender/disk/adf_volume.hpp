// The files and drawers of one AmigaDOS volume: finding an entry by its hash chain, reading a
// file back, checking the whole volume, and putting a file in a drawer in an order that a
// stop at any write leaves safe.
#pragma once

#include "disk/adf_image.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sender::adf {

// One entry of a directory.
struct Entry {
    std::string name; // Latin-1, as stored
    std::string path; // from the root, drawers joined by '/'; set by check_volume
    std::uint32_t header = 0;
    std::uint32_t parent = 0;
    std::int32_t type = 0;     // st_file, st_userdir or a link
    std::uint32_t size = 0;    // bytes, for a file
    std::uint32_t blocks = 0;  // blocks it takes: header, extension and data blocks
    std::uint32_t slot = 0;    // the hash chain it is found on
    std::uint32_t protect = 0; // the protection bits; the low four set forbid
    std::string comment;       // Latin-1, as stored
    bool has_links = false;    // hard links point to it
    Date date;
};

// The slot of a hash table of `table_size` entries a name belongs to.
std::uint32_t name_hash(std::string_view name, bool international, std::uint32_t table_size);

// Every entry on the volume, after a walk of every directory and file that checks each
// block it meets (checksum, type, pointers in range, hash slot, no block reached twice, none
// in use but marked free, OFS data blocks). With `exact`, a block marked used that nothing
// uses is an error too. Nothing, with `error` set, when something is wrong.
std::optional<std::vector<Entry>> check_volume(const Image& img, std::string& error, bool exact);

// The entry of directory `dir` that AmigaDOS takes for `name`, found by following its one
// hash chain, each block on the chain checked. False, with `error` set, on damage.
bool lookup(const Image& img, std::uint32_t dir, std::string_view name, std::optional<Entry>& found,
            std::string& error);

// How far the drawer path `drawers` (names from the root) exists: the block of the deepest
// drawer found and how many of the names it took. False, with `error` set, when a name on it
// is a file or a link, or the way is damaged.
bool find_drawer(const Image& img, const std::vector<std::string>& drawers, std::uint32_t& block,
                 std::size_t& found, std::string& error);

// The blocks a file of `size` bytes takes on this volume.
std::uint32_t blocks_for(std::uint64_t size, const Image& img);

// The contents of the file whose header is `entry.header`, every block checked.
std::optional<std::vector<std::uint8_t>> read_file(const Image& img, const Entry& entry,
                                                   std::string& error);

using Progress = std::function<void(std::uint64_t done, std::uint64_t total)>;
// Fills `out` with the file's bytes from `at`; an error line, or empty.
using Contents = std::function<std::string(std::uint64_t at, std::span<std::uint8_t> out)>;

struct Placement {
    std::vector<std::string> drawers; // Latin-1 names from the root, made where missing
    std::string name;                 // Latin-1, 1 to 30 characters, no ':' or '/'
    std::string comment;              // Latin-1, kept with the file; cut at 79 characters
    std::uint64_t size = 0;
    Contents contents;
    // Asked once every byte is read, before the file is linked: an error line, or empty.
    std::function<std::string()> still_same;
    Date date, now;
    Progress progress;
    // On a disk copied out whole afterwards, a replaced file's blocks may take the new one.
    bool reuse_replaced = false;
};

// Stores the file as `where` says, with `date` and the protection bits of a new file; a file
// AmigaDOS takes for the same name is replaced. The volume is changed on its device in
// steps, each flushed before the next: the root marked as having its bitmap out of date, the
// new blocks written into free ones, the bitmap, the one directory block that links the
// file (unlinking the replaced one), the replaced file's blocks freed, the root marked up to
// date. Returns an error line, or an empty string; a refusal before the first write leaves
// the device untouched.
std::string put_file(Image& img, const Placement& where);

} // namespace sender::adf
