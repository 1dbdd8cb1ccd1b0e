// One AmigaDOS volume's blocks on a block device: their checksums, the free-block bitmap and
// its extension blocks, the checks that say whether the volume is sound enough to write, and
// the blocks read so far, changed in memory until each is written out in the order chosen.
#pragma once

#include "disk/block_device.hpp"
#include "disk/volume_layout.hpp"

#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sender::amigados {

// A moment as the Amiga keeps it: days since 1978-01-01, minutes since midnight, ticks of
// 1/50 s within the minute.
struct Date {
    std::uint32_t days = 0, minutes = 0, ticks = 0;
};
// The Amiga has no time zones: its clock shows local time.
Date amiga_date(const timespec& t);
// The host's clock now, as the Amiga keeps it.
Date amiga_now();

// The advice that ends a refusal for damage the Amiga can mend.
inline constexpr const char* validate = "validate the disk on the Amiga first";

// `why` a refusal for damage, ended with that advice once; every refusal for damage goes
// through here.
inline std::string damaged(std::string why) {
    if (!why.ends_with(validate)) why += std::string("; ") + validate;
    return why;
}

// A device that fails or a bitmap block that is damaged, met while blocks are read; the
// volume's operations turn it into their error line.
struct DiskError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Volume {
  public:
    // Writes a fresh, empty volume of `dos_flags` 0 to 3 after "DOS", non-booting, onto
    // `device` where `geometry` says, and opens it.
    static Volume format(BlockDevice& device, Geometry geometry, std::uint8_t dos_flags,
                         std::string_view label, Date now);
    // The volume when its boot block, root block and bitmap pointers are sound; otherwise
    // nothing, and `error` says what is wrong. Bitmap blocks are checked as they are read.
    static std::optional<Volume> open(BlockDevice& device, Geometry geometry, std::string& error);

    std::uint32_t blocks() const { return geo_.blocks; }
    std::uint32_t block_size() const { return geo_.block_size; }
    std::uint32_t root() const { return root_block(geo_); }
    bool ffs() const { return dos_flags_ & 1; }
    bool international() const { return dos_flags_ & 2; }
    // Entries of a hash table, and data block pointers in a header or extension block.
    std::uint32_t table_size() const { return hash_table_size(geo_.block_size); }
    std::uint32_t at(Tail field) const { return tail_at(geo_.block_size, field); }
    // Bytes of file data one data block holds.
    std::uint32_t payload() const { return ffs() ? block_size() : block_size() - ofs_data_header; }
    // The data blocks a file of `size` bytes takes, and the extension blocks that list those
    // of `data` blocks its header has no room for.
    std::uint64_t data_blocks(std::uint64_t size) const {
        return (size + payload() - 1) / payload();
    }
    std::uint64_t extension_blocks(std::uint64_t data) const {
        return data > table_size() ? (data - 1) / table_size() : 0;
    }
    // A block a pointer may name: past the boot blocks, within the volume.
    bool in_range(std::uint32_t b) const { return b >= geo_.reserved && b < geo_.blocks; }

    std::uint32_t get(std::uint32_t block, std::uint32_t offset) const;
    void put(std::uint32_t block, std::uint32_t offset, std::uint32_t value);
    // The three longs of a date at `field` of `block`.
    Date date(std::uint32_t block, Tail field) const;
    void put_date(std::uint32_t block, Tail field, Date d);
    // The block's bytes, read on first use; the non-const one marks the block changed.
    std::uint8_t* data(std::uint32_t block);
    const std::uint8_t* data(std::uint32_t block) const;
    // Starts `block` afresh, all zeros, without reading what was there.
    std::uint8_t* fresh(std::uint32_t block);

    // Whether `block` has the shape of a file, drawer or link header: its type, its own
    // number and a secondary type AmigaDOS knows.
    bool is_entry_header(std::uint32_t block) const;
    // The usual AmigaDOS checksum, kept at offset 20 of most blocks.
    bool checksum_ok(std::uint32_t block) const;
    void seal(std::uint32_t block);

    bool is_free(std::uint32_t block) const;
    void set_free(std::uint32_t block, bool free);
    // Every free block, counted over the whole bitmap.
    std::uint32_t free_blocks() const;
    // The next free block in AmigaDOS's order (from the root upwards, then from the start),
    // marked used; 0 when the volume is full.
    std::uint32_t allocate();
    // The first free block after `after` and before `before`, marked used; 0 when none is
    // found within the bits of a few bitmap blocks, so that a search costs no walk of the disk.
    std::uint32_t allocate_between(std::uint32_t after, std::uint32_t before);
    // Checksums of the bitmap blocks whose bits changed.
    void seal_bitmap();
    // The bitmap blocks and their extension blocks, in order.
    const std::vector<std::uint32_t>& bitmap_pages() const { return pages_; }
    const std::vector<std::uint32_t>& bitmap_extensions() const { return extensions_; }

    // The volume's last change, on the root block.
    void touch(Date now);

    // Writes the changed blocks among `which` to the device, in one call per run of
    // neighbours; false with errno set when the device fails.
    bool write(const std::vector<std::uint32_t>& which);
    // Writes every changed block, in block order.
    bool write_changed();
    bool flush() { return device_->flush(); }
    // Room on the host for writing the blocks `which` later (BlockDevice::reserve).
    bool reserve(std::vector<std::uint32_t> which);
    // Forgets every change not yet written: the blocks read anew from the device.
    void discard();
    // Drops from memory the blocks among `which` that hold no unwritten change.
    void forget(const std::vector<std::uint32_t>& which);
    // Blocks changed in memory and not yet written.
    const std::set<std::uint32_t>& changed() const { return changed_; }

  private:
    Volume(BlockDevice& device, Geometry geometry, std::uint8_t dos_flags)
        : device_(&device), geo_(geometry), dos_flags_(dos_flags) {}
    std::vector<std::uint8_t>& load(std::uint32_t block) const;
    std::uint32_t page_of(std::uint32_t block, std::uint32_t& offset, std::uint32_t& bit) const;
    std::uint32_t bits_per_page() const { return (geo_.block_size / 4 - 1) * 32; }
    std::uint32_t pages_needed() const;

    BlockDevice* device_;
    Geometry geo_;
    std::uint8_t dos_flags_;
    mutable std::map<std::uint32_t, std::vector<std::uint8_t>> cache_;
    mutable std::set<std::uint32_t> checked_pages_; // bitmap blocks whose checksum was seen
    std::set<std::uint32_t> changed_;
    std::set<std::uint32_t> changed_pages_;
    std::vector<std::uint32_t> pages_;      // the bitmap blocks, in order
    std::vector<std::uint32_t> extensions_; // the bitmap extension blocks, in order
    std::uint32_t cursor_ = 0;              // where the next allocation starts looking
};

} // namespace sender::amigados
