// An Amiga floppy image held in memory: its blocks, checksums, bitmap and the checks that say
// whether it is sound enough to write.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sender::adf {

constexpr std::uint32_t block_size = 512;
constexpr std::uint32_t dd_blocks = 1760;
constexpr std::uint32_t hd_blocks = 3520;
constexpr std::uint32_t hash_size = 72;

// Block types and secondary types, as AmigaDOS stores them.
constexpr std::uint32_t t_header = 2;
constexpr std::uint32_t t_data = 8;
constexpr std::uint32_t t_list = 16;
constexpr std::int32_t st_root = 1;
constexpr std::int32_t st_userdir = 2;
constexpr std::int32_t st_softlink = 3;
constexpr std::int32_t st_linkdir = 4;
constexpr std::int32_t st_file = -3;
constexpr std::int32_t st_linkfile = -4;

// Offsets of the fields shared by root, directory and file header blocks.
constexpr std::uint32_t off_type = 0;
constexpr std::uint32_t off_header_key = 4;
constexpr std::uint32_t off_high_seq = 8;
constexpr std::uint32_t off_data_size = 12;
constexpr std::uint32_t off_first_data = 16;
constexpr std::uint32_t off_checksum = 20;
constexpr std::uint32_t off_table = 24; // hash table, or data block pointers (last first)
constexpr std::uint32_t off_bm_flag = block_size - 200;
constexpr std::uint32_t off_bm_pages = block_size - 196;
constexpr std::uint32_t off_bm_ext = block_size - 96;
constexpr std::uint32_t off_protect = block_size - 192;
constexpr std::uint32_t off_byte_size = block_size - 188;
constexpr std::uint32_t off_comment = block_size - 184; // length byte, then up to 79 characters
constexpr std::uint32_t off_date = block_size - 92;     // days, minutes, ticks
constexpr std::uint32_t off_name = block_size - 80;     // length byte, then up to 30 characters
constexpr std::uint32_t off_next_link = block_size - 40;
constexpr std::uint32_t off_volume_date = block_size - 40;
constexpr std::uint32_t off_creation_date = block_size - 28;
constexpr std::uint32_t off_hash_chain = block_size - 16;
constexpr std::uint32_t off_parent = block_size - 12;
constexpr std::uint32_t off_extension = block_size - 8;
constexpr std::uint32_t off_sec_type = block_size - 4;
constexpr std::uint32_t ofs_payload = block_size - 24;
constexpr std::uint32_t max_name = 30;
constexpr std::uint32_t max_comment = 79;

// A moment as the Amiga keeps it: days since 1978-01-01, minutes since midnight, ticks of
// 1/50 s within the minute.
struct Date {
    std::uint32_t days = 0, minutes = 0, ticks = 0;
};
// The Amiga has no time zones: its clock shows local time.
Date amiga_date(const timespec& t);

class Image {
  public:
    // A fresh, empty disk of `blocks` blocks: `dos_flags` 0 to 3 after "DOS", non-booting.
    static Image format(std::uint32_t blocks, std::uint8_t dos_flags, std::string_view label,
                        Date now);
    // The image in `bytes` when its boot block, root block and bitmap are sound; otherwise
    // nothing, and `error` says what is wrong.
    static std::optional<Image> open(std::vector<std::uint8_t> bytes, std::string& error);

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::uint32_t blocks() const { return static_cast<std::uint32_t>(bytes_.size() / block_size); }
    std::uint32_t root() const { return blocks() / 2; }
    bool ffs() const { return bytes_[3] & 1; }
    bool international() const { return bytes_[3] & 2; }
    // Bytes of file data one data block holds.
    std::uint32_t payload() const { return ffs() ? block_size : ofs_payload; }
    // A block a pointer may name: past the boot blocks, within the disk.
    bool in_range(std::uint32_t b) const { return b >= 2 && b < blocks(); }

    std::uint32_t get(std::uint32_t block, std::uint32_t offset) const;
    void put(std::uint32_t block, std::uint32_t offset, std::uint32_t value);
    std::uint8_t* data(std::uint32_t block) {
        return bytes_.data() + std::size_t{block} * block_size;
    }
    const std::uint8_t* data(std::uint32_t block) const {
        return bytes_.data() + std::size_t{block} * block_size;
    }

    // The usual AmigaDOS checksum, kept at offset 20 of most blocks.
    bool checksum_ok(std::uint32_t block) const;
    void seal(std::uint32_t block);

    bool is_free(std::uint32_t block) const;
    void set_free(std::uint32_t block, bool free);
    std::uint32_t free_blocks() const;
    // The next free block in AmigaDOS's order (from the root upwards, then from the start),
    // marked used; 0 when the disk is full.
    std::uint32_t allocate();
    // Checksums of the bitmap blocks, after the bits changed.
    void seal_bitmap();

    // The disk's last change, on the root block and for the volume.
    void touch(Date now);

  private:
    explicit Image(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::uint32_t bitmap_block(std::uint32_t block, std::uint32_t& offset,
                               std::uint32_t& bit) const;

    std::vector<std::uint8_t> bytes_;
    std::vector<std::uint32_t> bitmap_; // the bitmap blocks, in order
    std::uint32_t cursor_ = 0;          // where the next allocation starts looking
};

// Why a file of `size` bytes cannot be a floppy image, or empty when it can.
std::string size_problem(std::uint64_t size);

// The disk type in the boot block, readable in a message: "DOS1", "KICK" or in hex.
std::string describe_disk_type(const std::uint8_t* first4);

} // namespace sender::adf
