// The layout of an AmigaDOS volume on its device: block types and fields, where the root
// block lies and what makes one, the disk types, and the sizes of the two floppy images.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace sender::amigados {

constexpr std::uint32_t floppy_block_size = 512;
constexpr std::uint32_t dd_blocks = 1760;
constexpr std::uint32_t hd_blocks = 3520;
constexpr std::uint32_t min_block_size = 512;
constexpr std::uint32_t max_block_size = 32768;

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

// Offsets of the fields at the start of root, directory and file header blocks.
constexpr std::uint32_t off_type = 0;
constexpr std::uint32_t off_header_key = 4;
constexpr std::uint32_t off_high_seq = 8;
constexpr std::uint32_t off_data_size = 12; // the hash table's size, in the root
constexpr std::uint32_t off_first_data = 16;
constexpr std::uint32_t off_checksum = 20;
constexpr std::uint32_t off_table = 24; // hash table, or data block pointers (last first)

// The fields at the end of those blocks, as distances from the block's end: tail_at turns
// one into an offset in a block of a given size.
enum class Tail : std::uint32_t {
    bm_flag = 200,
    bm_pages = 196, // 25 bitmap block pointers
    protect = 192,
    byte_size = 188,
    comment = 184, // length byte, then up to 79 characters
    bm_ext = 96,
    date = 92, // days, minutes, ticks
    name = 80, // length byte, then up to 30 characters
    next_link = 40,
    volume_date = 40,
    creation_date = 28,
    hash_chain = 16,
    parent = 12,
    extension = 8,
    sec_type = 4,
};
constexpr std::uint32_t max_name = 30;
constexpr std::uint32_t max_comment = 79;
constexpr std::uint32_t root_bitmap_pages = 25;
// Bytes an OFS data block spends on its own header.
constexpr std::uint32_t ofs_data_header = 24;

// Where the volume lies on its device and how it is cut into blocks.
struct Geometry {
    std::uint64_t first_byte = 0;
    std::uint32_t blocks = dd_blocks;
    std::uint32_t block_size = floppy_block_size;
    std::uint32_t reserved = 2; // boot blocks, which the bitmap does not cover
};

// The root block: the middle one of the volume, counting the boot blocks.
constexpr std::uint32_t root_block(const Geometry& g) {
    return (g.reserved + g.blocks - 1) / 2;
}
// Entries of a hash table, and data block pointers in a header or extension block.
constexpr std::uint32_t hash_table_size(std::uint32_t block_size) {
    return block_size / 4 - 56;
}
constexpr std::uint32_t tail_at(std::uint32_t block_size, Tail field) {
    return block_size - static_cast<std::uint32_t>(field);
}

// The big-endian long at `p`.
constexpr std::uint32_t long_at(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}
// The sum of a block's longs, which its checksum makes zero.
std::uint32_t sum_of_longs(std::span<const std::uint8_t> block);

// Whether `block` is laid out as a root block: a header of the root's secondary type whose
// hash table fits its size. The checksum is not looked at.
bool root_shaped(std::span<const std::uint8_t> block);
// Why `block` is not a sound root block ("has a bad checksum", "is not a root block", a
// name too long), or empty when it is one.
std::string root_problem(std::span<const std::uint8_t> block);

// A block as messages name it: "block 880".
std::string block_text(std::uint32_t b);

// Why a file of `size` bytes cannot be a floppy image, or empty when it can.
std::string size_problem(std::uint64_t size);

// The disk type in a boot block or a partition's DosType, readable in a message: "DOS1",
// "PFS3", or in hex.
std::string describe_disk_type(std::uint32_t dos_type);

// Why a volume of `dos_type` is not written, naming what it is; empty for DOS0 to DOS3. An
// unknown type is told as `source` ("its boot block says") gives it.
std::string file_system_problem(std::uint32_t dos_type, std::string_view source);

} // namespace sender::amigados
