// Reading a volume's entries: names, hash chains and the blocks of a file, every pointer
// checked before it is followed.
#include "disk/volume_entries.hpp"

#include <algorithm>
#include <set>

namespace sender::amigados {

namespace {

// A name or comment as the block at `block` stores it: a length byte, then the characters.
std::string stored_text(const Volume& img, std::uint32_t block, std::uint32_t offset,
                        std::uint32_t most) {
    // The length byte comes from the disk and may say up to 255, so it is cut to `most`; a damaged
    // length then cannot pull in bytes beyond the field.
    const std::uint8_t* p = img.data(block) + offset;
    return std::string(reinterpret_cast<const char*>(p + 1), std::min<std::uint32_t>(p[0], most));
}

// Checks the entry header at `b`, found on hash chain `slot` of directory `dir`.
bool entry_ok(const Volume& img, std::uint32_t b, std::uint32_t dir, std::uint32_t slot,
              std::string& error) {
    // The checksum comes first: the fields tested below mean nothing in a block whose bytes are
    // corrupt.
    if (!img.checksum_ok(b)) {
        error = damaged(block_text(b) + " has a bad checksum");
        return false;
    }
    // Taken raw from the block, because stored_name cuts a long name to 31 characters and would
    // hide how far off the length is.
    const std::uint8_t len = img.data(b)[img.at(Tail::name)];
    if (!img.is_entry_header(b) || img.get(b, img.at(Tail::parent)) != dir || len == 0 ||
        len > max_name) {
        error = damaged(block_text(b) + " is not a sound directory entry");
        return false;
    }
    // A lookup by name searches only the slot its hash gives, so an entry on another chain could
    // be listed but not found by name.
    if (name_hash(stored_name(img, b), img.international(), img.table_size()) != slot) {
        error =
            damaged(stored_name(img, b) + " at " + block_text(b) + " is on the wrong hash chain");
        return false;
    }
    return true;
}

} // namespace

std::uint32_t name_hash(std::string_view name, bool international, std::uint32_t table_size) {
    // The length seeds the hash. With a table of 72, "A" gives 1 * 13 + 65 = 78, and 78 % 72 =
    // slot 6; "a" is folded to upper case first and lands there too.
    std::uint32_t hash = static_cast<std::uint32_t>(name.size());
    // The mask keeps 11 bits at each step, so the product cannot overflow. The cast keeps Latin-1
    // letters above 0x7F from turning negative where char is signed.
    for (const char c : name)
        hash = (hash * 13 + amiga_upper(static_cast<unsigned char>(c), international)) & 0x7FF;
    return hash % table_size;
}

std::string stored_name(const Volume& img, std::uint32_t block) {
    return stored_text(img, block, img.at(Tail::name), 31);
}

bool same_name(std::string_view a, std::string_view b, bool international) {
    return same_amiga_name(a, b, amigados_rules(international));
}

std::uint32_t last_pointer(const Volume& img) {
    // With a table of 72 this is 4 * 71 = 284 bytes past off_table; later pointers lie at lower
    // offsets.
    return off_table + 4 * (img.table_size() - 1);
}

std::optional<FileBlocks> file_blocks(const Volume& img, std::uint32_t header, std::string& error) {
    const std::uint64_t size = img.get(header, img.at(Tail::byte_size));
    const std::uint64_t table = img.table_size();
    // Every list is bounded by what the size allows, so that a loop or a lie costs no more than
    // the file would: the data blocks it needs, in tables of `table`.
    const std::uint64_t needed = img.data_blocks(size);
    // With 512 bytes per data block and tables of 72, 100000 bytes need 196 data blocks and (196 -
    // 1) / 72 = 2 extension blocks: 72 in the header, then 72 and 52.
    const std::uint64_t lists_needed = img.extension_blocks(needed);
    const std::string file = "the file at " + block_text(header);
    if (needed > img.blocks()) {
        error = damaged(file + " says it holds " + std::to_string(size) +
                        " bytes, more than the disk holds");
        return std::nullopt;
    }
    FileBlocks fb;
    // The header counts as seen, so an extension pointer back to it is caught as a loop.
    std::set<std::uint32_t> seen{header};
    for (std::uint32_t at = header;;) {
        // Header and extension blocks keep their count and table at the same offsets, so one loop
        // body reads both.
        const std::uint32_t count = img.get(at, off_high_seq);
        // A larger count would make the offsets below run down out of the table into other fields.
        if (count > table) {
            error = damaged(block_text(at) + " lists more data blocks than it can hold");
            return std::nullopt;
        }
        if (fb.data.size() + count > needed) {
            error = damaged(file + " lists more data blocks than its " + std::to_string(size) +
                            " bytes need");
            return std::nullopt;
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t d = img.get(at, last_pointer(img) - 4 * i);
            if (!img.in_range(d)) {
                error =
                    damaged(block_text(at) + " points out of the disk (" + std::to_string(d) + ")");
                return std::nullopt;
            }
            fb.data.push_back(d);
        }
        const std::uint32_t next = img.get(at, img.at(Tail::extension));
        if (next == 0) break;
        if (!img.in_range(next)) {
            error = damaged(block_text(at) + " points to a bad extension block (" +
                            std::to_string(next) + ")");
            return std::nullopt;
        }
        // insert reports false when the block was there already, which means the chain has come
        // back on itself.
        if (!seen.insert(next).second) {
            error = damaged(block_text(next) + " is reached twice: " + file +
                            " has extension blocks that loop");
            return std::nullopt;
        }
        // The limit on data blocks does not stop a chain of extension blocks with empty tables;
        // this one does.
        if (fb.lists.size() >= lists_needed) {
            error = damaged(file + " has more extension blocks than its " + std::to_string(size) +
                            " bytes need");
            return std::nullopt;
        }
        // An extension block must carry its own number and name the file's header as parent, not
        // the extension before it, so a block belonging to another file is refused.
        if (!img.checksum_ok(next) || img.get(next, off_type) != t_list ||
            img.get(next, off_header_key) != next ||
            img.get(next, img.at(Tail::parent)) != header ||
            static_cast<std::int32_t>(img.get(next, img.at(Tail::sec_type))) != st_file) {
            error = damaged("extension " + block_text(next) + " of " + file + " is damaged");
            return std::nullopt;
        }
        fb.lists.push_back(next);
        at = next;
    }
    // Too many blocks were refused inside the loop, so what is caught here is a list that ends too
    // early. An empty file passes with none.
    if (fb.data.size() != needed) {
        error = damaged(file + " has " + std::to_string(fb.data.size()) + " data blocks for " +
                        std::to_string(size) + " bytes");
        return std::nullopt;
    }
    // The old file system reads a file along its chain, from the header's first data block.
    if (!img.ffs() && img.get(header, off_first_data) != (fb.data.empty() ? 0 : fb.data[0])) {
        error = damaged(file + " names another first data block");
        return std::nullopt;
    }
    return fb;
}

bool ofs_data_ok(const Volume& img, std::uint32_t header, const FileBlocks& fb, std::size_t k,
                 std::uint32_t size) {
    const std::uint32_t d = fb.data[k];
    // `size` must be the one `fb` was collected for, so that `at` stays below it and the
    // subtraction cannot wrap. With a payload of 488 and 1000 bytes, block k = 2 starts at 976,
    // holds 24 bytes, has sequence number 3 and names 0 as next.
    const std::uint64_t at = std::uint64_t{k} * img.payload();
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(img.payload(), size - at));
    const std::uint32_t next = k + 1 < fb.data.size() ? fb.data[k + 1] : 0;
    return img.checksum_ok(d) && img.get(d, off_type) == t_data &&
           img.get(d, off_header_key) == header && img.get(d, off_high_seq) == k + 1 &&
           img.get(d, off_data_size) == n && img.get(d, off_first_data) == next;
}

Entry entry_at(const Volume& img, std::uint32_t b, std::uint32_t dir, std::uint32_t slot) {
    Entry e;
    e.name = stored_name(img, b);
    e.header = b;
    e.parent = dir;
    e.type = static_cast<std::int32_t>(img.get(b, img.at(Tail::sec_type)));
    e.slot = slot;
    // Only the header is counted here; walk_volume adds a file's extension and data blocks once it
    // has read them.
    e.blocks = 1;
    e.protect = img.get(b, img.at(Tail::protect));
    e.comment = stored_text(img, b, img.at(Tail::comment), max_comment);
    e.has_links = img.get(b, img.at(Tail::next_link)) != 0;
    e.date = img.date(b, Tail::date);
    if (e.type == st_file) e.size = img.get(b, img.at(Tail::byte_size));
    return e;
}

std::optional<std::vector<std::uint32_t>> read_chain(const Volume& img, std::uint32_t dir,
                                                     std::uint32_t slot, std::string& error) {
    // An empty slot gives an empty vector, which is a success; nullopt is kept for damage.
    std::vector<std::uint32_t> chain;
    std::set<std::uint32_t> seen;
    // The block whose pointer led to `b`, so that an error names the block holding the bad
    // pointer.
    std::uint32_t from = dir;
    for (std::uint32_t b = img.get(dir, off_table + 4 * slot); b != 0;
         from = b, b = img.get(b, img.at(Tail::hash_chain))) {
        if (!img.in_range(b)) {
            error =
                damaged(block_text(from) + " points out of the disk (" + std::to_string(b) + ")");
            return std::nullopt;
        }
        if (!seen.insert(b).second) {
            error = damaged(block_text(b) + " is reached twice: chains on the disk loop or cross");
            return std::nullopt;
        }
        // This must pass before the loop steps on, since the next pointer is read from this same
        // block.
        if (!entry_ok(img, b, dir, slot, error)) return std::nullopt;
        // Names that differ only in case hash to the same slot, so comparing within one chain is
        // enough to find duplicates in the whole directory.
        for (const std::uint32_t other : chain)
            if (same_name(stored_name(img, other), stored_name(img, b), img.international())) {
                error = damaged("the disk holds two entries named " + stored_name(img, other) +
                                " and " + stored_name(img, b) + ", one name to the Amiga");
                return std::nullopt;
            }
        chain.push_back(b);
    }
    return chain;
}

} // namespace sender::amigados
