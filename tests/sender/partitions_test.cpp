// The Rigid Disk Block as the tests' writer lays it out: partitions found wherever the RDSK
// block is, chosen by device or volume name, read by unadf, and every kind of damage refused.
#include "disk/partitions.hpp"
#include "test_disks.hpp"
#include "unadf.hpp"

#include <algorithm>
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

// Sectors of 256 and 1024 bytes (SizeBlock 64 and 256) and other counts of boot blocks.
const std::vector<PartitionSpec> unusual = {
    {"DH0", 20, 1024, 0x444F5301, "Big", 1, 256},
    {"DH1", 10, 512, 0x444F5303, "Small", 4, 64},
    {"DH2", 10, 2048, 0x444F5300, "Spare", 3, 128},
};

TEST(Partitions, AreFoundWhereverTheRdskBlockIsAmongTheFirstSixteen) {
    for (const auto* parts : {&three, &unusual})
        for (const std::uint32_t at : {0u, 1u, 15u}) {
            SCOPED_TRACE(testing::Message() << (*parts)[0].label << " at " << at);
            std::vector<amigados::Geometry> g;
            std::string error;
            const auto found = volumes_of(test::rdb_disk(*parts, g, {.rdsk_at = at}), error);
            ASSERT_EQ(found.size(), 3u) << error;
            for (std::size_t i = 0; i < 3; ++i) {
                EXPECT_EQ(found[i].device, (*parts)[i].device);
                EXPECT_EQ(found[i].name, (*parts)[i].label);
                EXPECT_EQ(found[i].dos_type, (*parts)[i].dos_type);
                EXPECT_EQ(found[i].geometry.first_byte, g[i].first_byte);
                EXPECT_EQ(found[i].geometry.blocks, g[i].blocks);
                EXPECT_EQ(found[i].geometry.block_size, g[i].block_size);
                EXPECT_EQ(found[i].geometry.reserved, g[i].reserved);
            }
        }
}

// What SKEINPORT_VOLUME picks: the device of the volume it names, or else the error.
struct Choice {
    std::string wanted;
    std::string device; // empty when it is refused
    std::string reason = {};
};

void expect_chosen(const std::vector<DiskVolume>& volumes, const std::vector<Choice>& cases) {
    for (const Choice& c : cases) {
        SCOPED_TRACE(c.wanted);
        std::string error;
        const auto v = choose_volume(volumes, c.wanted, error);
        EXPECT_EQ(v ? v->device : "", c.device) << error;
        if (!v) {
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        }
    }
}

TEST(Partitions, AreChosenByDeviceOrVolumeNameInAnyCaseAndListedWhenNoneIsNamed) {
    std::vector<amigados::Geometry> g;
    std::string error;
    const auto found = volumes_of(test::rdb_disk(three, g), error);
    ASSERT_EQ(found.size(), 3u) << error;
    const std::vector<Choice> cases = {
        {"dh1", "DH1"},
        {"WORK", "DH1"},
        {"workbench", "DH0"},
        {"DH2", "DH2"},
        {"dh2:", "DH2"},
        {"Work:", "DH1"},
        {":", "", "it has no partition or volume named :"},
        {"DH1::", "", "it has no partition or volume named DH1::"},
        {"Work:Games/New", "",
         "SKEINPORT_VOLUME=Work:Games/New names a drawer too; set SKEINPORT_VOLUME=Work and "
         "SKEINPORT_DRAWER=Games/New"},
        {"", "",
         "it has 3 partitions; set SKEINPORT_VOLUME to one of DH0 (Workbench, DOS3, 1.2 MB), "
         "DH1 (Work, DOS1, 2.5 MB), DH2 (Old, DOS0, 640 KB)"},
        {"Games", "", "it has no partition or volume named Games; it has DH0 (Workbench"},
    };
    expect_chosen(found, cases);
    error.clear();
    const auto only = choose_volume({found[1]}, "", error);
    ASSERT_TRUE(only) << error;
    EXPECT_EQ(only->device, "DH1");
}

TEST(Partitions, ANameThatMoreThanOnePartitionAnswersToIsRefusedListingThem) {
    // As long as a PART block's drive name can be.
    const std::string long_device = "ThirtyOneCharactersOfDriveName1";
    std::vector<amigados::Geometry> g;
    std::string error;
    const auto found = volumes_of(test::rdb_disk({{"DH0", 10, 512, 0x444F5301, "DH1"},
                                                  {"DH1", 10, 512, 0x444F5301, "Work"},
                                                  {"DH2", 10, 512, 0x444F5301, "work"},
                                                  {long_device, 10, 512, 0x444F5301, "Last"}},
                                                 g),
                                  error);
    ASSERT_EQ(found.size(), 4u) << error;
    const std::vector<Choice> cases = {
        {"DH1", "",
         "SKEINPORT_VOLUME=DH1 names more than one partition: DH0 (DH1, DOS1, 640 KB), "
         "DH1 (Work, DOS1, 640 KB); set it to a name only one of them has"},
        {"WORK:", "",
         "SKEINPORT_VOLUME=WORK: names more than one partition: DH1 (Work, DOS1, 640 KB), "
         "DH2 (work, DOS1, 640 KB); set it to"},
        {"DH0", "DH0"},
        {"dh2:", "DH2"},
        {long_device + ":", long_device},
    };
    expect_chosen(found, cases);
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
    using test::put_long;
    std::vector<amigados::Geometry> g;
    const std::vector<std::uint8_t> base = test::rdb_disk(three, g);
    // The RDSK block is block 0, the PART blocks 1 to 3, the file system's header 4 and its
    // code 5; DH0 takes cylinders 2 to 21, DH1 22 to 61, DH2 62 to 71, of 128 blocks each.
    struct Edit {
        std::size_t block, index;
        std::uint32_t value;
    };
    struct Case {
        const char* what;
        std::vector<Edit> edits;
        bool reseal; // every block edited
        std::string reason;
    };
    const std::uint32_t env = test::part_env;
    const std::uint32_t in_dh1 = 22 * 128 + 5;
    const std::vector<Case> cases = {
        {"RDSK checksum",
         {{0, 16, 99}},
         false,
         "its Rigid Disk Block (block 0) has a bad checksum"},
        {"PART checksum", {{2, env + 9, 3}}, false, "partition block 2 has a bad checksum"},
        {"PART chain loop",
         {{3, test::part_next, 1}},
         true,
         "its partition chain loops back to block 1"},
        {"PART chain to itself", {{1, test::part_next, 1}}, true, "loops back to block 1"},
        {"partition beyond the disk",
         {{2, env + 10, 100000}},
         true,
         "partition DH1 lies beyond the end of the disk"},
        // Surfaces x BlocksPerTrack x 512 wraps past 2^64 to the 64 KiB of a true cylinder.
        {"cylinder wrapping past 2^64",
         {{2, env + 3, 8388736}, {2, env + 5, 4294901761}},
         true,
         "partition DH1 lies beyond the end of the disk (it ends at byte 2^64 or more"},
        {"partition list past the disk",
         {{0, test::rdsk_partition_list, 0x7FFFFFF}},
         true,
         "partition block 134217727 lies beyond the end of the disk"},
        {"partition list to a block that is no PART",
         {{0, test::rdsk_partition_list, 9}},
         true,
         "partition block 9 is not a PART block"},
        {"no surfaces", {{1, env + 3, 0}}, true, "partition DH0 has a DosEnvVec that describes no"},
        {"high cylinder below the low", {{1, env + 10, 1}}, true, "describes no partition"},
        {"odd block size", {{1, env + 4, 3}}, true, "partition DH0 has blocks of 1536 bytes"},
        {"blocks of 64 KiB",
         {{1, env + 4, 128}},
         true,
         "partition DH0 has blocks of 65536 bytes; send.exe writes blocks of 512 to 32768 bytes"},
        {"no sectors a block", {{1, env + 4, 0}}, true, "partition DH0 has a DosEnvVec that"},
        {"drive name of 255",
         {{1, 9, 0xFF444830}},
         true,
         "partition at block 1 has a drive name of 255 characters, more than its PART block "
         "holds (31)"},
        {"reserved wrapping the root's position",
         {{2, env + 6, 0xFFFFFFFF}},
         true,
         "partition DH1 has 2560 blocks and 4294967295 reserved"},
        {"DH2 inside DH1", {{3, env + 9, 50}}, true, "its partition DH1 and partition DH2 overlap"},
        {"DH1 over DH0's last cylinder",
         {{2, env + 9, 21}},
         true,
         "its partition DH0 and partition DH1 overlap"},
        {"DH0 over the RDB",
         {{1, env + 9, 0}},
         true,
         "its Rigid Disk Block (block 0) and partition DH0 overlap"},
        {"file-system code inside DH1",
         {{4, test::fshd_seglist, in_dh1},
          {in_dh1, 0, 0x4C534547},
          {in_dh1, 1, 128},
          {in_dh1, 4, 0xFFFFFFFF}},
         true,
         "its partition DH1 and file-system code block 2821 overlap"},
        {"file-system header list to a PART block",
         {{0, test::rdsk_file_systems, 2}},
         true,
         "file-system header block 2 is not a FSHD block"},
        {"file-system code loop",
         {{5, 4, 5}},
         true,
         "its file-system code chain loops back to block 5"},
        {"bad blocks remapped",
         {{0, test::rdsk_bad_blocks, 6},
          {6, 0, 0x42414442},
          {6, 1, 8},
          {6, 4, 0xFFFFFFFF},
          {6, 6, 3000},
          {6, 7, 200}},
         true,
         "its bad-block list (block 6) remaps blocks, which send.exe does not follow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> disk = base;
        for (const Edit& e : c.edits)
            put_long(disk, e.block * 512 + 4 * e.index, e.value);
        if (c.reseal)
            for (const Edit& e : c.edits)
                test::reseal_rdb(disk, e.block * 512);
        std::string error;
        EXPECT_TRUE(volumes_of(disk, error).empty());
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST(Partitions, AChainOfMorePartitionsThanAnyAmigaHasIsRefusedAsTooMany) {
    for (const std::size_t n : {128u, 129u, 200u}) {
        SCOPED_TRACE(n);
        std::vector<PartitionSpec> parts;
        for (std::size_t i = 0; i < n; ++i)
            parts.push_back({"P" + std::to_string(i), 1, 512, 0x444F5301, "V"});
        std::vector<amigados::Geometry> g;
        std::string error;
        const auto found = volumes_of(test::rdb_disk(parts, g), error);
        EXPECT_EQ(found.size(), n <= 128 ? n : 0);
        if (n > 128) {
            EXPECT_EQ(error, "it lists more than 128 partitions, more than send.exe reads");
        }
    }
}

// A card as Pi-based accelerators boot from: a FAT partition, then two Amiga partitions of
// type 0x76, each holding a whole RDB disk.
struct PcCard {
    std::vector<amigados::Geometry> first, second;
    std::vector<std::uint64_t> starts;
    std::vector<std::uint8_t> disk;
    PcCard() {
        std::vector<std::uint8_t> fat(1 << 20);
        fat[0] = 0xEB, fat[1] = 0x3C, fat[2] = 0x90, fat[510] = 0x55, fat[511] = 0xAA;
        disk = test::pc_disk({{0x0c, fat},
                              {0x76, test::rdb_disk(three, first)},
                              {0x76, test::rdb_disk({{"DH3", 10, 512, 0x444F5303, "Games"}}, second,
                                                    {.rdsk_at = 2})}},
                             starts);
    }
};

TEST(Partitions, EveryAmigaPartitionOfAPcPartitionTableOffersTheVolumesOfItsRdb) {
    PcCard card;
    std::string error;
    const auto found = volumes_of(card.disk, error);
    ASSERT_EQ(found.size(), 4u) << error;
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const bool second = i == 3;
        const amigados::Geometry& g = second ? card.second[0] : card.first[i];
        EXPECT_EQ(found[i].device, second ? "DH3" : three[i].device);
        EXPECT_EQ(found[i].name, second ? "Games" : three[i].label);
        EXPECT_EQ(found[i].geometry.first_byte, card.starts[second ? 2 : 1] + g.first_byte);
        EXPECT_EQ(found[i].geometry.blocks, g.blocks);
        EXPECT_EQ(found[i].geometry.block_size, g.block_size);
    }
    const auto games = choose_volume(found, "games:", error);
    ASSERT_TRUE(games) << error;
    EXPECT_EQ(games->device, "DH3");

    // A file put where the volume was found lands in that volume alone.
    MemoryDevice device(card.disk);
    auto img = amigados::Volume::open(device, games->geometry, error);
    ASSERT_TRUE(img) << error;
    ASSERT_EQ(test::put(*img, "Top/new", "on the card", false), "");
    test::expect_sound(device.bytes(), games->geometry);
    const std::vector<std::uint8_t>& after = device.bytes();
    EXPECT_TRUE(std::equal(card.disk.begin(),
                           card.disk.begin() + static_cast<std::ptrdiff_t>(card.starts[2]),
                           after.begin()));
}

TEST(Partitions, DamageToAPcPartitionTableOrTheRdbInsideOneIsRefusedNamingIt) {
    const PcCard card;
    const auto le = [](std::vector<std::uint8_t>& d, std::size_t at, std::uint32_t v) {
        for (std::size_t k = 0; k < 4; ++k)
            d[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
    };
    struct Case {
        const char* what;
        std::size_t entry, at; // a byte of a table entry
        std::uint32_t value;   // one byte for the type, else four
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"an Amiga partition past the end", 2, 12, 0x10000000,
         "its PC partition 3 (type 0x76) lies beyond the end of the disk"},
        {"the FAT partition over an Amiga one", 0, 12, 2049,
         "its PC partition 1 (type 0x0c) and PC partition 2 (type 0x76) overlap"},
        {"an Amiga partition over the table", 1, 8, 0, "its PC partition table and PC partition 2"},
        {"an Amiga partition without an RDB", 0, 4, 0x76,
         "its PC partition 1 (type 0x76) holds no Rigid Disk Block"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> disk = card.disk;
        const std::size_t at = test::pc_entry(c.entry) + c.at;
        if (c.at == 4)
            disk[at] = static_cast<std::uint8_t>(c.value);
        else
            le(disk, at, c.value);
        std::string error;
        EXPECT_TRUE(volumes_of(disk, error).empty());
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    std::vector<std::uint8_t> disk = card.disk;
    disk[card.starts[2] + std::size_t{2} * 512 + 20] ^= 1;
    std::string error;
    EXPECT_TRUE(volumes_of(disk, error).empty());
    EXPECT_EQ(error, "in its PC partition 3 (type 0x76), its Rigid Disk Block (block 2) has a bad "
                     "checksum");
    disk = card.disk;
    disk[test::pc_entry(1) + 4] = disk[test::pc_entry(2) + 4] = 0x83;
    EXPECT_TRUE(volumes_of(disk, error).empty());
    EXPECT_EQ(error, "it has a PC partition table without an Amiga partition (type 0x76)");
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
