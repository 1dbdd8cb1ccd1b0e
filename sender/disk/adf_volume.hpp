// The files of an Amiga floppy image: its root directory, reading a file back, and putting one
// in (replacing one of the same name), all on the image in memory.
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

// One entry of the root directory.
struct Entry {
    std::string name; // Latin-1, as stored
    std::uint32_t header = 0;
    std::int32_t type = 0;     // st_file, st_userdir or a link
    std::uint32_t size = 0;    // bytes, for a file
    std::uint32_t blocks = 0;  // blocks it takes: header, extension and data blocks
    std::uint32_t slot = 0;    // the hash chain it is found on
    bool has_links = false;    // hard links point to it
    std::uint32_t protect = 0; // the protection bits; the low four set forbid
    std::string comment;       // Latin-1, as stored
    Date date;
};

// The slot of the root's hash table a name belongs to.
std::uint32_t name_hash(std::string_view name, bool international);

// The root's entries, after a walk of every directory and file on the disk that checks each
// block it meets (checksum, type, pointers in range, no block reached twice, none in use but
// marked free); nothing, with `error` set, when something is wrong.
std::optional<std::vector<Entry>> read_root(const Image& img, std::string& error);

// The blocks a file of `size` bytes takes on this disk.
std::uint32_t blocks_for(std::uint64_t size, const Image& img);

// Why a file of `size` bytes cannot be stored as `name` next to `entries` (the root's, from
// read_root): no room, counting the blocks of a file it would replace as free, a directory
// or link of that name, or a file of that name the Amiga may not delete. Empty when it can.
std::string obstacle(const Image& img, const std::vector<Entry>& entries, std::string_view name,
                     std::uint64_t size);

// The contents of the file whose header is `entry.header`, every block checked.
std::optional<std::vector<std::uint8_t>> read_file(const Image& img, const Entry& entry,
                                                   std::string& error);

using Progress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Stores `contents` in the root as `name` (Latin-1, 1 to 30 characters, no ':' or '/'), with
// `comment` (Latin-1, at most 79 characters), `date` and the protection bits of a new file,
// replacing the file of the same name (case ignored as the disk ignores it). Only once
// obstacle() found nothing in the way: `entries` are the root's, from read_root.
void put_file(Image& img, const std::vector<Entry>& entries, std::string_view name,
              std::string_view comment, std::span<const std::uint8_t> contents, Date date, Date now,
              const Progress& progress);

} // namespace sender::adf
