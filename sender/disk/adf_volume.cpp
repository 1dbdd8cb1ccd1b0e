// Directory and file operations on one volume. Every pointer read from the disk is checked
// before it is followed, and every walk is bounded by the number of blocks, so a damaged disk
// gives an error line, never a crash or a hang. A send reads only what it touches: the
// drawers on its path, one hash chain in each, the file it replaces and the bitmap.
#include "disk/adf_volume.hpp"

#include "common/amiga_names.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

namespace sender::adf {

namespace {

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
    return stored_text(img, block, img.at(Tail::name), 31);
}

bool same_name(std::string_view a, std::string_view b, bool international) {
    return same_amiga_name(a, b, disk_image_rules(international));
}

std::uint32_t last_pointer(const Image& img) {
    return off_table + 4 * (img.table_size() - 1);
}

Date date_at(const Image& img, std::uint32_t block) {
    const std::uint32_t d = img.at(Tail::date);
    return {img.get(block, d), img.get(block, d + 4), img.get(block, d + 8)};
}

void put_date(Image& img, std::uint32_t block, Date d) {
    const std::uint32_t at = img.at(Tail::date);
    img.put(block, at, d.days);
    img.put(block, at + 4, d.minutes);
    img.put(block, at + 8, d.ticks);
}

const char* validate = "validate the disk on the Amiga first";
// Set when `Protect -d` forbids deleting the file, and so replacing it.
constexpr std::uint32_t protect_delete = 1;

// The blocks of one file, as its header and extension blocks list them.
struct FileBlocks {
    std::vector<std::uint32_t> lists; // extension blocks
    std::vector<std::uint32_t> data;
};

// The header at `header` (already checked as a file header) and its extension blocks, each
// checked; the data block pointers collected in order.
std::optional<FileBlocks> file_blocks(const Image& img, std::uint32_t header, std::string& error) {
    FileBlocks fb;
    std::uint32_t table = header;
    for (;;) {
        const std::uint32_t count = img.get(table, off_high_seq);
        if (count > img.table_size()) {
            error = block_text(table) + " lists more data blocks than it can hold";
            return std::nullopt;
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t d = img.get(table, last_pointer(img) - 4 * i);
            if (!img.in_range(d)) {
                error = block_text(table) + " points out of the disk (" + std::to_string(d) + ")";
                return std::nullopt;
            }
            fb.data.push_back(d);
        }
        const std::uint32_t next = img.get(table, img.at(Tail::extension));
        if (next == 0) break;
        if (!img.in_range(next) || fb.lists.size() >= img.blocks()) {
            error = block_text(table) + " points to a bad extension block (" +
                    std::to_string(next) + ")";
            return std::nullopt;
        }
        if (!img.checksum_ok(next) || img.get(next, off_type) != t_list ||
            img.get(next, off_header_key) != next ||
            img.get(next, img.at(Tail::parent)) != header ||
            static_cast<std::int32_t>(img.get(next, img.at(Tail::sec_type))) != st_file) {
            error = "extension " + block_text(next) + " of the file at " + block_text(header) +
                    " is damaged";
            return std::nullopt;
        }
        fb.lists.push_back(next);
        table = next;
    }
    const std::uint64_t size = img.get(header, img.at(Tail::byte_size));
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
    return fb;
}

// Whether OFS data block `k` of a file is what its header says: its place, size and the
// next one in the file.
bool ofs_data_ok(const Image& img, std::uint32_t header, const FileBlocks& fb, std::size_t k,
                 std::uint32_t size) {
    const std::uint32_t d = fb.data[k];
    const std::uint64_t at = std::uint64_t{k} * img.payload();
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(img.payload(), size - at));
    const std::uint32_t next = k + 1 < fb.data.size() ? fb.data[k + 1] : 0;
    return img.checksum_ok(d) && img.get(d, off_type) == t_data &&
           img.get(d, off_header_key) == header && img.get(d, off_high_seq) == k + 1 &&
           img.get(d, off_data_size) == n && img.get(d, off_first_data) == next;
}

// Checks the entry header at `b`, found on hash chain `slot` of directory `dir`.
bool entry_ok(const Image& img, std::uint32_t b, std::uint32_t dir, std::uint32_t slot,
              std::string& error) {
    if (!img.checksum_ok(b)) {
        error = block_text(b) + " has a bad checksum";
        return false;
    }
    const auto sec = static_cast<std::int32_t>(img.get(b, img.at(Tail::sec_type)));
    const bool known = sec == st_file || sec == st_userdir || sec == st_softlink ||
                       sec == st_linkdir || sec == st_linkfile;
    const std::uint8_t len = img.data(b)[img.at(Tail::name)];
    if (img.get(b, off_type) != t_header || img.get(b, off_header_key) != b || !known ||
        img.get(b, img.at(Tail::parent)) != dir || len == 0 || len > max_name) {
        error = block_text(b) + " is not a sound directory entry";
        return false;
    }
    if (name_hash(stored_name(img, b), img.international(), img.table_size()) != slot) {
        error = stored_name(img, b) + " at " + block_text(b) + " is on the wrong hash chain";
        return false;
    }
    return true;
}

Entry entry_at(const Image& img, std::uint32_t b, std::uint32_t dir, std::uint32_t slot) {
    Entry e;
    e.name = stored_name(img, b);
    e.header = b;
    e.parent = dir;
    e.type = static_cast<std::int32_t>(img.get(b, img.at(Tail::sec_type)));
    e.slot = slot;
    e.blocks = 1;
    e.protect = img.get(b, img.at(Tail::protect));
    e.comment = stored_text(img, b, img.at(Tail::comment), max_comment);
    e.has_links = img.get(b, img.at(Tail::next_link)) != 0;
    e.date = date_at(img, b);
    if (e.type == st_file) e.size = img.get(b, img.at(Tail::byte_size));
    return e;
}

// The headers on hash chain `slot` of `dir`, in order, each checked; the same name twice on
// a chain is damage AmigaDOS would never make.
std::optional<std::vector<std::uint32_t>> read_chain(const Image& img, std::uint32_t dir,
                                                     std::uint32_t slot, std::string& error) {
    std::vector<std::uint32_t> chain;
    std::set<std::uint32_t> seen;
    std::uint32_t from = dir;
    for (std::uint32_t b = img.get(dir, off_table + 4 * slot); b != 0;
         from = b, b = img.get(b, img.at(Tail::hash_chain))) {
        if (!img.in_range(b)) {
            error = block_text(from) + " points out of the disk (" + std::to_string(b) + ")";
            return std::nullopt;
        }
        if (!seen.insert(b).second) {
            error = block_text(b) + " is reached twice: chains on the disk loop or cross";
            return std::nullopt;
        }
        if (!entry_ok(img, b, dir, slot, error)) return std::nullopt;
        for (const std::uint32_t other : chain)
            if (same_name(stored_name(img, other), stored_name(img, b), img.international())) {
                error = "the disk holds two entries named " + stored_name(img, other) + " and " +
                        stored_name(img, b) + ", one name to the Amiga";
                return std::nullopt;
            }
        chain.push_back(b);
    }
    return chain;
}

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
    bool reached(std::uint32_t b) const { return seen_[b]; }

  private:
    const Image& img_;
    std::vector<bool> seen_;
};

std::optional<std::vector<Entry>> walk_volume(const Image& img, std::string& error, bool exact) {
    Walk walk(img);
    const std::uint32_t root = img.root();
    // The root and the bitmap blocks are in use, and are no entry's blocks.
    if (!walk.reach(root, root, error)) return std::nullopt;
    for (const std::uint32_t b : img.bitmap_pages())
        if (!walk.reach(b, root, error)) return std::nullopt;
    for (const std::uint32_t b : img.bitmap_extensions())
        if (!walk.reach(b, root, error)) return std::nullopt;

    std::vector<Entry> entries;
    // Each directory reached once, so this is bounded; with its path from the root.
    std::vector<std::pair<std::uint32_t, std::string>> dirs{{root, ""}};
    while (!dirs.empty()) {
        const auto [dir, path] = dirs.back();
        dirs.pop_back();
        for (std::uint32_t slot = 0; slot < img.table_size(); ++slot) {
            const auto chain = read_chain(img, dir, slot, error);
            if (!chain) return std::nullopt;
            std::uint32_t from = dir;
            for (const std::uint32_t b : *chain) {
                if (!walk.reach(b, from, error)) return std::nullopt;
                from = b;
                Entry e = entry_at(img, b, dir, slot);
                e.path = path.empty() ? e.name : path + "/" + e.name;
                if (e.type == st_userdir) {
                    dirs.emplace_back(b, e.path);
                } else if (e.type == st_file) {
                    const auto fb = file_blocks(img, b, error);
                    if (!fb) return std::nullopt;
                    for (const std::uint32_t x : fb->lists)
                        if (!walk.reach(x, b, error)) return std::nullopt;
                    for (std::size_t k = 0; k < fb->data.size(); ++k) {
                        if (!walk.reach(fb->data[k], b, error)) return std::nullopt;
                        if (!img.ffs() && !ofs_data_ok(img, b, *fb, k, e.size)) {
                            error =
                                "data " + block_text(fb->data[k]) + " of " + e.path + " is damaged";
                            return std::nullopt;
                        }
                    }
                    e.blocks += static_cast<std::uint32_t>(fb->lists.size() + fb->data.size());
                }
                entries.push_back(std::move(e));
            }
        }
    }
    if (exact)
        for (std::uint32_t b = 2; b < img.blocks(); ++b)
            if (img.in_range(b) && !walk.reached(b) && !img.is_free(b)) {
                error = block_text(b) + " is marked used but nothing uses it";
                return std::nullopt;
            }
    return entries;
}

// A hash chain and where a header goes on it.
struct ChainPlace {
    std::uint32_t slot = 0;
    std::vector<std::uint32_t> chain;
};

// The block whose pointer leads to position `i` of the chain: the directory itself for the
// first, else the header before it. Which field holds that pointer follows.
std::uint32_t linking_block(std::uint32_t dir, const ChainPlace& place, std::size_t i) {
    return i == 0 ? dir : place.chain[i - 1];
}

void set_link(Image& img, std::uint32_t dir, const ChainPlace& place, std::size_t i,
              std::uint32_t to) {
    const std::uint32_t b = linking_block(dir, place, i);
    img.put(b, i == 0 ? off_table + 4 * place.slot : img.at(Tail::hash_chain), to);
    img.seal(b);
}

// A new header block's common fields: a file's or a drawer's in `parent`.
void start_header(Image& img, std::uint32_t b, std::uint32_t parent, std::string_view name,
                  std::int32_t type, Date date) {
    img.fresh(b);
    img.put(b, off_type, t_header);
    img.put(b, off_header_key, b);
    img.put(b, img.at(Tail::parent), parent);
    img.put(b, img.at(Tail::sec_type), static_cast<std::uint32_t>(type));
    put_date(img, b, date);
    img.data(b)[img.at(Tail::name)] = static_cast<std::uint8_t>(name.size());
    std::memcpy(img.data(b) + img.at(Tail::name) + 1, name.data(), name.size());
}

// The writes of one send in their order, each step flushed before the next.
class Steps {
  public:
    explicit Steps(Image& img) : img_(img) {}
    // Writes `blocks`, then flushes them and every write before unless `flush` says not yet.
    bool write(const std::vector<std::uint32_t>& blocks, bool flush = true) {
        if (!img_.write(blocks) || (flush && !img_.flush())) {
            error_ = std::string("cannot write the disk: ") + std::strerror(errno);
            return false;
        }
        return true;
    }
    bool write_changed() {
        return write(std::vector<std::uint32_t>(img_.changed().begin(), img_.changed().end()));
    }
    const std::string& error() const { return error_; }

  private:
    Image& img_;
    std::string error_;
};

// Past the size bound of the rest of the code: one long sequence of checked steps, to be cut
// into the steps' own functions.
// NOLINTNEXTLINE(readability-function-size)
std::string put_file_unguarded(Image& img, const Placement& where) {
    std::string error;
    const bool intl = img.international();
    const std::uint32_t root = img.root();
    std::uint32_t dir = root;
    std::size_t found = 0;
    if (!find_drawer(img, where.drawers, dir, found, error)) return error;
    const std::vector<std::string> missing(where.drawers.begin() + static_cast<long>(found),
                                           where.drawers.end());

    // What the first new header goes next to: the file itself, or the first missing drawer.
    const std::string& linked_name = missing.empty() ? where.name : missing.front();
    ChainPlace place;
    place.slot = name_hash(linked_name, intl, img.table_size());
    const auto chain = read_chain(img, dir, place.slot, error);
    if (!chain) return error;
    place.chain = *chain;

    std::optional<Entry> old;
    std::size_t old_at = 0;
    if (missing.empty())
        for (std::size_t i = 0; i < place.chain.size(); ++i)
            if (same_name(stored_name(img, place.chain[i]), where.name, intl)) {
                old = entry_at(img, place.chain[i], dir, place.slot);
                old_at = i;
            }
    std::optional<FileBlocks> old_blocks;
    if (old) {
        if (old->type == st_userdir)
            return "the disk holds a directory named " + old->name + ", the same name to the Amiga";
        if (old->type != st_file || old->has_links)
            return "the disk holds a link named " + old->name + ", which send.exe does not replace";
        // The file is the one being sent, already named by the caller: the reason alone.
        if (old->protect & protect_delete) return "object is delete-protected";
        old_blocks = file_blocks(img, old->header, error);
        if (!old_blocks) return error;
        std::set<std::uint32_t> seen{old->header};
        for (const auto* list : {&old_blocks->lists, &old_blocks->data})
            for (const std::uint32_t b : *list) {
                if (!seen.insert(b).second) {
                    error = block_text(b) + " is reached twice: chains on the disk loop or cross";
                    return error;
                }
                if (img.is_free(b)) {
                    error = block_text(b) + " is in use but marked free; " + validate;
                    return error;
                }
            }
        if (!img.ffs())
            for (std::size_t k = 0; k < old_blocks->data.size(); ++k)
                if (!ofs_data_ok(img, old->header, *old_blocks, k, old->size))
                    return "data " + block_text(old_blocks->data[k]) + " of " + old->name +
                           " is damaged";
        old->blocks +=
            static_cast<std::uint32_t>(old_blocks->lists.size() + old_blocks->data.size());
    }
    for (const std::uint32_t b : place.chain)
        if (img.is_free(b)) return block_text(b) + " is in use but marked free; " + validate;

    // Room: the new drawers, the file's header, data and extension blocks.
    const std::uint32_t per = img.payload();
    const std::size_t count = (where.size + per - 1) / per;
    const std::uint32_t table = img.table_size();
    const std::size_t lists = count > table ? (count - 1) / table : 0;
    const std::uint64_t needed = missing.size() + 1 + count + lists;
    if (where.reuse_replaced && old) {
        img.set_free(old->header, true);
        for (const auto* list : {&old_blocks->lists, &old_blocks->data})
            for (const std::uint32_t b : *list)
                img.set_free(b, true);
    }
    const std::uint32_t reusable = where.reuse_replaced && old ? old->blocks : 0;
    const auto no_room = [&] {
        img.discard();
        const std::uint32_t free = img.free_blocks() + reusable;
        std::string why = "no room on the disk image: " + std::to_string(needed) +
                          " blocks needed, " + std::to_string(free) + " free";
        if (old && !where.reuse_replaced && needed <= std::uint64_t{free} + old->blocks)
            why += " (the file it replaces is freed only once the new one is in place)";
        return why;
    };
    if (needed > img.blocks()) return no_room();
    std::vector<std::uint32_t> drawer_blocks(missing.size());
    for (auto& b : drawer_blocks)
        if ((b = img.allocate()) == 0) return no_room();
    // The order AmigaDOS lays a file out in: header, the first data blocks, then for FFS all
    // extension blocks and the rest of the data, for OFS each extension block before its data.
    const std::uint32_t header = img.allocate();
    std::vector<std::uint32_t> data(count), ext(lists);
    std::size_t k = 0;
    for (; k < std::min<std::size_t>(count, table); ++k)
        data[k] = img.allocate();
    for (std::size_t j = 0; j < lists; ++j) {
        ext[j] = img.allocate();
        if (!img.ffs())
            for (std::size_t end = std::min(count, k + table); k < end; ++k)
                data[k] = img.allocate();
    }
    for (; k < count; ++k)
        data[k] = img.allocate();
    if (header == 0 || std::find(data.begin(), data.end(), 0u) != data.end() ||
        std::find(ext.begin(), ext.end(), 0u) != ext.end())
        return no_room();

    Steps steps(img);
    // While the bitmap and the tree disagree, the root says so.
    img.put(root, img.at(Tail::bm_flag), 0);
    img.seal(root);
    if (!steps.write({root})) return steps.error();
    const auto abandon = [&](const std::string& why) {
        img.put(root, img.at(Tail::bm_flag), 0xFFFFFFFF);
        img.seal(root);
        return steps.write({root}) ? why : why + "; " + validate;
    };

    // The data, a batch of blocks at a time, each batch written as it is filled and flushed
    // with the headers below.
    std::vector<std::uint32_t> batch;
    std::vector<std::uint8_t> chunk(per);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t at = std::uint64_t{i} * per;
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(per, where.size - at));
        std::uint8_t* p = img.fresh(data[i]);
        if (!img.ffs()) {
            img.put(data[i], off_type, t_data);
            img.put(data[i], off_header_key, header);
            img.put(data[i], off_high_seq, static_cast<std::uint32_t>(i + 1));
            img.put(data[i], off_data_size, static_cast<std::uint32_t>(n));
            img.put(data[i], off_first_data, i + 1 < count ? data[i + 1] : 0);
            p += ofs_data_header;
        }
        if (std::string why = where.contents(at, {p, n}); !why.empty()) return abandon(why);
        if (!img.ffs()) img.seal(data[i]);
        batch.push_back(data[i]);
        if (batch.size() == 256 || i + 1 == count) {
            if (!steps.write(batch, false)) return abandon(steps.error());
            img.forget(batch);
            batch.clear();
        }
        if (where.progress) where.progress(at + n, where.size);
    }
    if (where.progress && count == 0) where.progress(0, 0);
    if (where.still_same)
        if (std::string why = where.still_same(); !why.empty()) return abandon(why);

    // Group 0 of the data pointers is in the header, group g in extension block g - 1.
    for (std::size_t g = 0; g <= lists; ++g) {
        const std::uint32_t t = g == 0 ? header : ext[g - 1];
        if (g == 0)
            start_header(img, t, dir, where.name, st_file, where.date);
        else
            img.fresh(t);
        const std::size_t from = g * table;
        const std::size_t n = std::min<std::size_t>(table, count - from);
        for (std::size_t i = 0; i < n; ++i)
            img.put(t, last_pointer(img) - 4 * static_cast<std::uint32_t>(i), data[from + i]);
        img.put(t, off_type, g == 0 ? t_header : t_list);
        img.put(t, off_header_key, t);
        img.put(t, off_high_seq, static_cast<std::uint32_t>(n));
        img.put(t, img.at(Tail::parent), g == 0 ? dir : header);
        img.put(t, img.at(Tail::extension), g < lists ? ext[g] : 0);
        img.put(t, img.at(Tail::sec_type), static_cast<std::uint32_t>(st_file));
        if (g > 0) img.seal(t);
    }
    img.put(header, off_first_data, count ? data[0] : 0);
    img.put(header, img.at(Tail::byte_size), static_cast<std::uint32_t>(where.size));
    const std::size_t noted = std::min<std::size_t>(where.comment.size(), max_comment);
    img.data(header)[img.at(Tail::comment)] = static_cast<std::uint8_t>(noted);
    std::memcpy(img.data(header) + img.at(Tail::comment) + 1, where.comment.data(), noted);

    // The new drawers, each holding the next and the last the file; linked only through the
    // first, so the whole new branch appears at once.
    std::uint32_t inner = header;
    std::string inner_name = where.name;
    for (std::size_t d = missing.size(); d-- > 0;) {
        const std::uint32_t b = drawer_blocks[d];
        start_header(img, b, d == 0 ? dir : drawer_blocks[d - 1], missing[d], st_userdir,
                     where.now);
        img.put(b, off_table + 4 * name_hash(inner_name, intl, table), inner);
        img.put(inner, img.at(Tail::parent), b);
        img.seal(inner);
        inner = b;
        inner_name = missing[d];
    }
    // Its place on the chain: that of the file it replaces, else in order of block number.
    std::size_t at = old ? old_at : 0;
    if (!old)
        while (at < place.chain.size() && place.chain[at] < inner)
            ++at;
    const std::uint32_t next = old ? img.get(old->header, img.at(Tail::hash_chain))
                               : at < place.chain.size() ? place.chain[at]
                                                         : 0;
    img.put(inner, img.at(Tail::hash_chain), next);
    img.seal(inner);

    std::vector<std::uint32_t> news(drawer_blocks.begin(), drawer_blocks.end());
    news.push_back(header);
    news.insert(news.end(), ext.begin(), ext.end());
    if (!steps.write(news)) return abandon(steps.error());
    img.seal_bitmap();
    const std::vector<std::uint32_t> pages(img.bitmap_pages().begin(), img.bitmap_pages().end());
    const std::string unsure =
        "; the disk's bitmap is marked out of date: " + std::string(validate);
    if (!steps.write(pages)) return steps.error() + unsure;

    // The one write that links the file, and unlinks the one it replaces.
    set_link(img, dir, place, at, inner);
    if (!steps.write({linking_block(dir, place, at)})) return steps.error() + unsure;

    if (old && !where.reuse_replaced) {
        img.set_free(old->header, true);
        for (const auto* list : {&old_blocks->lists, &old_blocks->data})
            for (const std::uint32_t b : *list)
                img.set_free(b, true);
        img.seal_bitmap();
        if (!steps.write(pages)) return steps.error() + unsure;
    }
    if (dir != root) {
        put_date(img, dir, where.now);
        img.seal(dir);
        if (!steps.write({dir})) return steps.error() + unsure;
    }
    // Last, so that a root saying its bitmap is up to date follows every other write.
    img.put(root, img.at(Tail::bm_flag), 0xFFFFFFFF);
    img.touch(where.now);
    if (!steps.write_changed()) return steps.error() + unsure;
    return "";
}

} // namespace

std::uint32_t name_hash(std::string_view name, bool international, std::uint32_t table_size) {
    std::uint32_t hash = static_cast<std::uint32_t>(name.size());
    for (const char c : name)
        hash = (hash * 13 + amiga_upper(static_cast<unsigned char>(c), international)) & 0x7FF;
    return hash % table_size;
}

std::optional<std::vector<Entry>> check_volume(const Image& img, std::string& error, bool exact) {
    return guarded(error, [&] { return walk_volume(img, error, exact); });
}

bool lookup(const Image& img, std::uint32_t dir, std::string_view name, std::optional<Entry>& found,
            std::string& error) {
    return guarded(error, [&] {
        found.reset();
        const std::uint32_t slot = name_hash(name, img.international(), img.table_size());
        const auto chain = read_chain(img, dir, slot, error);
        if (!chain) return false;
        for (const std::uint32_t b : *chain)
            if (same_name(stored_name(img, b), name, img.international()))
                found = entry_at(img, b, dir, slot);
        return true;
    });
}

bool find_drawer(const Image& img, const std::vector<std::string>& drawers, std::uint32_t& block,
                 std::size_t& found, std::string& error) {
    block = img.root();
    found = 0;
    std::string path;
    for (const std::string& name : drawers) {
        std::optional<Entry> e;
        if (!lookup(img, block, name, e, error)) return false;
        if (!e) return true;
        path += (path.empty() ? "" : "/") + e->name;
        if (e->type == st_file) {
            error = "the disk holds a file named " + path + " where a drawer goes";
            return false;
        }
        if (e->type != st_userdir) {
            error = "the disk holds a link named " + path + ", which send.exe does not follow";
            return false;
        }
        block = e->header;
        ++found;
    }
    return true;
}

std::uint32_t blocks_for(std::uint64_t size, const Image& img) {
    const std::uint64_t data = (size + img.payload() - 1) / img.payload();
    const std::uint64_t lists = data > img.table_size() ? (data - 1) / img.table_size() : 0;
    const std::uint64_t all = 1 + data + lists;
    return all > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<std::uint32_t>(all);
}

std::optional<std::vector<std::uint8_t>> read_file(const Image& img, const Entry& entry,
                                                   std::string& error) {
    return guarded(error, [&]() -> std::optional<std::vector<std::uint8_t>> {
        const auto fb = file_blocks(img, entry.header, error);
        if (!fb) return std::nullopt;
        const std::uint32_t size = img.get(entry.header, img.at(Tail::byte_size));
        std::vector<std::uint8_t> out;
        out.reserve(size);
        for (std::size_t k = 0; k < fb->data.size(); ++k) {
            const std::uint32_t n =
                std::min(img.payload(), size - static_cast<std::uint32_t>(out.size()));
            const std::uint8_t* p = img.data(fb->data[k]);
            if (!img.ffs()) {
                if (!ofs_data_ok(img, entry.header, *fb, k, size)) {
                    error = "data " + block_text(fb->data[k]) + " of " + entry.name + " is damaged";
                    return std::nullopt;
                }
                p += ofs_data_header;
            }
            out.insert(out.end(), p, p + n);
        }
        return out;
    });
}

std::string put_file(Image& img, const Placement& where) {
    std::string error;
    std::string why = guarded(error, [&] { return put_file_unguarded(img, where); });
    if (!error.empty()) why = error;
    // What was not written is dropped, so the volume in memory is the one on the device.
    if (!why.empty()) img.discard();
    return why;
}

} // namespace sender::adf
