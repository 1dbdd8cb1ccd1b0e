// Hard disks in memory: volumes of every file system and block size, drawers, big bitmaps,
// in-place replacement, the RDB and its damage, and a stop after every single block write.
#include "common/amiga_names.hpp"
#include "disk/partitions.hpp"
#include "stopping_device.hpp"
#include "test_disks.hpp"
#include "unadf.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using namespace sender::amigados;
using test::Disk;
using test::Files;
using test::pattern;
using test::put;

// Whether unadf reads volumes of this block size: it knows only 512-byte blocks.
bool unadf_reads(std::uint32_t block_size) {
    return block_size == 512;
}

Files unadf_files(const std::vector<std::uint8_t>& bytes, int volume = 0) {
    const std::string path = test::write_temp(bytes);
    const test::UnadfView view = test::unadf_read(path, volume);
    unlink(path.c_str());
    EXPECT_TRUE(view.listed) << view.log;
    return view.files;
}

// The volume read back by the project's full check, opened anew, and by unadf where it can.
void expect_read_back(Disk& d, const Files& model) {
    std::string error;
    Geometry g;
    g.blocks = d.img.blocks();
    g.block_size = d.img.block_size();
    test::expect_sound(d.bytes(), g);
    const auto again = test::reopen(d.bytes(), g, error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(test::own_read(again->img), model);
    if (unadf_reads(g.block_size)) {
        EXPECT_EQ(unadf_files(d.bytes()), model);
    }
}

struct Kind {
    std::uint8_t flags;
    std::uint32_t block_size;
};

TEST(HardDisk, EveryFileSystemAtEveryBlockSizeHoldsFilesAndDrawers) {
    const std::vector<Kind> kinds = {{0, 512},  {1, 512},  {2, 512},   {3, 512},
                                     {0, 2048}, {1, 4096}, {2, 32768}, {3, 1024}};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(std::to_string(k.flags) + " at " + std::to_string(k.block_size));
        const std::uint32_t blocks = static_cast<std::uint32_t>((16u << 20) / k.block_size);
        Disk d = test::formatted(blocks, k.flags, k.block_size);
        Volume& img = d.img;
        const std::size_t p = img.payload(), table = img.table_size();
        Files model;
        // Sizes around the ends of a block, of the header's table and of an extension block.
        const std::vector<std::size_t> sizes = {
            0, 1, p, p + 1, table * p, table * p + 1, 3 * table * p + 7};
        for (const std::size_t size : sizes) {
            if (blocks_for(size, img) > blocks / 4) continue; // the big blocks hold fewer
            const std::string path = "Incoming/New/size" + std::to_string(size);
            const std::uint32_t before = img.free_blocks();
            const bool first = model.empty();
            ASSERT_EQ(
                put(img, path, model[path] = pattern(size, static_cast<unsigned>(size)), false),
                "");
            // The two drawers are made with the first file and then reused.
            EXPECT_EQ(before - img.free_blocks(), blocks_for(size, img) + (first ? 2 : 0)) << size;
            expect_read_back(d, model);
        }
        ASSERT_EQ(put(img, "Top", model["Top"] = pattern(5000, 7), false), "");
        expect_read_back(d, model);
        // Replaced in place: the same name to the Amiga, in another case.
        const std::size_t over = blocks_for(table * p + 3, img) < blocks / 4 ? table * p : 2 * p;
        const std::string bigger = pattern(over + 3, 8);
        ASSERT_EQ(put(img, "INCOMING/new/SIZE1", bigger, false), "");
        model.erase("Incoming/New/size1");
        model["Incoming/New/SIZE1"] = bigger;
        expect_read_back(d, model);
    }
}

TEST(HardDisk, ABigPartitionKeepsItsBitmapInExtensionBlocks) {
    // 4064 blocks a bitmap block: 28 of them, three past the root's 25.
    Disk d = test::formatted(110000, 1);
    EXPECT_EQ(d.img.bitmap_pages().size(), 28u);
    EXPECT_EQ(d.img.bitmap_extensions().size(), 1u);
    // From the root in the middle up, into the blocks the extension's bitmap blocks cover.
    const std::string big = pattern(std::size_t{50000} * 512, 1);
    ASSERT_EQ(put(d.img, "Big/big.bin", big, false), "");
    ASSERT_EQ(put(d.img, "small", "s", false), "");
    expect_read_back(d, {{"Big/big.bin", big}, {"small", "s"}});
}

// A bitmap list that names the root or one block twice is damage, said as what it is.
TEST(HardDisk, ABitmapListNamingTheRootOrABlockTwiceIsRefusedSayingSo) {
    Disk base = test::formatted(110000, 1);
    const Geometry g{0, 110000, 512, 2};
    const std::uint32_t root = base.img.root(), first = base.img.bitmap_pages().front(),
                        ext = base.img.bitmap_extensions().front();
    struct Case {
        const char* what;
        std::uint32_t block, offset, pointer;
        std::string reason;
    };
    const std::string r = std::to_string(root), e = std::to_string(ext);
    const std::vector<Case> cases = {
        {"the root's second pointer the first again", root, base.img.at(Tail::bm_pages) + 4, first,
         "root block " + r + " points to block " + std::to_string(first) +
             " as a bitmap block a second time"},
        {"the extension's first pointer the root", ext, 0, root,
         "block " + e + " points to the root block (" + r + ") as a bitmap block"},
        {"the extension's first pointer itself", ext, 0, ext,
         "block " + e + " points to block " + e + " as a bitmap block a second time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        auto d = test::reopen(base.bytes(), g, error);
        ASSERT_TRUE(d) << error;
        d->img.put(c.block, c.offset, c.pointer);
        if (c.block == root) d->img.seal(root);
        EXPECT_FALSE(test::reopen(d->bytes(), g, error));
        EXPECT_EQ(error, c.reason + "; validate the disk on the Amiga first");
    }
}

TEST(HardDisk, ReplacingInPlaceNeedsRoomBesideTheOldFileAndAFullVolumeIsRefusedUntouched) {
    for (const std::uint32_t bs : {512u, 4096u}) {
        SCOPED_TRACE(bs);
        Disk d = test::formatted(bs == 512 ? 4000 : 500, 1, bs);
        Volume& img = d.img;
        ASSERT_EQ(put(img, "keep", "k", false), "");
        const std::uint32_t free = img.free_blocks();
        std::size_t largest = std::size_t{free} * img.payload();
        while (blocks_for(largest, img) > free)
            largest -= img.payload();
        const auto before = d.bytes();
        EXPECT_EQ(put(img, "big", pattern(largest + 1, 1), false),
                  "no room on the volume: " + std::to_string(blocks_for(largest + 1, img)) +
                      " blocks needed, " + std::to_string(free) + " free");
        EXPECT_TRUE(d.bytes() == before);
        const std::string big = pattern(largest, 2);
        ASSERT_EQ(put(img, "big", big, false), "");
        EXPECT_EQ(img.free_blocks(), free - blocks_for(largest, img));
        // Its own blocks are freed only once the new one is linked in its place.
        const std::string refusal = put(img, "BIG", pattern(largest, 3), false);
        EXPECT_NE(refusal.find("the file it replaces is freed only once the new one is in place"),
                  std::string::npos)
            << refusal;
        expect_read_back(d, {{"keep", "k"}, {"big", big}});
    }
}

TEST(HardDisk, ADrawerPathThroughAFileIsRefusedNamingIt) {
    Disk d = test::formatted(4000, 3);
    ASSERT_EQ(put(d.img, "Work/notes", "n", false), "");
    const auto before = d.bytes();
    EXPECT_EQ(put(d.img, "work/Notes/x", "x", false),
              "the disk holds a file named Work/notes where a drawer goes");
    EXPECT_EQ(put(d.img, "WORK", "x", false),
              "the disk holds a directory named Work, the same name to the Amiga");
    EXPECT_TRUE(d.bytes() == before);
}

// The crash tests' disks: 1.5 MB in blocks of `block_size`.
Geometry crash_geometry(std::uint32_t block_size) {
    Geometry g;
    g.block_size = block_size;
    g.blocks = 3000 * 512 / block_size;
    return g;
}

// A disk with files in the root and in drawers, the one that the stopped writes go to.
std::vector<std::uint8_t> crash_base(std::uint8_t flags, std::uint32_t block_size, Files& model) {
    const Geometry g = crash_geometry(block_size);
    Disk d = test::formatted(g.blocks, flags, block_size);
    for (const auto& [path, contents] : Files{{"Old/keep.txt", pattern(700, 1)},
                                              {"Old/target", pattern(2000, 2)},
                                              {"root.txt", pattern(40000, 3)}}) {
        EXPECT_EQ(put(d.img, path, contents, false), "");
        model[path] = contents;
    }
    return d.bytes();
}

// The volume after a stop, read as validating it on the Amiga would: the tree sound and
// every block it uses marked used; with the root saying its bitmap is up to date, the bitmap
// exact too.
Files after_stop(std::vector<std::uint8_t> bytes, std::uint32_t block_size, bool& bitmap_valid) {
    const Geometry g = crash_geometry(block_size);
    const std::size_t root = std::size_t{(2 + g.blocks - 1) / 2} * block_size;
    bitmap_valid = test::get_long(bytes, root + block_size - 200) == 0xFFFFFFFF;
    if (!bitmap_valid) test::set_bitmap_flag(bytes, root, 0xFFFFFFFF, block_size);
    sender::MemoryDevice device(std::move(bytes));
    std::string error;
    auto img = Volume::open(device, g, error);
    EXPECT_TRUE(img) << error;
    if (!img) return {};
    if (bitmap_valid) test::expect_sound(device.bytes(), g);
    const auto entries = check_volume(*img, error, bitmap_valid);
    EXPECT_TRUE(entries) << error;
    Files files;
    for (const Entry& e : entries.value_or(std::vector<Entry>{}))
        if (e.type == st_file) {
            const auto data = read_file(*img, e, error);
            EXPECT_TRUE(data) << error;
            if (data) files[e.path] = std::string(data->begin(), data->end());
        }
    return files;
}

// A stop after every block write, as a kill leaves the disk (every write taken reaches it)
// and as a power cut does (of the writes not yet flushed, any one may be lost): old files
// whole, the new one absent, old or whole, and a root that says its bitmap is up to date
// only when it is. So every flush the order needs is there.
TEST(HardDisk, AStopAfterEveryBlockWriteLeavesOldFilesWholeAndTheNewOneAbsentOrWhole) {
    struct Case {
        const char* what;
        std::uint8_t flags;
        std::uint32_t block_size;
        std::string path;
        std::size_t size;
    };
    const std::vector<Case> cases = {
        {"a new file in new drawers, FFS", 1, 512, "In/Coming/new.bin", 60000},
        {"a replaced file, FFS", 1, 512, "Old/TARGET", 45000},
        {"a replaced file, OFS", 0, 512, "Old/target", 3000},
        {"a new file in the root, OFS intl", 2, 512, "fresh", std::size_t{488} * 80},
        {"a replaced file in 2048-byte blocks, FFS intl", 3, 2048, "old/target", 1200000},
        {"a new file in a new drawer in 4096-byte blocks, OFS", 0, 4096, "New/x", 5000},
        {"a replaced file in 32768-byte blocks, FFS", 1, 32768, "Old/target", 200000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Files model;
        const std::vector<std::uint8_t> base = crash_base(c.flags, c.block_size, model);
        const Geometry g = crash_geometry(c.block_size);
        const std::string contents = pattern(c.size, 9);
        std::string old_key;
        for (const auto& [path, data] : model)
            if (same_amiga_name(path, c.path, sender::amigados_rules(true))) old_key = path;
        // Once through whole, counting its block writes: a send that says it is done has
        // flushed every one of them.
        std::uint64_t total = 0;
        {
            sender::MemoryDevice device(base);
            test::StoppingDevice counting(device, c.block_size, UINT64_MAX);
            std::string error;
            auto img = Volume::open(counting, g, error);
            ASSERT_TRUE(img) << error;
            ASSERT_EQ(put(*img, c.path, contents, false), "");
            total = counting.written();
            EXPECT_EQ(counting.cached(), 0u) << "a write of a finished send is not flushed";
        }
        ASSERT_GT(total, 5u);
        int invalid = 0;
        for (std::uint64_t n = 0; n <= total; ++n) {
            SCOPED_TRACE(n);
            // First as a kill leaves it, then losing each write the cache held in turn.
            std::size_t waited = 0;
            for (std::size_t lost = test::StoppingDevice::keep;;
                 lost = lost == test::StoppingDevice::keep ? 0 : lost + 1) {
                if (lost != test::StoppingDevice::keep && lost >= waited) break;
                SCOPED_TRACE(lost == test::StoppingDevice::keep
                                 ? "nothing lost"
                                 : "write " + std::to_string(lost) + " of the cache lost");
                sender::MemoryDevice device(base);
                test::StoppingDevice stopping(device, c.block_size, n, lost);
                std::string error;
                auto img = Volume::open(stopping, g, error);
                ASSERT_TRUE(img) << error;
                EXPECT_NE(put(*img, c.path, contents, false), "");
                if (lost == test::StoppingDevice::keep) waited = stopping.cached();
                bool valid = false;
                Files files = after_stop(device.bytes(), c.block_size, valid);
                if (lost == test::StoppingDevice::keep) invalid += !valid;
                // Every old file as it was; the one written absent, old or whole.
                for (const auto& [path, data] : model)
                    if (path != old_key) {
                        EXPECT_EQ(files[path], data) << path;
                    }
                // The one written: absent, or the old one, until it is linked; then whole.
                const auto written = std::find_if(files.begin(), files.end(), [&](const auto& f) {
                    return same_amiga_name(f.first, c.path, sender::amigados_rules(true));
                });
                if (old_key.empty())
                    EXPECT_TRUE(written == files.end() || written->second == contents);
                else
                    EXPECT_TRUE(written != files.end() &&
                                (written->second == contents || written->second == model[old_key]));
                EXPECT_EQ(files.size(), model.size() + (old_key.empty() && written != files.end()));
            }
        }
        // Between the first write and the last, the root says its bitmap is out of date.
        EXPECT_EQ(invalid, static_cast<int>(total) - 1);
    }
}

} // namespace
