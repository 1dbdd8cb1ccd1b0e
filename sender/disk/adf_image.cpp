// Blocks, checksums and the free-block bitmap of an Amiga floppy image, and the checks made
// before anything on it is changed.
#include "disk/adf_image.hpp"

#include <cstdio>

namespace sender::adf {

namespace {

constexpr std::uint32_t bits_per_bitmap = (block_size / 4 - 1) * 32;
constexpr std::int64_t days_1970_to_1978 = 2922;

std::uint32_t sum_of_longs(const std::uint8_t* p) {
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i < block_size; i += 4)
        sum += static_cast<std::uint32_t>(p[i]) << 24 | static_cast<std::uint32_t>(p[i + 1]) << 16 |
               static_cast<std::uint32_t>(p[i + 2]) << 8 | p[i + 3];
    return sum;
}

void put_date(Image& img, std::uint32_t block, std::uint32_t offset, Date d) {
    img.put(block, offset, d.days);
    img.put(block, offset + 4, d.minutes);
    img.put(block, offset + 8, d.ticks);
}

} // namespace

Date amiga_date(const timespec& t) {
    tm local{};
    localtime_r(&t.tv_sec, &local);
    const std::int64_t seconds = static_cast<std::int64_t>(t.tv_sec) + local.tm_gmtoff;
    std::int64_t days = seconds / 86400 - days_1970_to_1978;
    std::int64_t in_day = seconds % 86400;
    if (in_day < 0) {
        in_day += 86400;
        --days;
    }
    if (days < 0) return {}; // the Amiga's calendar starts in 1978
    return {static_cast<std::uint32_t>(days), static_cast<std::uint32_t>(in_day / 60),
            static_cast<std::uint32_t>(in_day % 60 * 50 + t.tv_nsec / 20000000)};
}

std::string describe_disk_type(const std::uint8_t* p) {
    char text[32];
    const auto printable = [](std::uint8_t c) { return c >= ' ' && c < 127; };
    if (p[0] == 'D' && p[1] == 'O' && p[2] == 'S' && p[3] < 10)
        std::snprintf(text, sizeof text, "DOS%u", p[3]);
    else if (printable(p[0]) && printable(p[1]) && printable(p[2]) && printable(p[3]))
        std::snprintf(text, sizeof text, "%c%c%c%c", p[0], p[1], p[2], p[3]);
    else
        std::snprintf(text, sizeof text, "0x%02X%02X%02X%02X", p[0], p[1], p[2], p[3]);
    return text;
}

std::string size_problem(std::uint64_t size) {
    if (size == std::uint64_t{dd_blocks} * block_size ||
        size == std::uint64_t{hd_blocks} * block_size)
        return "";
    return "not an Amiga floppy image (" + std::to_string(size) +
           " bytes; a double-density image has 901120, a high-density one 1802240)";
}

Image Image::format(std::uint32_t blocks, std::uint8_t dos_flags, std::string_view label,
                    Date now) {
    Image img(std::vector<std::uint8_t>(std::size_t{blocks} * block_size));
    // Type and zeros: the boot checksum does not match, so the Amiga does not boot from it.
    img.bytes_[0] = 'D';
    img.bytes_[1] = 'O';
    img.bytes_[2] = 'S';
    img.bytes_[3] = dos_flags;
    const std::uint32_t root = img.root();
    img.put(root, off_type, t_header);
    img.put(root, off_data_size, hash_size); // the root's hash table size
    img.put(root, off_bm_flag, 0xFFFFFFFF);
    const std::uint32_t pages = (blocks - 2 + bits_per_bitmap - 1) / bits_per_bitmap;
    for (std::uint32_t i = 0; i < pages; ++i) {
        const std::uint32_t page = root + 1 + i;
        img.put(root, off_bm_pages + 4 * i, page);
        img.bitmap_.push_back(page);
        for (std::uint32_t off = 4; off < block_size; off += 4)
            img.put(page, off, 0xFFFFFFFF);
    }
    const std::size_t n = label.size() < max_name ? label.size() : max_name;
    img.data(root)[off_name] = static_cast<std::uint8_t>(n);
    for (std::size_t i = 0; i < n; ++i)
        img.data(root)[off_name + 1 + i] = static_cast<std::uint8_t>(label[i]);
    put_date(img, root, off_creation_date, now);
    img.put(root, off_sec_type, static_cast<std::uint32_t>(st_root));
    img.set_free(root, false);
    for (std::uint32_t page : img.bitmap_)
        img.set_free(page, false);
    img.touch(now);
    img.seal_bitmap();
    return img;
}

std::optional<Image> Image::open(std::vector<std::uint8_t> bytes, std::string& error) {
    if (error = size_problem(bytes.size()); !error.empty()) return std::nullopt;
    const std::string type = describe_disk_type(bytes.data());
    if (bytes[0] != 'D' || bytes[1] != 'O' || bytes[2] != 'S' || bytes[3] > 5) {
        error = "not an AmigaDOS disk (its boot block says " + type + ")";
        return std::nullopt;
    }
    if (bytes[3] > 3) {
        error = "a directory-cache disk (" + type + "), which send.exe does not write";
        return std::nullopt;
    }
    Image img(std::move(bytes));
    const std::uint32_t root = img.root();
    const std::string where = "root block " + std::to_string(root);
    if (!img.checksum_ok(root)) {
        error = where + " has a bad checksum";
        return std::nullopt;
    }
    if (img.get(root, off_type) != t_header ||
        static_cast<std::int32_t>(img.get(root, off_sec_type)) != st_root ||
        img.get(root, off_data_size) != hash_size) {
        error = where + " is not a root block";
        return std::nullopt;
    }
    if (img.get(root, off_bm_flag) != 0xFFFFFFFF) {
        error = "its bitmap is marked invalid; the disk needs validating on the Amiga";
        return std::nullopt;
    }
    if (img.data(root)[off_name] > max_name) {
        error = where + " names the disk with " + std::to_string(img.data(root)[off_name]) +
                " characters, more than " + std::to_string(max_name);
        return std::nullopt;
    }
    const std::uint32_t pages = (img.blocks() - 2 + bits_per_bitmap - 1) / bits_per_bitmap;
    // A floppy needs one page or two; any pointer past them would be followed by an Amiga
    // validating the disk, and written through.
    std::uint32_t extra = img.get(root, off_bm_ext);
    for (std::uint32_t i = pages; i < 25 && extra == 0; ++i)
        extra = img.get(root, off_bm_pages + 4 * i);
    if (extra != 0) {
        error =
            where + " lists more bitmap blocks than the disk needs (" + std::to_string(extra) + ")";
        return std::nullopt;
    }
    for (std::uint32_t i = 0; i < pages; ++i) {
        const std::uint32_t page = img.get(root, off_bm_pages + 4 * i);
        if (!img.in_range(page) || page == root) {
            error = where + " points to a bitmap block out of range (" + std::to_string(page) + ")";
            return std::nullopt;
        }
        if (!img.checksum_ok(page)) {
            error = "bitmap block " + std::to_string(page) +
                    " has a bad checksum; the disk needs validating on the Amiga";
            return std::nullopt;
        }
        img.bitmap_.push_back(page);
    }
    return img;
}

std::uint32_t Image::get(std::uint32_t block, std::uint32_t offset) const {
    const std::uint8_t* p = data(block) + offset;
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

void Image::put(std::uint32_t block, std::uint32_t offset, std::uint32_t value) {
    std::uint8_t* p = data(block) + offset;
    p[0] = static_cast<std::uint8_t>(value >> 24);
    p[1] = static_cast<std::uint8_t>(value >> 16);
    p[2] = static_cast<std::uint8_t>(value >> 8);
    p[3] = static_cast<std::uint8_t>(value);
}

// The checksum makes the sum of all the block's longs zero, wherever it is kept.
bool Image::checksum_ok(std::uint32_t block) const {
    return sum_of_longs(data(block)) == 0;
}

void Image::seal(std::uint32_t block) {
    put(block, off_checksum, 0);
    put(block, off_checksum, 0u - sum_of_longs(data(block)));
}

std::uint32_t Image::bitmap_block(std::uint32_t block, std::uint32_t& offset,
                                  std::uint32_t& bit) const {
    const std::uint32_t index = block - 2; // the boot blocks have no bits
    offset = 4 + (index % bits_per_bitmap) / 32 * 4;
    bit = index % 32;
    return bitmap_[index / bits_per_bitmap];
}

bool Image::is_free(std::uint32_t block) const {
    std::uint32_t offset = 0, bit = 0;
    const std::uint32_t page = bitmap_block(block, offset, bit);
    return (get(page, offset) >> bit) & 1;
}

void Image::set_free(std::uint32_t block, bool free) {
    std::uint32_t offset = 0, bit = 0;
    const std::uint32_t page = bitmap_block(block, offset, bit);
    const std::uint32_t v = get(page, offset);
    put(page, offset, free ? v | (1u << bit) : v & ~(1u << bit));
}

std::uint32_t Image::free_blocks() const {
    std::uint32_t n = 0;
    for (std::uint32_t b = 2; b < blocks(); ++b)
        n += is_free(b);
    return n;
}

std::uint32_t Image::allocate() {
    const std::uint32_t usable = blocks() - 2;
    if (cursor_ == 0) cursor_ = root();
    for (std::uint32_t tried = 0; tried < usable; ++tried) {
        const std::uint32_t b = cursor_;
        cursor_ = cursor_ + 1 < blocks() ? cursor_ + 1 : 2;
        if (is_free(b)) {
            set_free(b, false);
            return b;
        }
    }
    return 0;
}

void Image::seal_bitmap() {
    for (std::uint32_t page : bitmap_) {
        put(page, 0, 0);
        put(page, 0, 0u - sum_of_longs(data(page)));
    }
}

void Image::touch(Date now) {
    put_date(*this, root(), off_date, now);
    put_date(*this, root(), off_volume_date, now);
    seal(root());
}

} // namespace sender::adf
