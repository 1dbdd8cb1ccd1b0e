// The tests' own check of an AmigaDOS volume, block by block, at any block size.
#include "disk_check.hpp"

#include <set>

namespace test {

namespace {

// A volume of `blocks` blocks of `bsize` bytes from byte `first` of a disk.
class Disk {
  public:
    // Keeps a reference to `bytes`, so the vector must outlive the Disk. `slots` is worked out
    // from `bsize`, which has to stay declared before it: 512-byte blocks give 512 / 4 - 56 = 72
    // hash slots.
    Disk(const std::vector<std::uint8_t>& bytes, std::uint64_t first, std::uint32_t blocks,
         std::uint32_t block_size)
        : b_(bytes), first_(first), blocks_(blocks), bsize(block_size), slots(bsize / 4 - 56) {}
    std::uint32_t blocks() const { return blocks_; }
    // Big-endian read with no bounds check: beyond block 0 and the root, a block number must have
    // passed Checker::reach() first.
    std::uint32_t word(std::uint32_t block, std::uint32_t offset) const {
        const std::uint8_t* p = &b_[first_ + std::uint64_t{block} * bsize + offset];
        return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
               p[3];
    }
    // Counted from the end of the block, as the format describes most fields.
    std::uint32_t back(std::uint32_t block, std::uint32_t from_end) const {
        // In a 512-byte block, 4 from the end is the last long, at byte 508.
        return word(block, bsize - from_end);
    }
    std::uint8_t byte(std::uint32_t block, std::uint32_t offset) const {
        return b_[first_ + std::uint64_t{block} * bsize + offset];
    }
    // The words of the block, its checksum among them, sum to 0.
    bool summed(std::uint32_t block) const {
        // Unsigned, so the sum wraps modulo 2^32, which the checksum relies on.
        std::uint32_t sum = 0;
        for (std::uint32_t i = 0; i < bsize; i += 4)
            sum += word(block, i);
        return sum == 0;
    }
    bool ffs() const { return byte(0, 3) & 1; }
    bool intl() const { return byte(0, 3) & 2; }
    // A length byte, then the characters. `most` bounds the read when the length byte is damaged.
    std::string text(std::uint32_t block, std::uint32_t from_end, std::uint32_t most) const {
        const std::uint32_t at = bsize - from_end;
        std::string s;
        for (std::uint32_t i = 0; i < byte(block, at) && i < most; ++i)
            s += static_cast<char>(byte(block, at + 1 + i));
        return s;
    }

  private:
    const std::vector<std::uint8_t>& b_;
    std::uint64_t first_;
    std::uint32_t blocks_;

  public:
    const std::uint32_t bsize, slots;
};

unsigned char upper(unsigned char c, bool intl) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
    // The accented Latin-1 letters, 0xe9 to 0xc9 for instance. 0xf7 is the division sign and 0xff
    // has no capital 32 below it, so both stay as they are.
    if (intl && c >= 0xe0 && c <= 0xfe && c != 0xf7) return static_cast<unsigned char>(c - 32);
    return c;
}

std::string folded(const std::string& name, bool intl) {
    std::string out;
    for (const char c : name)
        out += static_cast<char>(upper(static_cast<unsigned char>(c), intl));
    return out;
}

// Starts from the length and folds case, so names differing only in case share a chain. For "a"
// with 72 slots: 1 * 13 + 65 = 78, and 78 % 72 = slot 6.
std::uint32_t hash_of(const std::string& name, bool intl, std::uint32_t slots) {
    std::uint32_t h = static_cast<std::uint32_t>(name.size());
    for (const char c : name)
        h = (h * 13 + upper(static_cast<unsigned char>(c), intl)) & 0x7ff;
    return h % slots;
}

class Checker {
  public:
    explicit Checker(const Disk& d) : d_(d), used_(d_.blocks()), bsize(d.bsize), slots(d.slots) {}

    std::vector<std::string> run() {
        const std::uint32_t n = d_.blocks();
        if (d_.word(0, 0) >> 8 != 0x444f53 || (d_.word(0, 0) & 0xff) > 3)
            return {"not an AmigaDOS disk of DOS0 to DOS3"};
        // In the middle of the blocks after the two boot blocks.
        const std::uint32_t root = (2 + n - 1) / 2;
        // With 1760 blocks the root is (2 + 1760 - 1) / 2 = 880. A bad root ends the check here,
        // since everything after it is found through the root's pointers.
        if (!d_.summed(root) || d_.word(root, 0) != 2 || d_.back(root, 4) != 1 ||
            d_.word(root, 12) != slots || d_.back(root, 200) != 0xffffffff)
            return {"the root block is not sound"};
        // The root is marked first, so an entry pointing back at it is a fault. The bitmap comes
        // last because it is compared with the blocks the tree walk has marked.
        reach(root, "the root");
        directory(root);
        bitmap(root);
        return faults_;
    }

  private:
    void fault(const std::string& f) { faults_.push_back(f); }

    // False when `b` is no block an entry may use, or one already reached.
    bool reach(std::uint32_t b, const std::string& by) {
        if (b < 2 || b >= d_.blocks()) {
            fault(by + " points out of the disk (" + std::to_string(b) + ")");
            return false;
        }
        // This also ends every walk: a looped chain, or a drawer that contains itself, comes back
        // to a marked block and stops there.
        if (used_[b]) {
            fault("block " + std::to_string(b) + " is reached twice, by " + by);
            return false;
        }
        used_[b] = true;
        return true;
    }

    void directory(std::uint32_t dir) {
        for (std::uint32_t slot = 0; slot < slots; ++slot) {
            // One set a chain is enough, as names equal after folding hash to the same slot.
            std::set<std::string> names;
            for (std::uint32_t e = d_.word(dir, 24 + 4 * slot); e != 0; e = d_.back(e, 16)) {
                // The rest of the chain is given up, because the link to the next entry lies in
                // the block that was refused. Blocks left unreached this way can show up again as
                // bitmap faults.
                if (!reach(e, "the directory at " + std::to_string(dir))) break;
                // Reads up to 31 characters, one more than allowed, so that an overlong name fails
                // the size test below instead of being cut to a valid one.
                const std::string name = d_.text(e, 80, 31);
                const std::string at = "entry " + name + " at " + std::to_string(e);
                if (!d_.summed(e) || d_.word(e, 0) != 2 || d_.word(e, 4) != e ||
                    d_.back(e, 12) != dir || name.empty() || name.size() > 30) {
                    fault(at + " is not a sound header");
                    break;
                }
                // Only reported: the header itself is sound, so the entry and the rest of its
                // chain are still checked.
                if (hash_of(name, d_.intl(), slots) != slot)
                    fault(at + " is on the wrong hash chain");
                if (!names.insert(folded(name, d_.intl())).second) fault(at + " is there twice");
                if (d_.byte(e, bsize - 184) > 79) fault(at + " has a comment over 79");
                const auto type = static_cast<std::int32_t>(d_.back(e, 4));
                if (type == 2)
                    directory(e);
                else if (type == -3)
                    file(e, at);
                else
                    fault(at + " is of a type the tests never make");
            }
        }
    }

    void file(std::uint32_t header, const std::string& at) {
        std::vector<std::uint32_t> data;
        // The header holds the first table of data blocks, and each extension block holds a
        // further one. The header was checked by directory(), so only the extensions are checked
        // here.
        for (std::uint32_t table = header; table != 0; table = d_.back(table, 8)) {
            if (table != header) {
                if (!reach(table, at)) return;
                if (!d_.summed(table) || d_.word(table, 0) != 16 || d_.word(table, 4) != table ||
                    d_.back(table, 12) != header ||
                    d_.back(table, 4) != static_cast<std::uint32_t>(-3)) {
                    fault(at + ": extension block " + std::to_string(table) + " is not sound");
                    return;
                }
            }
            const std::uint32_t count = d_.word(table, 8);
            // Must come before the loop, where a larger count would make `slots - 1 - i` wrap
            // below zero. The table is filled from its end: with 72 slots the first data block is
            // at byte 24 + 4 * 71 = 308.
            if (count > slots) return fault(at + " lists too many data blocks");
            for (std::uint32_t i = 0; i < count; ++i)
                data.push_back(d_.word(table, 24 + 4 * (slots - 1 - i)));
        }
        const std::uint64_t size = d_.back(header, 188);
        const std::uint32_t payload = d_.ffs() ? bsize : bsize - 24;
        // Rounded up: 1000 bytes need 2 blocks at 512 a block, but 3 at the old file system's 488.
        // An empty file needs none.
        if (data.size() != (size + payload - 1) / payload)
            return fault(at + " has " + std::to_string(data.size()) + " data blocks for " +
                         std::to_string(size) + " bytes");
        if (d_.word(header, 16) != (data.empty() ? 0 : data[0]))
            fault(at + " names another first data block");
        for (std::size_t k = 0; k < data.size(); ++k) {
            if (!reach(data[k], at)) return;
            // Fast file system blocks are all data, with no header to check.
            if (d_.ffs()) continue;
            const std::uint64_t left = size - k * payload;
            const std::uint32_t next = k + 1 < data.size() ? data[k + 1] : 0;
            // Blocks are numbered from 1, and the last names 0 as its successor. The third block
            // of a 1000-byte file must hold 1000 - 2 * 488 = 24 bytes.
            if (!d_.summed(data[k]) || d_.word(data[k], 0) != 8 || d_.word(data[k], 4) != header ||
                d_.word(data[k], 8) != k + 1 ||
                d_.word(data[k], 12) != std::min<std::uint64_t>(left, payload) ||
                d_.word(data[k], 16) != next)
                fault(at + ": data block " + std::to_string(data[k]) + " is not sound");
        }
    }

    // Each bitmap block: a checksum in its first word, then one bit a block from block 2,
    // set when free. The root lists the first 25; each extension block lists as many as it
    // has words but one, then names the next extension block.
    void bitmap(std::uint32_t root) {
        // 512-byte blocks give 508 * 8 = 4064 bits a page, so one page covers either floppy size.
        const std::uint32_t per = (bsize - 4) * 8;
        const std::uint32_t pages = (d_.blocks() - 2 + per - 1) / per;
        std::vector<std::uint32_t> bm;
        // Until all pages are found, a 0 in the list is a fault, as reach() refuses it; after
        // that, only 0 may follow.
        const auto listed = [&](std::uint32_t p, const std::string& by) {
            if (bm.size() < pages && reach(p, by))
                bm.push_back(p);
            else if (bm.size() >= pages && p != 0)
                fault(by + " names a bitmap block too many");
        };
        for (std::uint32_t i = 0; i < 25; ++i)
            listed(d_.back(root, 196 - 4 * i), "the root's bitmap list");
        for (std::uint32_t ext = d_.back(root, 96); ext != 0; ext = d_.word(ext, bsize - 4)) {
            // An extension block is allowed only while pages are still missing.
            if (bm.size() >= pages) return fault("the bitmap has an extension block too many");
            if (!reach(ext, "the bitmap extension chain")) return;
            for (std::uint32_t i = 0; i < bsize / 4 - 1; ++i)
                listed(d_.word(ext, 4 * i), "bitmap extension block " + std::to_string(ext));
        }
        // The loop below indexes `bm` for every block of the volume, so it must not run with a
        // page missing.
        if (bm.size() != pages) return fault("the bitmap lists too few blocks");
        for (const std::uint32_t p : bm)
            if (!d_.summed(p)) fault("bitmap block " + std::to_string(p) + " has a bad checksum");
        for (std::uint32_t b = 2; b < d_.blocks(); ++b) {
            const std::uint32_t i = b - 2;
            // Block 40 is bit 38: the second long after the checksum, at byte 8, bit 6.
            const bool free = (d_.word(bm[i / per], 4 + (i % per) / 32 * 4) >> (i % 32)) & 1;
            // The two must be opposites. Both true is a block in use but marked free, both false
            // one marked in use that nothing reached.
            if (free == used_[b])
                fault("block " + std::to_string(b) +
                      (free ? " is in use but marked free" : " is marked in use but unused"));
        }
    }

    // A reference: the Disk has to live until run() returns, as the temporaries in the two
    // functions below do.
    const Disk& d_;
    std::vector<bool> used_;
    std::vector<std::string> faults_;
    const std::uint32_t bsize, slots;
};

} // namespace

std::vector<std::string> disk_faults(const std::vector<std::uint8_t>& bytes) {
    const auto n = static_cast<std::uint32_t>(bytes.size() / 512);
    if (bytes.size() % 512 != 0 || (n != 1760 && n != 3520)) return {"not a floppy image's size"};
    return Checker(Disk(bytes, 0, n, 512)).run();
}

std::vector<std::string> volume_faults(const std::vector<std::uint8_t>& bytes,
                                       std::uint64_t first_byte, std::uint32_t blocks,
                                       std::uint32_t block_size) {
    // Widened to 64 bits before multiplying, so a large volume's size cannot wrap and pass.
    if (first_byte + std::uint64_t{blocks} * block_size > bytes.size())
        return {"the volume runs past the end of the disk"};
    return Checker(Disk(bytes, first_byte, blocks, block_size)).run();
}

} // namespace test
