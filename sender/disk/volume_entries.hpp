// The entries of an AmigaDOS volume's drawers as their blocks hold them: names and their hash,
// the hash chains, the blocks of a file, each block checked as it is read. The check, the
// lookup and the write are built on these.
#pragma once

#include "common/amiga_names.hpp"
#include "disk/volume_blocks.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sender::amigados {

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

// Whether AmigaDOS takes the stored names `a` and `b` for one.
bool same_name(std::string_view a, std::string_view b, bool international);

// The name the header at `block` stores, Latin-1.
std::string stored_name(const Volume& img, std::uint32_t block);

// The offset of the first data block pointer of a header or extension block: the table is
// filled from its end.
std::uint32_t last_pointer(const Volume& img);

// The blocks of one file, as its header and extension blocks list them.
struct FileBlocks {
    std::vector<std::uint32_t> lists; // extension blocks
    std::vector<std::uint32_t> data;
};

// The header at `header` (already checked as a file header) and its extension blocks, each
// checked; the data block pointers collected in order.
std::optional<FileBlocks> file_blocks(const Volume& img, std::uint32_t header, std::string& error);

// Whether OFS data block `k` of a file is what its header says: its place, size and the
// next one in the file.
bool ofs_data_ok(const Volume& img, std::uint32_t header, const FileBlocks& fb, std::size_t k,
                 std::uint32_t size);

// The entry whose header is `b`, found on hash chain `slot` of directory `dir`.
Entry entry_at(const Volume& img, std::uint32_t b, std::uint32_t dir, std::uint32_t slot);

// The headers on hash chain `slot` of `dir`, in order, each checked; the same name twice on
// a chain is damage AmigaDOS would never make.
std::optional<std::vector<std::uint32_t>> read_chain(const Volume& img, std::uint32_t dir,
                                                     std::uint32_t slot, std::string& error);

// Runs `work`, turning a device failure or a damaged bitmap block met on the way into
// `error`.
template <typename Work> auto guarded(std::string& error, Work work) -> decltype(work()) {
    try {
        return work();
    } catch (const DiskError& e) {
        error = e.what();
        return {};
    }
}

} // namespace sender::amigados
