// What makes a root block, and the disk types and floppy sizes told in messages.
#include "disk/volume_layout.hpp"

#include <cstdio>

namespace sender::amigados {

// Judges raw block bytes, disk type numbers and image sizes, and words the verdicts for messages;
// an empty text from the problem functions means accepted. root_problem tests checksum, shape and
// name length in that order and reports the first failure, while file_system_problem gets its
// readable type from describe_disk_type. Nothing is stored between calls. The sum wraps modulo
// 2^32 and leaves out a tail shorter than four bytes.
std::uint32_t sum_of_longs(std::span<const std::uint8_t> block) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 4 <= block.size(); i += 4)
        sum += long_at(block.data() + i);
    return sum;
}

// The caller must pass a whole block, since the fields are read with no length check. With 512
// bytes the table size has to be 512 / 4 - 56 = 72, and the secondary type is read at 512 - 4 =
// 508.
bool root_shaped(std::span<const std::uint8_t> block) {
    const auto size = static_cast<std::uint32_t>(block.size());
    return long_at(block.data() + off_type) == t_header &&
           long_at(block.data() + off_data_size) == hash_table_size(size) &&
           static_cast<std::int32_t>(long_at(block.data() + tail_at(size, Tail::sec_type))) ==
               st_root;
}

std::string root_problem(std::span<const std::uint8_t> block) {
    if (sum_of_longs(block) != 0) return "has a bad checksum";
    if (!root_shaped(block)) return "is not a root block";
    const std::uint8_t len = block[tail_at(static_cast<std::uint32_t>(block.size()), Tail::name)];
    if (len > max_name)
        return "names the disk with " + std::to_string(len) + " characters, more than " +
               std::to_string(max_name);
    return "";
}

std::string block_text(std::uint32_t b) {
    return "block " + std::to_string(b);
}

std::string describe_disk_type(std::uint32_t type) {
    char text[32];
    const auto printable = [](std::uint32_t c) { return c >= ' ' && c < 127; };
    const std::uint32_t a = type >> 24, b = type >> 16 & 0xFF, c = type >> 8 & 0xFF,
                        d = type & 0xFF;
    // A raw number in the last byte is printed as a digit, so 0x444F5301 gives DOS1, while
    // 0x50465333 ends in a character and gives PFS3 by the next branch.
    if (printable(a) && printable(b) && printable(c) && d < 10)
        std::snprintf(text, sizeof text, "%c%c%c%u", a, b, c, d);
    else if (printable(a) && printable(b) && printable(c) && printable(d))
        std::snprintf(text, sizeof text, "%c%c%c%c", a, b, c, d);
    else
        std::snprintf(text, sizeof text, "0x%08X", type);
    return text;
}

std::string file_system_problem(std::uint32_t type, std::string_view source) {
    const std::string name = describe_disk_type(type);
    const std::uint32_t family = type >> 8, flags = type & 0xFF;
    if (family == 0x444F53 && flags <= 3) return ""; // DOS
    if (family == 0x444F53 && (flags == 4 || flags == 5))
        return "a directory-cache disk (" + name + "), which send.exe does not write";
    if (family == 0x444F53 && (flags == 6 || flags == 7))
        return "a long-name disk (" + name + "), which send.exe does not write";
    if (family == 0x504653 || family == 0x504453) // PFS, PDS
        return "a PFS disk (" + name + "), which send.exe does not write";
    if (family == 0x534653) // SFS
        return "an SFS disk (" + name + "), which send.exe does not write";
    // A DOS type with a flag byte above 7 matches no case above and ends here too.
    return "not an AmigaDOS disk (" + std::string(source) + " " + name + ")";
}

std::string size_problem(std::uint64_t size) {
    if (size == std::uint64_t{dd_blocks} * floppy_block_size ||
        size == std::uint64_t{hd_blocks} * floppy_block_size)
        return "";
    return "not an Amiga floppy image (" + std::to_string(size) +
           " bytes; a double-density image has 901120, a high-density one 1802240)";
}

} // namespace sender::amigados
