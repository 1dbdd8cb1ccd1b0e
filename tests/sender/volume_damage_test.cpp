// What a send refuses before it writes a volume: a file AmigaDOS cannot size, a block the
// bitmap wrongly calls free, a replaced file whose blocks are also the disk's structure, a
// chain longer than its file; and the hash chain's order after a replace.
#include "stopping_device.hpp"
#include "test_disks.hpp"
#include "tracing_device.hpp"
#include "unadf.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using namespace sender::amigados;
using test::Disk;
using test::pattern;
using test::put;

const std::string validate_advice = "; validate the disk on the Amiga first";

Geometry geometry_of(const Volume& img) {
    Geometry g;
    g.blocks = img.blocks();
    g.block_size = img.block_size();
    return g;
}

// The header of `path` ("Drawer/name"), found as a send finds it.
std::uint32_t header_at(const Volume& img, const std::vector<std::string>& drawers,
                        const std::string& name) {
    std::uint32_t dir = 0;
    std::size_t depth = 0;
    std::string error;
    std::optional<Entry> e;
    EXPECT_TRUE(find_drawer(img, drawers, dir, depth, error) && depth == drawers.size()) << error;
    EXPECT_TRUE(lookup(img, dir, name, e, error) && e) << error;
    return e ? e->header : 0;
}

// Names that share the hash chain of `first` in a drawer of a volume of `table` entries.
std::vector<std::string> chain_mates(const std::string& first, std::size_t n, std::uint32_t table) {
    std::vector<std::string> names{first};
    const std::uint32_t slot = name_hash(first, false, table);
    for (int i = 0; names.size() < n; ++i)
        if (const std::string name = "f" + std::to_string(i); name_hash(name, false, table) == slot)
            names.push_back(name);
    return names;
}

TEST(VolumeDamage, AFileOf4GiBOrMoreIsRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* what;
        std::uint32_t blocks, block_size;
        std::uint64_t size;
        bool refused;
    };
    constexpr std::uint64_t four_gib = std::uint64_t{1} << 32;
    const std::vector<Case> cases = {
        {"4 GiB + 5000 bytes, 32 KiB blocks", 256, 32768, four_gib + 5000, true},
        {"4 GiB, 32 KiB blocks", 256, 32768, four_gib, true},
        {"4 GiB + 5000 bytes, a floppy", dd_blocks, 512, four_gib + 5000, true},
        {"4 GiB - 1: sized right, so only too big for this disk", 256, 32768, four_gib - 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Disk d = test::formatted(c.blocks, 1, c.block_size);
        const std::vector<std::uint8_t> before = d.bytes();
        test::StoppingDevice counting(*d.device, c.block_size, UINT64_MAX);
        std::string error;
        auto img = Volume::open(counting, geometry_of(d.img), error);
        ASSERT_TRUE(img) << error;
        Placement where;
        where.name = "huge.bin";
        where.size = c.size;
        int asked = 0;
        where.contents = [&](std::uint64_t, std::span<std::uint8_t>) {
            ++asked;
            return std::string("read no further");
        };
        const std::string why = put_file(*img, where);
        if (c.refused)
            EXPECT_EQ(why, "too big for an AmigaDOS file: 4 GiB - 1 bytes at most");
        else
            EXPECT_EQ(why.rfind("no room on the volume", 0), 0u) << why;
        EXPECT_EQ(counting.written(), 0u);
        EXPECT_EQ(asked, 0);
        EXPECT_TRUE(d.device->bytes() == before);
    }
}

struct Damage {
    const char* what;
    std::function<void(Volume&)> damage;
    std::string path;   // what is sent: a new file, or the one it replaces
    std::string reason; // the start of the refusal, which ends with the advice to validate
};

// The disk the damage is done to: a big partition, so that its bitmap has an extension
// block; a drawer holding a file of an extension block and two files on its hash chain.
struct Structure {
    Disk disk = test::formatted(110000, 1);
    std::vector<std::string> mates = chain_mates("target", 3, disk.img.table_size());
    std::uint32_t root = 0, work = 0, target = 0, mate = 0, mate_data = 0, target_ext = 0;

    Structure() {
        Volume& img = disk.img;
        EXPECT_EQ(put(img, "Work/" + mates[0], pattern(std::size_t{80} * 512, 1), false), "");
        EXPECT_EQ(put(img, "Work/" + mates[1], pattern(3000, 2), false), "");
        EXPECT_EQ(put(img, "Work/" + mates[2], pattern(100, 3), false), "");
        root = img.root();
        work = header_at(img, {}, "Work");
        target = header_at(img, {"Work"}, "target");
        mate = header_at(img, {"Work"}, mates[1]);
        mate_data = img.get(mate, first_pointer(img));
        target_ext = img.get(target, img.at(Tail::extension));
    }
    static std::uint32_t first_pointer(const Volume& img) {
        return off_table + 4 * (img.table_size() - 1);
    }
    // The replaced file's first data block said to be `b`, as a cross-linked disk says it.
    std::function<void(Volume&)> first_data(std::uint32_t to) const {
        const std::uint32_t header = target;
        return [header, to](Volume& i) {
            i.put(header, first_pointer(i), to);
            i.put(header, off_first_data, to);
            i.seal(header);
        };
    }
};

void marked_free(Volume& i, std::uint32_t b) {
    i.set_free(b, true);
    i.seal_bitmap();
}

TEST(VolumeDamage, BlocksTheSendKnowsAreNeitherHandedOutNorFreedAndTheDiskIsLeftAsItWas) {
    Structure s;
    const std::string root = std::to_string(s.root), target = std::to_string(s.target);
    const std::uint32_t page = s.disk.img.bitmap_pages().front();
    const std::uint32_t extension = s.disk.img.bitmap_extensions().front();
    const std::vector<Damage> cases = {
        // The bitmap calls free a block the send has read on its way.
        {"the root marked free", [&](Volume& i) { marked_free(i, s.root); }, "Work/new",
         "block " + root + " (the root block) is in use but marked free"},
        {"a bitmap block marked free", [&](Volume& i) { marked_free(i, page); }, "Work/new",
         "block " + std::to_string(page) + " (a bitmap block) is in use but marked free"},
        {"a bitmap extension block marked free", [&](Volume& i) { marked_free(i, extension); },
         "Work/new",
         "block " + std::to_string(extension) +
             " (a bitmap extension block) is in use but marked free"},
        {"the drawer on the path marked free", [&](Volume& i) { marked_free(i, s.work); },
         "Work/new",
         "block " + std::to_string(s.work) + " (the header of Work) is in use but marked free"},
        {"another file on the chain marked free", [&](Volume& i) { marked_free(i, s.mate); },
         "Work/target",
         "block " + std::to_string(s.mate) + " (the header of " + s.mates[1] +
             ") is in use but marked free"},
        {"a data block of another file on the chain marked free",
         [&](Volume& i) { marked_free(i, s.mate_data); }, "Work/target",
         "block " + std::to_string(s.mate_data) + " (a data block of " + s.mates[1] +
             ") is in use but marked free"},
        {"the replaced file's extension block marked free",
         [&](Volume& i) { marked_free(i, s.target_ext); }, "Work/target",
         "block " + std::to_string(s.target_ext) +
             " (an extension block of target) is in use but marked free"},
        // The replaced file's blocks are also the disk's structure.
        {"its first data block is the root", s.first_data(s.root), "Work/target",
         "block " + root + " is both the root block and a data block of target"},
        {"its first data block is a bitmap block", s.first_data(page), "Work/target",
         "block " + std::to_string(page) + " is both a bitmap block and a data block of target"},
        {"its first data block is another file's", s.first_data(s.mate_data), "Work/target",
         "block " + std::to_string(s.mate_data) + " is both a data block of " + s.mates[1] +
             " and a data block of target"},
        {"its first data block is the drawer's header", s.first_data(s.work), "Work/target",
         "block " + std::to_string(s.work) + " is both the header of Work and a data block of " +
             "target"},
        {"its header is a bitmap block",
         [&](Volume& i) {
             i.put(s.root, i.at(Tail::bm_pages), s.target);
             i.seal(s.root);
         },
         "Work/target", "block " + target + " is both a bitmap block and the header of target"},
        // A header's longs sum to zero, as a bitmap block's do: a drawer off the send's path
        // offered as the bitmap block that covers where it looks for room.
        {"a drawer's header offered as a bitmap block",
         [&](Volume& i) {
             const std::uint32_t covering = (s.root - 2) / ((i.block_size() / 4 - 1) * 32);
             i.put(s.root, i.at(Tail::bm_pages) + 4 * covering, s.work);
             i.seal(s.root);
         },
         "new", "bitmap block " + std::to_string(s.work) + " is a file or drawer header"},
    };
    const Geometry g = geometry_of(s.disk.img);
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        auto damaged_disk = test::reopen(s.disk.bytes(), g, error);
        ASSERT_TRUE(damaged_disk) << error;
        c.damage(damaged_disk->img);
        const std::vector<std::uint8_t> before = damaged_disk->bytes();
        auto d = test::reopen(before, g, error);
        ASSERT_TRUE(d) << error;
        EXPECT_EQ(put(d->img, c.path, "new", false), c.reason + validate_advice);
        EXPECT_TRUE(d->bytes() == before);
    }
}

TEST(VolumeDamage, AChainLongerThanItsFileAllowsIsRefusedAtACostItsSizeBounds) {
    struct Case {
        const char* what;
        std::uint32_t size;       // what the header says
        std::uint32_t most_reads; // of the whole refusal, the opening of the volume aside
        std::string reason;
    };
    // A chain of 2000 extension blocks ending in a loop, behind a header of `size` bytes.
    constexpr std::uint32_t chain = 2000;
    const std::vector<Case> cases = {
        {"one block's worth", 100, 40, "has more extension blocks than its 100 bytes need"},
        {"within the disk, with 108 extension blocks", 4000000, 40 + 108,
         "has more extension blocks than its 4000000 bytes need"},
        {"more than the disk holds", 0xFFFFFFFF, 40,
         "says it holds 4294967295 bytes, more than the disk holds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Disk d = test::formatted(8000, 1);
        Volume& img = d.img;
        ASSERT_EQ(put(img, "loop", "x", false), "");
        const std::uint32_t header = header_at(img, {}, "loop");
        std::vector<std::uint32_t> exts(chain);
        for (auto& b : exts)
            b = img.allocate();
        for (std::size_t k = 0; k < chain; ++k) {
            img.fresh(exts[k]);
            img.put(exts[k], off_type, t_list);
            img.put(exts[k], off_header_key, exts[k]);
            img.put(exts[k], img.at(Tail::parent), header);
            img.put(exts[k], img.at(Tail::sec_type), static_cast<std::uint32_t>(st_file));
            img.put(exts[k], img.at(Tail::extension), exts[(k + 1) % chain]);
            img.seal(exts[k]);
        }
        img.put(header, img.at(Tail::extension), exts[0]);
        img.put(header, img.at(Tail::byte_size), c.size);
        img.seal(header);
        img.seal_bitmap();
        const std::vector<std::uint8_t> before = d.bytes();

        const auto refused = [&](const std::function<std::string(Volume&)>& operation) {
            sender::MemoryDevice device(before);
            test::TracingDevice tracing(device);
            std::string error;
            auto again = Volume::open(tracing, geometry_of(img), error);
            EXPECT_TRUE(again) << error;
            if (!again) return;
            const std::uint64_t opening = tracing.reads();
            const std::string why = operation(*again);
            EXPECT_NE(why.find("the file at block " + std::to_string(header) + " " + c.reason +
                               validate_advice),
                      std::string::npos)
                << why;
            EXPECT_LE(tracing.reads() - opening, c.most_reads);
            EXPECT_TRUE(device.bytes() == before);
        };
        refused([](Volume& v) { return put(v, "LOOP", "replaced", false); });
        refused([](Volume& v) {
            std::string error;
            EXPECT_FALSE(check_volume(v, error, false));
            return error;
        });
        refused([](Volume& v) {
            std::string error;
            std::optional<Entry> e;
            EXPECT_TRUE(lookup(v, v.root(), "loop", e, error) && e) << error;
            EXPECT_FALSE(e && read_file(v, *e, error));
            return error;
        });
    }
}

// The headers on the hash chain of `name` in the root, in chain order.
std::vector<std::uint32_t> chain_of(const Volume& img, const std::string& name) {
    std::vector<std::uint32_t> chain;
    const std::uint32_t slot = name_hash(name, img.international(), img.table_size());
    for (std::uint32_t b = img.get(img.root(), off_table + 4 * slot); b != 0 && chain.size() < 100;
         b = img.get(b, img.at(Tail::hash_chain)))
        chain.push_back(b);
    return chain;
}

TEST(VolumeDamage, AReplacedFileKeepsItsHashChainInAscendingBlockOrder) {
    Disk d = test::formatted(4000, 1);
    const std::vector<std::string> mates = chain_mates("a", 3, d.img.table_size());
    // Free room below the chain's first file and between it and the one to be replaced.
    test::Files files;
    const std::uint32_t slot = name_hash(mates[0], false, d.img.table_size());
    for (const char* path : {"below", "between"})
        ASSERT_NE(name_hash(path, false, d.img.table_size()), slot);
    for (const std::string& path :
         {std::string("below"), mates[0], std::string("between"), mates[1], mates[2]})
        ASSERT_EQ(put(d.img, path, files[path] = pattern(20000, 1), false), "");
    for (const char* path : {"below", "between"})
        ASSERT_EQ(put(d.img, path, files[path] = "small", false), "");
    std::string error;
    auto again = test::reopen(d.bytes(), geometry_of(d.img), error);
    ASSERT_TRUE(again) << error;
    ASSERT_EQ(put(again->img, mates[1], files[mates[1]] = pattern(3000, 2), false), "");
    const std::vector<std::uint32_t> chain = chain_of(again->img, mates[0]);
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_TRUE(std::is_sorted(chain.begin(), chain.end())) << testing::PrintToString(chain);
    test::expect_sound(again->bytes(), geometry_of(again->img));
    EXPECT_EQ(test::own_read(again->img), files);
    const std::string path = test::write_temp(again->bytes());
    EXPECT_EQ(test::unadf_read(path).files, files);
    unlink(path.c_str());
}

} // namespace
