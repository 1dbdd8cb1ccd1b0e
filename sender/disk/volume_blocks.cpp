// Blocks, checksums and the free-block bitmap of one AmigaDOS volume, and the checks made
// on its root and bitmap before anything on it is changed.
#include "disk/volume_blocks.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

namespace sender::amigados {

namespace {

// The eight years from 1970 to 1977 hold two leap days, in 1972 and 1976: 8 * 365 + 2 = 2922.
constexpr std::int64_t days_1970_to_1978 = 2922;

} // namespace

// Turns a Unix time into days since 1978, minutes of the day and ticks of a fiftieth of a second.
// The Amiga's date carries no time zone, so the local offset from UTC is added before the division
// into days.
Date amiga_date(const timespec& t) {
    tm local{};
    localtime_r(&t.tv_sec, &local);
    const std::int64_t seconds = static_cast<std::int64_t>(t.tv_sec) + local.tm_gmtoff;
    std::int64_t days = seconds / 86400 - days_1970_to_1978;
    std::int64_t in_day = seconds % 86400;
    // Division truncates toward zero, so a time before 1970 leaves a negative remainder: -1 s
    // becomes second 86399 of the day before.
    if (in_day < 0) {
        in_day += 86400;
        --days;
    }
    if (days < 0) return {}; // the Amiga's calendar starts in 1978
    // Ticks count from the start of the minute, 20,000,000 ns each: 7.5 s past the minute is 7 *
    // 50 + 25 = 375.
    return {static_cast<std::uint32_t>(days), static_cast<std::uint32_t>(in_day / 60),
            static_cast<std::uint32_t>(in_day % 60 * 50 + t.tv_nsec / 20000000)};
}

Date amiga_now() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return amiga_date(t);
}

// Rounds up, as the reserved blocks have no bits but a partly used page still takes a whole block.
// With 4064 bits to a page, 4064 blocks after the reserved ones need one page and 4065 need two.
std::uint32_t Volume::pages_needed() const {
    return (geo_.blocks - geo_.reserved + bits_per_page() - 1) / bits_per_page();
}

// Builds an empty file system in the cache: boot blocks, root, bitmap pages and their extension
// blocks. Nothing reaches the device until write or write_changed is called on the result.
Volume Volume::format(BlockDevice& device, Geometry geometry, std::uint8_t dos_flags,
                      std::string_view label, Date now) {
    Volume img(device, geometry, dos_flags);
    // Type and zeros: the boot checksum does not match, so the Amiga does not boot from it.
    for (std::uint32_t b = 0; b < geometry.reserved; ++b)
        img.fresh(b);
    img.put(0, 0, 0x444F5300u | dos_flags);
    const std::uint32_t root = img.root();
    img.fresh(root);
    img.put(root, off_type, t_header);
    img.put(root, off_data_size, img.table_size());
    img.put(root, img.at(Tail::bm_flag), 0xFFFFFFFF);
    // The bitmap right after the root, its extension blocks after it.
    const std::uint32_t pages = img.pages_needed();
    // The last long of an extension block points to the next one, which leaves 127 page pointers
    // in a block of 512 bytes. 127 pages beyond those the root lists need one extension block, 128
    // need two.
    const std::uint32_t per_extension = img.block_size() / 4 - 1;
    const std::uint32_t extensions =
        pages > root_bitmap_pages ? (pages - root_bitmap_pages + per_extension - 1) / per_extension
                                  : 0;
    for (std::uint32_t i = 0; i < pages; ++i) {
        const std::uint32_t page = root + 1 + i;
        img.pages_.push_back(page);
        std::uint8_t* p = img.fresh(page);
        // A set bit means free, so each page starts with everything free and the blocks in use are
        // cleared further down. The first long stays zero for the checksum.
        std::memset(p + 4, 0xFF, img.block_size() - 4);
        // Every page must be sealed, also those in which no bit is cleared later, or it would go
        // to the disk without a checksum.
        img.changed_pages_.insert(page);
    }
    for (std::uint32_t e = 0; e < extensions; ++e) {
        const std::uint32_t ext = root + 1 + pages + e;
        img.extensions_.push_back(ext);
        img.fresh(ext);
        for (std::uint32_t k = 0; k < per_extension; ++k) {
            const std::uint32_t i = root_bitmap_pages + e * per_extension + k;
            if (i < pages) img.put(ext, 4 * k, img.pages_[i]);
        }
        // The last extension block keeps the zero from fresh, which ends the chain.
        if (e + 1 < extensions) img.put(ext, 4 * per_extension, ext + 1);
    }
    for (std::uint32_t i = 0; i < std::min(pages, root_bitmap_pages); ++i)
        img.put(root, img.at(Tail::bm_pages) + 4 * i, img.pages_[i]);
    if (extensions) img.put(root, img.at(Tail::bm_ext), img.extensions_[0]);
    // The name is stored as a length byte and then the characters; a longer label is cut at
    // max_name.
    const std::size_t n = std::min<std::size_t>(label.size(), max_name);
    img.data(root)[img.at(Tail::name)] = static_cast<std::uint8_t>(n);
    std::memcpy(img.data(root) + img.at(Tail::name) + 1, label.data(), n);
    img.put_date(root, Tail::creation_date, now);
    img.put(root, img.at(Tail::sec_type), static_cast<std::uint32_t>(st_root));
    // The new pages have no checksum yet, so page_of would refuse them at the first set_free
    // unless they count as checked already.
    img.checked_pages_.insert(img.pages_.begin(), img.pages_.end());
    img.set_free(root, false);
    for (const std::uint32_t b : img.pages_)
        img.set_free(b, false);
    for (const std::uint32_t b : img.extensions_)
        img.set_free(b, false);
    // The root's checksum is made here, after the last change to its fields; a later put into the
    // root needs another seal.
    img.touch(now);
    img.seal_bitmap();
    return img;
}

// Checks the boot block, the root and the chain of bitmap pointers, and collects the pages in the
// order of the blocks they cover. The checksums of the bitmap pages are left to page_of, which
// tests each at its first use.
std::optional<Volume> Volume::open(BlockDevice& device, Geometry geometry, std::string& error) {
    Volume img(device, geometry, 0);
    try {
        const std::uint32_t type = img.get(0, 0);
        if (error = file_system_problem(type, "its boot block says"); !error.empty())
            return std::nullopt; // not damage: another file system, or none
        // Past the file system, what is wrong is damage.
        const auto refused = [&](std::string why) {
            error = damaged(std::move(why));
            return std::nullopt;
        };
        img.dos_flags_ = static_cast<std::uint8_t>(type & 0xFF);
        const std::uint32_t root = img.root();
        const std::string where = "root " + block_text(root);
        if (const std::string why = root_problem({img.data(root), geometry.block_size});
            !why.empty()) {
            return refused(where + " " + why);
        }
        if (img.get(root, img.at(Tail::bm_flag)) != 0xFFFFFFFF) {
            return refused("its bitmap is marked invalid");
        }
        // The bitmap block pointers, from the root and then the extension chain. Any pointer
        // past those the volume needs would be followed by an Amiga validating the disk.
        const std::uint32_t pages = img.pages_needed();
        const std::uint32_t per_extension = img.block_size() / 4 - 1;
        // Bitmap pages and extension blocks share this set, so a block cannot serve as both, and a
        // chain that loops back is caught at the first repeated block.
        std::set<std::uint32_t> seen{root};
        std::uint32_t extra = 0;
        const auto take = [&](std::uint32_t pointer, std::uint32_t from) {
            if (img.pages_.size() >= pages) {
                // Once the volume has its pages, zero pointers are what is expected; the first
                // other one is kept for the error message and also ends the walk along the
                // extensions.
                if (extra == 0) extra = pointer;
                return true;
            }
            const std::string n = std::to_string(pointer);
            if (!img.in_range(pointer))
                error = " points to a bitmap block out of range (" + n + ")";
            else if (pointer == root)
                error = " points to the root block (" + n + ") as a bitmap block";
            else if (!seen.insert(pointer).second)
                error = " points to block " + n + " as a bitmap block a second time";
            else {
                img.pages_.push_back(pointer);
                return true;
            }
            error = (from == root ? where : block_text(from)) + error;
            return false;
        };
        for (std::uint32_t i = 0; i < root_bitmap_pages; ++i)
            if (!take(img.get(root, img.at(Tail::bm_pages) + 4 * i), root)) return refused(error);
        std::uint32_t ext = img.get(root, img.at(Tail::bm_ext)), from = root;
        while (ext != 0 && extra == 0) {
            if (img.pages_.size() >= pages) {
                extra = ext;
                break;
            }
            if (!img.in_range(ext) || !seen.insert(ext).second) {
                return refused(block_text(from) + " points to a bad bitmap extension block (" +
                               std::to_string(ext) + ")");
            }
            img.extensions_.push_back(ext);
            for (std::uint32_t k = 0; k < per_extension; ++k)
                if (!take(img.get(ext, 4 * k), ext)) return refused(error);
            from = ext;
            ext = img.get(ext, 4 * per_extension);
        }
        if (extra != 0) {
            return refused(where + " lists more bitmap blocks than the disk needs (" +
                           std::to_string(extra) + ")");
        }
        // The chain ended with a zero pointer before all the pages were found; page_of would
        // otherwise index past the end of pages_.
        if (img.pages_.size() < pages) {
            return refused(where + " points to a bitmap block out of range (0)");
        }
    } catch (const DiskError& e) {
        error = damaged(e.what());
        return std::nullopt;
    }
    return img;
}

// Reads a block at its first use and serves it from the cache after that, so changes not yet
// written are seen by every later read. Throws DiskError for a block beyond the volume or a failed
// read.
std::vector<std::uint8_t>& Volume::load(std::uint32_t block) const {
    const auto found = cache_.find(block);
    if (found != cache_.end()) return found->second;
    std::vector<std::uint8_t> bytes(geo_.block_size);
    if (block >= geo_.blocks ||
        !device_->read(geo_.first_byte + std::uint64_t{block} * geo_.block_size, bytes))
        throw DiskError("cannot read " + block_text(block) + ": " + std::strerror(errno));
    return cache_.emplace(block, std::move(bytes)).first->second;
}

// Marks the block as changed as soon as the pointer is handed out, whether or not the caller
// writes through it. The pointer is good only until discard or forget drops the block from the
// cache.
std::uint8_t* Volume::data(std::uint32_t block) {
    std::uint8_t* p = load(block).data();
    changed_.insert(block);
    return p;
}

const std::uint8_t* Volume::data(std::uint32_t block) const {
    return load(block).data();
}

// Gives a zeroed block without reading the disk, replacing whatever the cache held for it. For
// blocks whose old contents no longer matter.
std::uint8_t* Volume::fresh(std::uint32_t block) {
    auto& bytes = cache_[block];
    bytes.assign(geo_.block_size, 0);
    changed_.insert(block);
    return bytes.data();
}

std::uint32_t Volume::get(std::uint32_t block, std::uint32_t offset) const {
    return long_at(data(block) + offset);
}

// Stores the long with its high byte first, whatever the byte order of the host. The block's
// checksum is stale afterwards until seal, or seal_bitmap for a bitmap page.
void Volume::put(std::uint32_t block, std::uint32_t offset, std::uint32_t value) {
    std::uint8_t* p = data(block) + offset;
    p[0] = static_cast<std::uint8_t>(value >> 24);
    p[1] = static_cast<std::uint8_t>(value >> 16);
    p[2] = static_cast<std::uint8_t>(value >> 8);
    p[3] = static_cast<std::uint8_t>(value);
}

Date Volume::date(std::uint32_t block, Tail field) const {
    const std::uint32_t d = at(field);
    return {get(block, d), get(block, d + 4), get(block, d + 8)};
}

void Volume::put_date(std::uint32_t block, Tail field, Date d) {
    const std::uint32_t o = at(field);
    put(block, o, d.days);
    put(block, o + 4, d.minutes);
    put(block, o + 8, d.ticks);
}

// The checksum makes the sum of all the block's longs zero, wherever it is kept.
bool Volume::checksum_ok(std::uint32_t block) const {
    return sum_of_longs({data(block), geo_.block_size}) == 0;
}

// The old checksum is zeroed first so that it does not count in the sum. If the other longs add up
// to 0x10, 0xFFFFFFF0 is stored and the total wraps to zero.
void Volume::seal(std::uint32_t block) {
    put(block, off_checksum, 0);
    put(block, off_checksum, 0u - sum_of_longs({data(block), geo_.block_size}));
}

// Finds the page, the byte offset of the long and the bit that stand for a block. With 2 reserved
// blocks, block 882 has index 880: long 27 after the checksum, so offset 4 + 27 * 4 = 112, and bit
// 16. The block must be at or above the reserved ones and inside the volume.
std::uint32_t Volume::page_of(std::uint32_t block, std::uint32_t& offset,
                              std::uint32_t& bit) const {
    const std::uint32_t index = block - geo_.reserved; // the boot blocks have no bits
    offset = 4 + (index % bits_per_page()) / 32 * 4;
    bit = index % 32;
    const std::uint32_t page = pages_[index / bits_per_page()];
    // A page is tested only once, because set_free leaves its checksum stale until seal_bitmap. A
    // page that fails is taken out of the set again, so the next use fails too instead of passing
    // as checked.
    if (checked_pages_.insert(page).second && !checksum_ok(page)) {
        checked_pages_.erase(page);
        throw DiskError("bitmap " + block_text(page) +
                        " has a bad checksum; validate the disk on the Amiga first");
    }
    return page;
}

bool Volume::is_free(std::uint32_t block) const {
    std::uint32_t offset = 0, bit = 0;
    const std::uint32_t page = page_of(block, offset, bit);
    return (get(page, offset) >> bit) & 1;
}

// Changes the bit in the cache and notes the page for seal_bitmap, which has to run before the
// page is written.
void Volume::set_free(std::uint32_t block, bool free) {
    std::uint32_t offset = 0, bit = 0;
    const std::uint32_t page = page_of(block, offset, bit);
    const std::uint32_t v = get(page, offset);
    put(page, offset, free ? v | (1u << bit) : v & ~(1u << bit));
    changed_pages_.insert(page);
}

std::uint32_t Volume::free_blocks() const {
    std::uint32_t n = 0;
    for (std::uint32_t b = geo_.reserved; b < geo_.blocks;) {
        std::uint32_t offset = 0, bit = 0;
        const std::uint32_t page = page_of(b, offset, bit);
        // Whole longs are counted at once; the last blocks go one by one, since bits past the end
        // of the volume may be set, as format leaves them. With 1760 blocks, 2 of them reserved,
        // 54 longs cover 1728 blocks and the other 30 are tested singly.
        if (bit == 0 && b + 32 <= geo_.blocks) {
            n += static_cast<std::uint32_t>(std::popcount(get(page, offset)));
            b += 32;
        } else {
            n += (get(page, offset) >> bit) & 1;
            ++b;
        }
    }
    return n;
}

// Takes the next free block from the cursor on, starting at the root and wrapping from the end to
// the first block after the reserved ones. The cursor stays behind the block taken, so successive
// calls tend to give rising numbers. Returns 0 when a full round finds nothing.
std::uint32_t Volume::allocate() {
    const std::uint32_t usable = geo_.blocks - geo_.reserved;
    if (cursor_ == 0) cursor_ = root();
    for (std::uint32_t tried = 0; tried < usable;) {
        const std::uint32_t b = cursor_;
        std::uint32_t offset = 0, bit = 0;
        const std::uint32_t page = page_of(b, offset, bit);
        const std::uint32_t word = get(page, offset);
        // A word of used blocks is passed over whole.
        const std::uint32_t step = word == 0 && bit == 0 && b + 32 <= geo_.blocks ? 32 : 1;
        cursor_ = cursor_ + step < geo_.blocks ? cursor_ + step : geo_.reserved;
        tried += step;
        if ((word >> bit) & 1) {
            set_free(b, false);
            return b;
        }
    }
    return 0;
}

// Takes the first free block strictly between the two, without moving the cursor of allocate. The
// search stops after four pages' worth of blocks, so 0 means none was found that near, not that
// the volume is full.
std::uint32_t Volume::allocate_between(std::uint32_t after, std::uint32_t before) {
    constexpr std::uint64_t pages_searched = 4;
    const std::uint64_t most = pages_searched * bits_per_page();
    const std::uint32_t end = std::min(before, geo_.blocks);
    std::uint32_t b = std::max(after + 1, geo_.reserved);
    for (std::uint64_t looked = 0; b < end && looked < most;) {
        std::uint32_t offset = 0, bit = 0;
        const std::uint32_t page = page_of(b, offset, bit);
        const std::uint32_t bits = get(page, offset) >> bit;
        if (bits & 1) {
            set_free(b, false);
            return b;
        }
        // The rest of a word of used blocks is passed over whole.
        const std::uint32_t step = bits == 0 ? 32 - bit : 1;
        b += step;
        looked += step;
    }
    return 0;
}

// Bitmap pages keep their checksum in the first long, not at off_checksum, so seal does not fit
// them. The pages stay marked as changed and still have to be written.
void Volume::seal_bitmap() {
    for (const std::uint32_t page : changed_pages_) {
        put(page, 0, 0);
        put(page, 0, 0u - sum_of_longs({data(page), geo_.block_size}));
    }
    changed_pages_.clear();
}

void Volume::touch(Date now) {
    put_date(root(), Tail::date, now);
    put_date(root(), Tail::volume_date, now);
    seal(root());
}

// Writes those of the given blocks that have changed, in ascending order, each run of neighbours
// in one go: 5, 6, 7 and 9 make two writes. Checksums are not made here, so blocks must be sealed
// first.
bool Volume::write(const std::vector<std::uint32_t>& which) {
    std::vector<std::uint32_t> blocks;
    for (const std::uint32_t b : which)
        if (changed_.count(b)) blocks.push_back(b);
    std::sort(blocks.begin(), blocks.end());
    blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
    std::vector<std::uint8_t> run;
    for (std::size_t i = 0; i < blocks.size();) {
        std::size_t j = i + 1;
        while (j < blocks.size() && blocks[j] == blocks[j - 1] + 1)
            ++j;
        run.clear();
        for (std::size_t k = i; k < j; ++k) {
            const auto& bytes = cache_.at(blocks[k]);
            run.insert(run.end(), bytes.begin(), bytes.end());
        }
        if (!device_->write(geo_.first_byte + std::uint64_t{blocks[i]} * geo_.block_size, run))
            return false;
        // Only a run that was written loses its mark; after a failure that run and the later ones
        // are still marked as changed and can be tried again.
        for (std::size_t k = i; k < j; ++k)
            changed_.erase(blocks[k]);
        i = j;
    }
    return true;
}

// Passes the byte ranges of the blocks to the device, neighbours joined as in write, but whether
// or not the blocks have changed.
bool Volume::reserve(std::vector<std::uint32_t> which) {
    std::sort(which.begin(), which.end());
    which.erase(std::unique(which.begin(), which.end()), which.end());
    for (std::size_t i = 0; i < which.size();) {
        std::size_t j = i + 1;
        while (j < which.size() && which[j] == which[j - 1] + 1)
            ++j;
        if (!device_->reserve(geo_.first_byte + std::uint64_t{which[i]} * geo_.block_size,
                              std::uint64_t{j - i} * geo_.block_size))
            return false;
        i = j;
    }
    return true;
}

// Drops every change not yet written, so that the next use reads those blocks from the device
// again. Blocks already written stay cached, as they match what was sent to the device.
void Volume::discard() {
    for (const std::uint32_t b : changed_)
        cache_.erase(b);
    changed_.clear();
    changed_pages_.clear();
    cursor_ = 0;
}

// Frees the cache of blocks no longer needed. Changed ones are kept, since the cache holds their
// only up-to-date copy and write expects to find them there.
void Volume::forget(const std::vector<std::uint32_t>& which) {
    for (const std::uint32_t b : which)
        if (!changed_.count(b)) cache_.erase(b);
}

bool Volume::write_changed() {
    // Passes a copy, because write removes blocks from changed_ as it goes.
    return write(std::vector<std::uint32_t>(changed_.begin(), changed_.end()));
}

} // namespace sender::amigados
