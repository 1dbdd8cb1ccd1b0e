// The Rigid Disk Block as the tests' writer lays it out: partitions found wherever the RDSK
// block is, chosen by device or volume name, read by unadf, and every kind of damage refused.
#include "disk/partitions.hpp"
#include "test_disks.hpp"
#include "unadf.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using namespace sender;
using test::PartitionSpec;

const std::vector<PartitionSpec> three = {
    {"DH0", 20, 512, 0x444F5303, "Workbench"},
    {"DH1", 40, 1024, 0x444F5301, "Work"},
    {"DH2", 10, 512, 0x444F5300, "Old"},
};

std::vector<DiskVolume> volumes_of(std::vector<std::uint8_t> disk, std::string& error) {
    MemoryDevice device(std::move(disk));
    return find_volumes(device, error).value_or(std::vector<DiskVolume>{});
}

TEST(Partitions, AreFoundWhereverTheRdskBlockIsAmongTheFirstSixteen) {
    for (const std::uint32_t at : {0u, 1u, 15u}) {
        SCOPED_TRACE(at);
        std::vector<amigados::Geometry> g;
        std::string error;
        const auto found = volumes_of(test::rdb_disk(three, g, at), error);
        ASSERT_EQ(found.size(), 3u) << error;
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(found[i].device, three[i].device);
            EXPECT_EQ(found[i].name, three[i].label);
            EXPECT_EQ(found[i].dos_type, three[i].dos_type);
            EXPECT_EQ(found[i].geometry.first_byte, g[i].first_byte);
            EXPECT_EQ(found[i].geometry.blocks, g[i].blocks);
            EXPECT_EQ(found[i].geometry.block_size, g[i].block_size);
        }
    }
}

TEST(Partitions, AreChosenByDeviceOrVolumeNameInAnyCaseAndListedWhenNoneIsNamed) {
    std::vector<amigados::Geometry> g;
    std::string error;
    const auto found = volumes_of(test::rdb_disk(three, g), error);
    struct Case {
        std::string wanted;
        const char* device; // or the error's text
    };
    const std::vector<Case> cases = {
        {"dh1", "DH1"},
        {"WORK", "DH1"},
        {"workbench", "DH0"},
        {"DH2", "DH2"},
        {"", "it has 3 partitions; set SKEINPORT_VOLUME to one of DH0 (Workbench, DOS3, 1.2 MB), "
             "DH1 (Work, DOS1, 2.5 MB), DH2 (Old, DOS0, 640 KB)"},
        {"Games", "it has no partition or volume named Games; it has DH0 (Workbench"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted);
        error.clear();
        const auto v = choose_volume(found, c.wanted, error);
        if (v)
            EXPECT_EQ(v->device, c.device);
        else
            EXPECT_NE(error.find(c.device), std::string::npos) << error;
    }
    error.clear();
    EXPECT_EQ(choose_volume({found[1]}, "", error)->device, "DH1");
}

TEST(Partitions, UnadfReadsEachFiveHundredAndTwelveBytePartitionOfADumpWithRdskFirst) {
    std::vector<amigados::Geometry> g;
    std::vector<std::uint8_t> disk = test::rdb_disk(three, g);
    MemoryDevice device(disk);
    for (const std::size_t i : {0u, 2u}) {
        SCOPED_TRACE(i);
        std::string error;
        auto img = amigados::Volume::open(device, g[i], error);
        ASSERT_TRUE(img) << error;
        const std::string contents = test::pattern(3000, static_cast<unsigned>(i));
        ASSERT_EQ(test::put(*img, "Drawer/file" + std::to_string(i), contents, false), "");
        const std::string path = test::write_temp(device.bytes());
        const test::UnadfView view = test::unadf_read(path, static_cast<int>(i));
        unlink(path.c_str());
        EXPECT_TRUE(view.listed) << view.log;
        EXPECT_EQ(view.files, (test::Files{{"Drawer/file" + std::to_string(i), contents}}))
            << view.log;
        test::expect_sound(device.bytes(), g[i]);
        EXPECT_EQ(test::own_read(*img),
                  (test::Files{{"Drawer/file" + std::to_string(i), contents}}));
    }
}

TEST(Partitions, DamageToTheRdbIsRefusedNamingIt) {
    using test::get_long;
    using test::put_long;
    std::vector<amigados::Geometry> g;
    const std::vector<std::uint8_t> base = test::rdb_disk(three, g);
    // The RDSK block is block 0, the PART blocks 1 to 3; every change resealed but the first two.
    struct Case {
        const char* what;
        std::size_t block, index;
        std::uint32_t value;
        bool reseal;
        std::string reason;
    };
    const std::uint32_t env = test::part_env;
    const std::vector<Case> cases = {
        {"RDSK checksum", 0, 16, 99, false, "its Rigid Disk Block (block 0) has a bad checksum"},
        {"PART checksum", 2, env + 9, 3, false, "partition block 2 has a bad checksum"},
        {"PART chain loop", 3, test::part_next, 1, true,
         "its partition chain loops back to block 1"},
        {"PART chain to itself", 1, test::part_next, 1, true, "loops back to block 1"},
        {"partition beyond the disk", 2, env + 10, 100000, true,
         "partition DH1 lies beyond the end of the disk"},
        {"partition list past the disk", 0, test::rdsk_partition_list, 0x7FFFFFF, true,
         "partition block 134217727 lies beyond the end of the disk"},
        {"partition list to a block that is no PART", 0, test::rdsk_partition_list, 9, true,
         "partition block 9 is not a PART block"},
        {"no surfaces", 1, env + 3, 0, true, "partition DH0 has a DosEnvVec that describes no"},
        {"high cylinder below the low", 1, env + 10, 1, true, "describes no partition"},
        {"odd block size", 1, env + 4, 3, true, "describes no partition"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> disk = base;
        put_long(disk, c.block * 512 + 4 * c.index, c.value);
        if (c.reseal) test::reseal_rdb(disk, c.block * 512);
        std::string error;
        EXPECT_TRUE(volumes_of(disk, error).empty());
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST(Partitions, WithoutAnRdbTheVolumeFromBlockZeroIsFoundAtItsBlockSize) {
    for (const std::uint32_t bs : {512u, 1024u, 8192u}) {
        SCOPED_TRACE(bs);
        test::Disk d = test::formatted(static_cast<std::uint32_t>((6u << 20) / bs), 3, bs, "Hard");
        std::string error;
        const auto found = volumes_of(d.bytes(), error);
        ASSERT_EQ(found.size(), 1u) << error;
        EXPECT_EQ(found[0].device, "");
        EXPECT_EQ(found[0].name, "Hard");
        EXPECT_EQ(found[0].geometry.block_size, bs);
        EXPECT_EQ(describe(found[0]), "Hard, DOS3, 6.0 MB");
    }
    std::string error;
    EXPECT_TRUE(volumes_of(std::vector<std::uint8_t>(1 << 20), error).empty());
    EXPECT_EQ(error, "not an AmigaDOS disk (no Rigid Disk Block, and its first block says "
                     "0x00000000)");
}

} // namespace
