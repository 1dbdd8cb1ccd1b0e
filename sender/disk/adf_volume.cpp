// Directory and file operations on an image in memory. Every pointer read from the disk is
// checked before it is followed, and every walk is bounded by the number of blocks, so a
// damaged disk gives an error line, never a crash or a hang.
#include "disk/adf_volume.hpp"

#include "common/amiga_names.hpp"

#include <algorithm>
#include <cstring>

namespace sender::adf {

namespace {

constexpr std::uint32_t last_pointer = off_table + 4 * (hash_size - 1);
// Set when `Protect -d` forbids deleting the file, and so replacing it.
constexpr std::uint32_t protect_delete = 1;

std::string block_text(std::uint32_t b) {
    return "block " + std::to_string(b);
}

// A name or comment as the block at `block` stores it: a length byte, then the characters.
std::string stored_text(const Image& img, std::uint32_t block, std::uint32_t offset,
                        std::uint32_t most) {
    const std::uint8_t* p = img.data(block) + offset;
    return std::string(reinterpret_cast<const char*>(p + 1), std::min<std::uint32_t>(p[0], most));
}

std::string stored_name(const Image& img, std::uint32_t block) {
    return stored_text(img, block, off_name, 31);
}

bool same_name(std::string_view a, std::string_view b, bool international) {
    return same_amiga_name(a, b, disk_image_rules(international));
}

// The blocks of one file, as its header and extension blocks list them.
struct FileBlocks {
    std::vector<std::uint32_t> lists; // extension blocks
    std::vector<std::uint32_t> data;
};

// Whether the old file system's data block `k` of the file at `header`, `size` bytes in
// `data` blocks, says what its place in the file is: its header, its number, its bytes and
// the next block. The Amiga trusts these when it reads, so a stale one would give wrong data.
bool ofs_data_ok(const Image& img, std::uint32_t header, const std::vector<std::uint32_t>& data,
                 std::size_t k, std::uint64_t size) {
    const std::uint32_t d = data[k];
    const std::uint64_t at = std::uint64_t{k} * img.payload();
    const std::uint32_t next = k + 1 < data.size() ? data[k + 1] : 0;
    return img.checksum_ok(d) && img.get(d, off_type) == t_data &&
           img.get(d, off_header_key) == header && img.get(d, off_high_seq) == k + 1 &&
           img.get(d, off_data_size) == std::min<std::uint64_t>(img.payload(), size - at) &&
           img.get(d, off_first_data) == next;
}

// The header at `header` (already checked as a file header) and its extension blocks, each
// checked; the data block pointers collected in order.
std::optional<FileBlocks> file_blocks(const Image& img, std::uint32_t header, std::string& error) {
    FileBlocks fb;
    std::uint32_t table = header;
    for (;;) {
        const std::uint32_t count = img.get(table, off_high_seq);
        if (count > hash_size) {
            error = block_text(table) + " lists more data blocks than it can hold";
            return std::nullopt;
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t d = img.get(table, last_pointer - 4 * i);
            if (!img.in_range(d)) {
                error = block_text(table) + " points out of the disk (" + std::to_string(d) + ")";
                return std::nullopt;
            }
            fb.data.push_back(d);
        }
        const std::uint32_t next = img.get(table, off_extension);
        if (next == 0) break;
        if (!img.in_range(next) || fb.lists.size() >= img.blocks()) {
            error = block_text(table) + " points to a bad extension block (" +
                    std::to_string(next) + ")";
            return std::nullopt;
        }
        if (!img.checksum_ok(next) || img.get(next, off_type) != t_list ||
            img.get(next, off_header_key) != next || img.get(next, off_parent) != header ||
            static_cast<std::int32_t>(img.get(next, off_sec_type)) != st_file) {
            error = "extension " + block_text(next) + " of the file at " + block_text(header) +
                    " is damaged";
            return std::nullopt;
        }
        fb.lists.push_back(next);
        table = next;
    }
    const std::uint64_t size = img.get(header, off_byte_size);
    if (fb.data.size() != (size + img.payload() - 1) / img.payload()) {
        error = "the file at " + block_text(header) + " has " + std::to_string(fb.data.size()) +
                " data blocks for " + std::to_string(size) + " bytes";
        return std::nullopt;
    }
    // The old file system reads a file along its chain, from the header's first data block.
    if (!img.ffs() && img.get(header, off_first_data) != (fb.data.empty() ? 0 : fb.data[0])) {
        error = "the file at " + block_text(header) + " names another first data block";
        return std::nullopt;
    }
    if (!img.ffs())
        for (std::size_t k = 0; k < fb.data.size(); ++k)
            if (!ofs_data_ok(img, header, fb.data, k, size)) {
                error = "data " + block_text(fb.data[k]) + " of " + stored_name(img, header) +
                        " is damaged";
                return std::nullopt;
            }
    return fb;
}

// Marks the blocks a walk reaches; a block reached twice means chains that loop or cross.
class Walk {
  public:
    explicit Walk(const Image& img) : img_(img), seen_(img.blocks()) {}

    bool reach(std::uint32_t b, std::uint32_t from, std::string& error) {
        if (!img_.in_range(b)) {
            error = block_text(from) + " points out of the disk (" + std::to_string(b) + ")";
            return false;
        }
        if (seen_[b]) {
            error = block_text(b) + " is reached twice: chains on the disk loop or cross";
            return false;
        }
        if (img_.is_free(b)) {
            error = block_text(b) + " is in use but marked free; the disk needs validating "
                                    "on the Amiga";
            return false;
        }
        seen_[b] = true;
        return true;
    }

  private:
    const Image& img_;
    std::vector<bool> seen_;
};

// Checks the entry header at `b`, found in directory `dir`.
bool entry_ok(const Image& img, std::uint32_t b, std::uint32_t dir, std::string& error) {
    if (!img.checksum_ok(b)) {
        error = block_text(b) + " has a bad checksum";
        return false;
    }
    const auto sec = static_cast<std::int32_t>(img.get(b, off_sec_type));
    const bool known = sec == st_file || sec == st_userdir || sec == st_softlink ||
                       sec == st_linkdir || sec == st_linkfile;
    const std::uint8_t len = img.data(b)[off_name];
    if (img.get(b, off_type) != t_header || img.get(b, off_header_key) != b || !known ||
        img.get(b, off_parent) != dir || len == 0 || len > max_name) {
        error = block_text(b) + " is not a sound directory entry";
        return false;
    }
    return true;
}

// Checks that the entry at `b` is on the chain of `slot` its name hashes to, where the Amiga
// looks for it, and that no entry before it there (`chain`) has its name: the Amiga would
// find only the first.
bool in_its_place(const Image& img, std::uint32_t b, std::uint32_t slot,
                  std::vector<std::string>& chain, std::string& error) {
    const std::string name = stored_name(img, b);
    if (name_hash(name, img.international()) != slot) {
        error = name + " at " + block_text(b) + " is on the wrong hash chain";
        return false;
    }
    const auto twin = std::find_if(chain.begin(), chain.end(), [&](const std::string& other) {
        return same_name(other, name, img.international());
    });
    if (twin != chain.end()) {
        error = "the disk holds two entries named " + *twin + " and " + name +
                ", one name to the Amiga";
        return false;
    }
    chain.push_back(name);
    return true;
}

// Takes the file `old` out of the root's chain and frees its blocks, which the new file may
// then take at once. The walk that found it checked every block named here.
void unlink_file(Image& img, const Entry& old) {
    const std::uint32_t root = img.root();
    const std::uint32_t next = img.get(old.header, off_hash_chain);
    const std::uint32_t first = img.get(root, off_table + 4 * old.slot);
    if (first == old.header) {
        img.put(root, off_table + 4 * old.slot, next);
    } else {
        std::uint32_t b = first;
        while (img.get(b, off_hash_chain) != old.header)
            b = img.get(b, off_hash_chain);
        img.put(b, off_hash_chain, next);
        img.seal(b);
    }
    std::string error;
    const auto fb = file_blocks(img, old.header, error);
    img.set_free(old.header, true);
    for (const std::uint32_t x : fb->lists)
        img.set_free(x, true);
    for (const std::uint32_t x : fb->data)
        img.set_free(x, true);
}

// The blocks a new file takes: its header, its data blocks in order, its extension blocks.
struct Layout {
    std::uint32_t header = 0;
    std::vector<std::uint32_t> data, ext;
};

// Allocated in the order AmigaDOS lays a file out in: header, the first data blocks, then for
// FFS all extension blocks and the rest of the data, for OFS each extension block before its
// data.
Layout allocate_file(Image& img, std::uint64_t size) {
    const std::size_t count = (size + img.payload() - 1) / img.payload();
    const std::size_t lists = count > hash_size ? (count - 1) / hash_size : 0;
    Layout l{img.allocate(), std::vector<std::uint32_t>(count), std::vector<std::uint32_t>(lists)};
    std::size_t k = 0;
    for (; k < std::min<std::size_t>(count, hash_size); ++k)
        l.data[k] = img.allocate();
    for (std::size_t j = 0; j < lists; ++j) {
        l.ext[j] = img.allocate();
        if (!img.ffs())
            for (std::size_t end = std::min(count, k + hash_size); k < end; ++k)
                l.data[k] = img.allocate();
    }
    for (; k < count; ++k)
        l.data[k] = img.allocate();
    return l;
}

// The contents into the data blocks, on the old file system each with its place in the file.
void write_data(Image& img, const Layout& l, std::span<const std::uint8_t> contents,
                const Progress& progress) {
    const std::uint32_t per = img.payload();
    const std::size_t count = l.data.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = i * per;
        const std::size_t n = std::min<std::size_t>(per, contents.size() - at);
        const std::uint32_t d = l.data[i];
        std::uint8_t* p = img.data(d);
        std::memset(p, 0, block_size);
        if (!img.ffs()) {
            img.put(d, off_type, t_data);
            img.put(d, off_header_key, l.header);
            img.put(d, off_high_seq, static_cast<std::uint32_t>(i + 1));
            img.put(d, off_data_size, static_cast<std::uint32_t>(n));
            img.put(d, off_first_data, i + 1 < count ? l.data[i + 1] : 0);
            p += block_size - ofs_payload;
        }
        std::memcpy(p, contents.data() + at, n);
        if (!img.ffs()) img.seal(d);
        if (progress) progress(at + n, contents.size());
    }
    if (progress && count == 0) progress(0, 0);
}

// The data block pointers: group 0 in the header, group g in extension block g - 1.
void write_tables(Image& img, const Layout& l) {
    const std::size_t count = l.data.size(), lists = l.ext.size();
    for (std::size_t g = 0; g <= lists; ++g) {
        const std::uint32_t table = g == 0 ? l.header : l.ext[g - 1];
        std::memset(img.data(table), 0, block_size);
        const std::size_t from = g * hash_size;
        const std::size_t n = std::min<std::size_t>(hash_size, count - from);
        for (std::size_t i = 0; i < n; ++i)
            img.put(table, last_pointer - 4 * static_cast<std::uint32_t>(i), l.data[from + i]);
        img.put(table, off_type, g == 0 ? t_header : t_list);
        img.put(table, off_header_key, table);
        img.put(table, off_high_seq, static_cast<std::uint32_t>(n));
        img.put(table, off_parent, g == 0 ? img.root() : l.header);
        img.put(table, off_extension, g < lists ? l.ext[g] : 0);
        img.put(table, off_sec_type, static_cast<std::uint32_t>(st_file));
        if (g > 0) img.seal(table);
    }
    img.put(l.header, off_first_data, count ? l.data[0] : 0);
}

// The header's own fields, after its table; sealed when it is linked.
void write_header(Image& img, std::uint32_t header, std::string_view name, std::string_view comment,
                  std::uint64_t size, Date date) {
    img.put(header, off_protect, 0); // read, write, execute and delete allowed
    img.put(header, off_byte_size, static_cast<std::uint32_t>(size));
    img.put(header, off_date, date.days);
    img.put(header, off_date + 4, date.minutes);
    img.put(header, off_date + 8, date.ticks);
    const std::size_t noted = std::min<std::size_t>(comment.size(), max_comment);
    img.data(header)[off_comment] = static_cast<std::uint8_t>(noted);
    std::memcpy(img.data(header) + off_comment + 1, comment.data(), noted);
    img.data(header)[off_name] = static_cast<std::uint8_t>(name.size());
    std::memcpy(img.data(header) + off_name + 1, name.data(), name.size());
}

// Into its hash chain, which AmigaDOS keeps in order of block number.
void link_entry(Image& img, std::uint32_t header, std::string_view name) {
    const std::uint32_t root = img.root();
    const std::uint32_t slot = name_hash(name, img.international());
    std::uint32_t prev = 0, cur = img.get(root, off_table + 4 * slot);
    while (cur != 0 && cur < header) {
        prev = cur;
        cur = img.get(cur, off_hash_chain);
    }
    img.put(header, off_hash_chain, cur);
    img.seal(header);
    if (prev == 0) {
        img.put(root, off_table + 4 * slot, header);
    } else {
        img.put(prev, off_hash_chain, header);
        img.seal(prev);
    }
}

} // namespace

std::uint32_t name_hash(std::string_view name, bool international) {
    std::uint32_t hash = static_cast<std::uint32_t>(name.size());
    for (const char c : name)
        hash = (hash * 13 + amiga_upper(static_cast<unsigned char>(c), international)) & 0x7FF;
    return hash % hash_size;
}

std::optional<std::vector<Entry>> read_root(const Image& img, std::string& error) {
    Walk walk(img);
    const std::uint32_t root = img.root();
    // The root and the bitmap blocks are in use, and are no entry's blocks.
    if (!walk.reach(root, root, error)) return std::nullopt;
    for (std::uint32_t i = 0; i < 25; ++i)
        if (const std::uint32_t page = img.get(root, off_bm_pages + 4 * i);
            img.in_range(page) && !walk.reach(page, root, error))
            return std::nullopt;

    std::vector<Entry> entries;
    std::vector<std::uint32_t> dirs{root}; // each directory reached once, so this is bounded
    while (!dirs.empty()) {
        const std::uint32_t dir = dirs.back();
        dirs.pop_back();
        for (std::uint32_t slot = 0; slot < hash_size; ++slot) {
            std::uint32_t from = dir;
            std::vector<std::string> chain; // the names met on it
            for (std::uint32_t b = img.get(dir, off_table + 4 * slot); b != 0;
                 from = b, b = img.get(b, off_hash_chain)) {
                if (!walk.reach(b, from, error) || !entry_ok(img, b, dir, error) ||
                    !in_its_place(img, b, slot, chain, error))
                    return std::nullopt;
                const auto sec = static_cast<std::int32_t>(img.get(b, off_sec_type));
                Entry e;
                e.blocks = 1;
                if (sec == st_userdir) {
                    dirs.push_back(b);
                } else if (sec == st_file) {
                    const auto fb = file_blocks(img, b, error);
                    if (!fb) return std::nullopt;
                    for (const std::uint32_t x : fb->lists)
                        if (!walk.reach(x, b, error)) return std::nullopt;
                    for (const std::uint32_t x : fb->data)
                        if (!walk.reach(x, b, error)) return std::nullopt;
                    e.blocks += static_cast<std::uint32_t>(fb->lists.size() + fb->data.size());
                    e.size = img.get(b, off_byte_size);
                }
                if (dir != root) continue;
                e.name = stored_name(img, b);
                e.header = b;
                e.type = sec;
                e.slot = slot;
                e.has_links = img.get(b, off_next_link) != 0;
                e.protect = img.get(b, off_protect);
                e.comment = stored_text(img, b, off_comment, max_comment);
                e.date = {img.get(b, off_date), img.get(b, off_date + 4), img.get(b, off_date + 8)};
                entries.push_back(std::move(e));
            }
        }
    }
    return entries;
}

std::uint32_t blocks_for(std::uint64_t size, const Image& img) {
    const std::uint64_t data = (size + img.payload() - 1) / img.payload();
    const std::uint64_t lists = data > hash_size ? (data - 1) / hash_size : 0;
    const std::uint64_t all = 1 + data + lists;
    return all > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<std::uint32_t>(all);
}

std::string obstacle(const Image& img, const std::vector<Entry>& entries, std::string_view name,
                     std::uint64_t size) {
    const auto old = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) {
        return same_name(e.name, name, img.international());
    });
    const bool replacing = old != entries.end();
    if (replacing && old->type == st_userdir)
        return "the disk holds a directory named " + old->name + ", the same name to the Amiga";
    if (replacing && (old->type != st_file || old->has_links))
        return "the disk holds a link named " + old->name + ", which send.exe does not replace";
    if (replacing && (old->protect & protect_delete) != 0)
        return old->name + ": object is delete-protected";
    const std::uint32_t needed = blocks_for(size, img);
    const std::uint32_t free = img.free_blocks() + (replacing ? old->blocks : 0);
    if (needed > free)
        return "no room on the disk image: " + std::to_string(needed) + " blocks needed, " +
               std::to_string(free) + " free";
    return "";
}

std::optional<std::vector<std::uint8_t>> read_file(const Image& img, const Entry& entry,
                                                   std::string& error) {
    const auto fb = file_blocks(img, entry.header, error);
    if (!fb) return std::nullopt;
    const std::uint32_t size = img.get(entry.header, off_byte_size);
    std::vector<std::uint8_t> out;
    out.reserve(size);
    for (std::size_t k = 0; k < fb->data.size(); ++k) {
        const std::uint32_t d = fb->data[k];
        const std::uint32_t n =
            std::min(img.payload(), size - static_cast<std::uint32_t>(out.size()));
        const std::uint8_t* p = img.data(d) + (img.ffs() ? 0 : block_size - ofs_payload);
        out.insert(out.end(), p, p + n);
    }
    return out;
}

void put_file(Image& img, const std::vector<Entry>& entries, std::string_view name,
              std::string_view comment, std::span<const std::uint8_t> contents, Date date, Date now,
              const Progress& progress) {
    const auto old = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) {
        return same_name(e.name, name, img.international());
    });
    if (old != entries.end()) unlink_file(img, *old);
    const Layout layout = allocate_file(img, contents.size());
    write_data(img, layout, contents, progress);
    write_tables(img, layout);
    write_header(img, layout.header, name, comment, contents.size(), date);
    link_entry(img, layout.header, name);
    img.touch(now);
    img.seal_bitmap();
}

} // namespace sender::adf
