// Amiga floppy images in memory: every write read back by unadf and by the project's own
// reader, and every kind of damage refused.
#include "disk/volume_check.hpp"
#include "disk/volume_lookup.hpp"
#include "disk/volume_write.hpp"
#include "disk_check.hpp"
#include "unadf.hpp"

#include "test_disks.hpp"
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>
#include <unistd.h>

namespace {

using namespace sender::amigados;

struct Kind {
    std::uint32_t blocks;
    std::uint8_t flags;
    const char* name;
};

const std::vector<Kind> all_kinds = {
    {dd_blocks, 0, "OFS DD"},      {dd_blocks, 1, "FFS DD"},      {dd_blocks, 2, "OFS intl DD"},
    {dd_blocks, 3, "FFS intl DD"}, {hd_blocks, 0, "OFS HD"},      {hd_blocks, 1, "FFS HD"},
    {hd_blocks, 2, "OFS intl HD"}, {hd_blocks, 3, "FFS intl HD"},
};

using test::Disk;
using test::Files;
using test::pattern;
using test::put;

Geometry floppy(const std::vector<std::uint8_t>& bytes) {
    Geometry g;
    g.blocks = static_cast<std::uint32_t>(bytes.size() / 512);
    return g;
}

Disk fresh(const Kind& k) {
    return test::formatted(k.blocks, k.flags);
}

Files unadf_files(Disk& d) {
    const std::string path = test::write_temp(d.bytes());
    const test::UnadfView view = test::unadf_read(path);
    unlink(path.c_str());
    EXPECT_TRUE(view.listed) << view.log;
    return view.files;
}

// What the project's own reader finds, the image opened anew from its bytes, and unadf.
void expect_read_back(Disk& d, const Files& model) {
    std::string error;
    const auto again = test::reopen(d.bytes(), floppy(d.bytes()), error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(test::own_read(again->img), model);
    EXPECT_EQ(unadf_files(d), model);
}

TEST(AdfImage, FilesAtEveryBlockBoundaryReadBackOnEveryKindOfDisk) {
    for (const Kind& k : all_kinds) {
        SCOPED_TRACE(k.name);
        Disk d = fresh(k);
        Volume& img = d.img;
        const std::size_t p = img.payload();
        // Size, and blocks taken: 72 data blocks fill the header's table, a 73rd needs the
        // first extension block.
        const std::vector<std::pair<std::size_t, std::uint32_t>> sizes = {{0, 1},
                                                                          {1, 2},
                                                                          {488, 2},
                                                                          {489, p == 488 ? 3u : 2u},
                                                                          {512, p == 488 ? 3u : 2u},
                                                                          {513, 3},
                                                                          {72 * p, 73},
                                                                          {73 * p, 75},
                                                                          {144 * p + 1, 148}};
        Files model;
        for (const auto& [size, blocks] : sizes) {
            SCOPED_TRACE(size);
            const std::string name = "size" + std::to_string(size);
            const std::uint32_t before = img.free_blocks();
            ASSERT_EQ(put(img, name, model[name] = pattern(size, static_cast<unsigned>(size))), "");
            EXPECT_EQ(before - img.free_blocks(), blocks);
            expect_read_back(d, model);
        }
    }
}

TEST(AdfImage, LargestFileFitsAndOneByteMoreIsRefusedLeavingTheImageAsItWas) {
    for (const Kind& k : all_kinds) {
        if (k.flags & 2) continue; // international mode changes no block counts
        SCOPED_TRACE(k.name);
        Disk d = fresh(k);
        Volume& img = d.img;
        ASSERT_EQ(put(img, "small", "x"), "");
        const std::uint32_t free = img.free_blocks();
        std::size_t largest = std::size_t{free} * img.payload();
        while (blocks_for(largest, img) > free)
            largest -= img.payload();
        const auto before = d.bytes();
        const std::string refusal = put(img, "big", pattern(largest + 1, 1));
        EXPECT_NE(
            refusal.find("no room on the volume: " + std::to_string(blocks_for(largest + 1, img)) +
                         " blocks needed, " + std::to_string(free) + " free"),
            std::string::npos)
            << refusal;
        EXPECT_GT(blocks_for(largest + 1, img), free);
        EXPECT_TRUE(d.bytes() == before);

        const std::string big = pattern(largest, 2);
        ASSERT_EQ(put(img, "big", big), "");
        EXPECT_EQ(img.free_blocks(), free - blocks_for(largest, img));
        EXPECT_LE(img.free_blocks(), 1u);
        expect_read_back(d, {{"small", "x"}, {"big", big}});
    }
}

TEST(AdfImage, ReplacingAFileOfTheSameSizeFitsOnAFullDisk) {
    for (const Kind& k : {all_kinds[0], all_kinds[1]}) {
        SCOPED_TRACE(k.name);
        Disk d = fresh(k);
        Volume& img = d.img;
        std::size_t largest = std::size_t{img.free_blocks()} * img.payload();
        while (blocks_for(largest, img) > img.free_blocks())
            largest -= img.payload();
        ASSERT_EQ(put(img, "Game", pattern(largest, 3)), "");
        const std::string update = pattern(largest, 4);
        ASSERT_EQ(put(img, "GAME", update), ""); // the same name to the Amiga
        expect_read_back(d, {{"GAME", update}});
    }
}

TEST(AdfImage, NamesOnOneHashChainAreEachFoundAndReplacedAlone) {
    Disk d = fresh(all_kinds[1]);
    Volume& img = d.img;
    std::vector<std::string> names;
    for (int i = 0; names.size() < 4; ++i) {
        const std::string n = "file_" + std::to_string(i);
        if (name_hash(n, false, 72) == name_hash("file_0", false, 72)) names.push_back(n);
    }
    Files model;
    for (std::size_t i = 0; i < names.size(); ++i)
        ASSERT_EQ(put(img, names[i], model[names[i]] = pattern(700, static_cast<unsigned>(i))), "");
    // The head of the chain and one in its middle, replaced.
    for (const std::string& n : {names[0], names[2]})
        ASSERT_EQ(put(img, n, model[n] = pattern(1300, 9)), "");
    expect_read_back(d, model);
    const std::string path = test::write_temp(d.bytes());
    for (const auto& [name, contents] : model) {
        std::string found;
        EXPECT_TRUE(test::unadf_lookup(path, name, found)) << name;
        EXPECT_EQ(found, contents) << name;
    }
    unlink(path.c_str());
}

// Sent again onto the image as the floppy route opens it, afresh, the file at the head of a
// chain gives its blocks to its new copy, its header block too: the ones after it stay linked.
TEST(AdfImage, AFileSentAgainKeepsTheFilesAfterItOnItsHashChain) {
    for (const Kind& k : {all_kinds[0], all_kinds[1]}) {
        SCOPED_TRACE(k.name);
        Disk d = fresh(k);
        const std::string first = "file_0";
        std::string second;
        for (int i = 1; second.empty(); ++i)
            if (const std::string n = "file_" + std::to_string(i);
                name_hash(n, false, 72) == name_hash(first, false, 72))
                second = n;
        Files model;
        ASSERT_EQ(put(d.img, first, model[first] = pattern(700, 1)), "");
        ASSERT_EQ(put(d.img, second, model[second] = pattern(700, 2)), "");
        std::string error;
        auto again = test::reopen(d.bytes(), floppy(d.bytes()), error);
        ASSERT_TRUE(again) << error;
        ASSERT_EQ(put(again->img, first, model[first] = pattern(900, 3)), "");
        expect_read_back(*again, model);
    }
}

TEST(AdfImage, InternationalModeTakesAccentedLettersOfEitherCaseForOneName) {
    const std::string lower = "caf\xe9", upper = "CAF\xc9";
    Disk intl = fresh(all_kinds[3]);
    ASSERT_EQ(put(intl.img, lower, "first"), "");
    ASSERT_EQ(put(intl.img, upper, "second"), "");
    expect_read_back(intl, {{upper, "second"}});
    EXPECT_EQ(name_hash(lower, true, 72), name_hash(upper, true, 72));

    Disk plain = fresh(all_kinds[1]);
    ASSERT_EQ(put(plain.img, lower, "first"), "");
    ASSERT_EQ(put(plain.img, upper, "second"), "");
    expect_read_back(plain, {{lower, "first"}, {upper, "second"}});
}

TEST(AdfImage, RandomSendsAndReplacementsAgreeWithAModelAfterEveryStep) {
    const std::vector<std::string> pool = {"a",         "readme.txt", "Disk.info", "s",
                                           "c_program", "music.mod",  "x y z",     "boot.bin"};
    for (const Kind& k : {all_kinds[0], all_kinds[3], all_kinds[5]}) {
        SCOPED_TRACE(k.name);
        std::mt19937 random(42);
        Disk d = fresh(k);
        Volume& img = d.img;
        const std::uint32_t usable = img.free_blocks();
        std::map<std::string, std::pair<std::string, std::string>> model; // by upper case
        for (int step = 0; step < 40; ++step) {
            SCOPED_TRACE(step);
            std::string name = pool[random() % pool.size()];
            for (char& c : name)
                if (random() % 2)
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            std::string key = name;
            for (char& c : key)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            const std::size_t size = random() % 4 == 0 ? random() % 400000 : random() % 3000;
            const std::string contents = pattern(size, static_cast<unsigned>(step));
            const auto before = d.bytes();
            const std::string error = put(img, name, contents);
            if (error.empty()) {
                model[key] = {name, contents};
            } else {
                EXPECT_NE(error.find("no room on the volume"), std::string::npos) << error;
                EXPECT_TRUE(d.bytes() == before);
            }
            std::uint32_t taken = 0;
            Files files;
            for (const auto& [upper, file] : model) {
                files[file.first] = file.second;
                taken += blocks_for(file.second.size(), img);
            }
            EXPECT_EQ(img.free_blocks(), usable - taken);
            expect_read_back(d, files);
        }
    }
}

// Writes an empty directory or file entry by hand at the head of its name's chain, as the
// Amiga would have made it.
void add_entry(Volume& img, const std::string& name, std::int32_t type) {
    const std::uint32_t b = img.allocate();
    img.put(b, off_type, t_header);
    img.put(b, off_header_key, b);
    img.put(b, img.at(Tail::parent), img.root());
    img.put(b, img.at(Tail::sec_type), static_cast<std::uint32_t>(type));
    img.data(b)[img.at(Tail::name)] = static_cast<std::uint8_t>(name.size());
    std::copy(name.begin(), name.end(), img.data(b) + img.at(Tail::name) + 1);
    const std::uint32_t slot = off_table + 4 * name_hash(name, img.international(), 72);
    img.put(b, img.at(Tail::hash_chain), img.get(img.root(), slot));
    img.seal(b);
    img.put(img.root(), slot, b);
    img.seal(img.root());
    img.seal_bitmap();
}

TEST(AdfImage, ADirectoryOfTheSameNameIsNotReplaced) {
    Disk d = fresh(all_kinds[1]);
    Volume& img = d.img;
    add_entry(img, "Games", st_userdir);
    ASSERT_EQ(put(img, "other", "o"), "");
    const auto before = d.bytes();
    EXPECT_EQ(put(img, "GAMES", "g"),
              "the disk holds a directory named Games, the same name to the Amiga");
    EXPECT_TRUE(d.bytes() == before);
    expect_read_back(d, {{"other", "o"}});
}

// A link is neither replaced nor followed, and a file that hard links point to is not
// replaced: its links would be left pointing at nothing.
TEST(AdfImage, LinksAreNeitherReplacedNorFollowedAndTheDiskIsLeftAsItWas) {
    struct Case {
        const char* what;
        std::int32_t type; // of the entry "one" made beside the file "two"
        bool linked;       // a hard link points from "one" to "two"
        std::string path, reason;
    };
    const std::vector<Case> cases = {
        {"a soft link of the name sent", st_softlink, false, "ONE",
         "the disk holds a link named one, which send.exe does not replace"},
        {"a hard link of the name sent", st_linkfile, true, "ONE",
         "the disk holds a link named one, which send.exe does not replace"},
        {"a file that a hard link points to", st_linkfile, true, "TWO",
         "the disk holds hard links to two, which send.exe does not replace"},
        {"a drawer's hard link on the path", st_linkdir, false, "one/x",
         "the disk holds a link named one, which send.exe does not follow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Disk d = fresh(all_kinds[1]);
        Volume& img = d.img;
        ASSERT_EQ(put(img, "two", "t"), "");
        add_entry(img, "one", c.type);
        if (c.linked) {
            const std::uint32_t one =
                img.get(img.root(), off_table + 4 * name_hash("one", false, 72));
            const std::uint32_t two =
                img.get(img.root(), off_table + 4 * name_hash("two", false, 72));
            img.put(one, img.at(Tail::next_link) - 4, two); // its real entry
            img.seal(one);
            img.put(two, img.at(Tail::next_link), one);
            img.seal(two);
        }
        const auto before = d.bytes();
        EXPECT_EQ(put(img, c.path, "new"), c.reason);
        EXPECT_TRUE(d.bytes() == before);
    }
}

std::uint32_t header_of(const Volume& img, const std::string& name) {
    std::string error;
    const auto entries = check_volume(img, error, true);
    if (!entries) {
        ADD_FAILURE() << error;
        return 0;
    }
    for (const Entry& e : *entries)
        if (e.name == name) return e.header;
    return 0;
}

TEST(AdfImage, ADeleteProtectedFileIsNotReplacedAndOtherBitsDoNotProtect) {
    struct Case {
        std::uint32_t bits;
        const char* outcome;
    };
    // The low four bits forbid when set: delete, execute, write, read.
    const char* refused = "keep.txt: object is delete-protected; Protect keep.txt +d on the Amiga "
                          "lets it be replaced";
    const std::vector<Case> cases = {{0x1, refused}, {0x5, refused}, {0xe, ""}, {0x10, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        Disk d = fresh(all_kinds[1]);
        Volume& img = d.img;
        ASSERT_EQ(put(img, "keep.txt", "old"), "");
        const std::uint32_t header = header_of(img, "keep.txt");
        img.put(header, img.at(Tail::protect), c.bits);
        img.seal(header);
        const auto before = d.bytes();
        const std::string outcome = c.outcome;
        EXPECT_EQ(put(img, "KEEP.TXT", "new"), outcome);
        if (outcome.empty()) {
            expect_read_back(d, {{"KEEP.TXT", "new"}});
        } else {
            EXPECT_TRUE(d.bytes() == before);
            expect_read_back(d, {{"keep.txt", "old"}});
        }
    }
}

// The first reason, on the way a send takes, that the image in `bytes` is refused; a refused
// write has not begun to change the image.
std::string refusal(const std::vector<std::uint8_t>& bytes) {
    std::string error = size_problem(bytes.size());
    if (!error.empty()) return error;
    auto d = test::reopen(bytes, floppy(bytes), error);
    if (!d) return error;
    if (!check_volume(d->img, error, false)) return error;
    const std::string why = put(d->img, "new", "n");
    EXPECT_TRUE(why.empty() || d->bytes() == bytes);
    return why.empty() ? "accepted" : why;
}

struct Damage {
    const char* what;
    std::function<void(Volume&)> damage;
    std::string reason;
};

TEST(AdfImage, EveryKindOfDamageIsRefusedWithItsReason) {
    Disk base_disk = fresh(all_kinds[1]);
    Volume& base = base_disk.img;
    ASSERT_EQ(put(base, "one", pattern(600, 1)), "");
    ASSERT_EQ(put(base, "two", pattern(40000, 2)), ""); // 79 blocks: an extension block
    const std::uint32_t root = base.root(), one = header_of(base, "one"),
                        two = header_of(base, "two");
    const std::uint32_t one_slot = off_table + 4 * name_hash("one", false, 72);
    std::uint32_t empty_slot = off_table;
    while (base.get(root, empty_slot) != 0)
        empty_slot += 4;
    std::vector<std::uint8_t> short_image = base_disk.bytes();
    short_image.pop_back();
    EXPECT_NE(refusal(short_image).find("not an Amiga floppy image (901119 bytes"),
              std::string::npos);
    const std::vector<Damage> cases = {
        {"dircache", [](Volume& i) { i.put(0, 0, 0x444F5304); }, "a directory-cache disk (DOS4)"},
        {"dircache ffs", [](Volume& i) { i.put(0, 0, 0x444F5305); },
         "a directory-cache disk (DOS5)"},
        {"other file system", [](Volume& i) { i.put(0, 0, 0x50465301); },
         "a PFS disk (PFS1), which send.exe does not write"},
        {"long names", [](Volume& i) { i.put(0, 0, 0x444F5307); }, "a long-name disk (DOS7)"},
        {"smart file system", [](Volume& i) { i.put(0, 0, 0x53465300); }, "an SFS disk (SFS0)"},
        {"no boot block", [](Volume& i) { i.put(0, 0, 0); }, "its boot block says 0x00000000"},
        {"root checksum", [&](Volume& i) { i.put(root, 200, 1); },
         "root block 880 has a bad checksum"},
        {"root type", [&](Volume& i) { i.put(root, off_type, 8), i.seal(root); },
         "root block 880 is not a root block"},
        {"bitmap flag", [&](Volume& i) { i.put(root, i.at(Tail::bm_flag), 0), i.seal(root); },
         "bitmap is marked invalid; validate the disk on the Amiga first"},
        {"bitmap checksum", [&](Volume& i) { i.put(root + 1, 8, 0); },
         "bitmap block 881 has a bad checksum"},
        {"bitmap pointer",
         [&](Volume& i) { i.put(root, i.at(Tail::bm_pages), 1760), i.seal(root); },
         "bitmap block out of range (1760)"},
        {"bitmap pointer to the root",
         [&](Volume& i) { i.put(root, i.at(Tail::bm_pages), root), i.seal(root); },
         "root block 880 points to the root block (880) as a bitmap block"},
        {"bitmap pointer past the pages needed",
         [&](Volume& i) { i.put(root, i.at(Tail::bm_pages) + 4, 0x20000000), i.seal(root); },
         "root block 880 lists more bitmap blocks than the disk needs (536870912)"},
        {"bitmap page past the pages needed, in range",
         [&](Volume& i) { i.put(root, i.at(Tail::bm_pages) + 96, root + 1), i.seal(root); },
         "lists more bitmap blocks than the disk needs (881)"},
        {"bitmap extension", [&](Volume& i) { i.put(root, i.at(Tail::bm_ext), 882), i.seal(root); },
         "lists more bitmap blocks than the disk needs (882)"},
        {"first bitmap pointer missing",
         [&](Volume& i) { i.put(root, i.at(Tail::bm_pages), 0), i.seal(root); },
         "bitmap block out of range (0)"},
        {"volume name too long",
         [&](Volume& i) { i.data(root)[i.at(Tail::name)] = 0xa0, i.seal(root); },
         "root block 880 names the disk with 160 characters, more than 30"},
        {"file name too long", [&](Volume& i) { i.data(one)[i.at(Tail::name)] = 31, i.seal(one); },
         "is not a sound directory entry"},
        {"hash table pointer", [&](Volume& i) { i.put(root, one_slot, 1), i.seal(root); },
         "block 880 points out of the disk (1)"},
        {"chain loops", [&](Volume& i) { i.put(one, i.at(Tail::hash_chain), one), i.seal(one); },
         "loop or cross"},
        {"chains cross",
         [&](Volume& i) {
             const std::uint32_t first = off_table + 4 * (i.table_size() - 1);
             i.put(two, first, i.get(one, first)), i.seal(two);
         },
         "loop or cross"},
        {"header checksum", [&](Volume& i) { i.put(one, 400, 7); }, "has a bad checksum"},
        {"header type", [&](Volume& i) { i.put(one, off_type, t_list), i.seal(one); },
         "is not a sound directory entry"},
        {"data pointer", [&](Volume& i) { i.put(two, off_table, 5000), i.seal(two); },
         "points out of the disk (5000)"},
        {"extension block",
         [&](Volume& i) {
             const std::uint32_t ext = i.get(two, i.at(Tail::extension));
             i.put(ext, i.at(Tail::parent), one), i.seal(ext);
         },
         "extension block"},
        {"used block marked free", [&](Volume& i) { i.set_free(two, true), i.seal_bitmap(); },
         "in use but marked free; validate the disk on the Amiga first"},
        {"size and blocks disagree",
         [&](Volume& i) { i.put(one, i.at(Tail::byte_size), 5000), i.seal(one); },
         "has 2 data blocks for 5000 bytes"},
        {"entry on another name's chain",
         [&](Volume& i) { i.put(root, empty_slot, one), i.put(root, one_slot, 0), i.seal(root); },
         "one at block " + std::to_string(one) + " is on the wrong hash chain"},
        {"extension block of another type",
         [&](Volume& i) {
             const std::uint32_t ext = i.get(two, i.at(Tail::extension));
             i.put(ext, i.at(Tail::sec_type), static_cast<std::uint32_t>(st_userdir)), i.seal(ext);
         },
         "extension block"},
        {"two entries of one name", [](Volume& i) { add_entry(i, "ONE", st_file); },
         "the disk holds two entries named ONE and one"},
        {"a used block that nothing uses",
         [](Volume& i) { i.set_free(1500, false), i.seal_bitmap(); }, "accepted"},
    };
    // Another file system, or none, is no damage the Amiga could mend.
    const std::set<std::string_view> not_damage = {"dircache",
                                                   "dircache ffs",
                                                   "other file system",
                                                   "long names",
                                                   "smart file system",
                                                   "no boot block",
                                                   "a used block that nothing uses"};
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        auto d = test::reopen(base_disk.bytes(), floppy(base_disk.bytes()), error);
        ASSERT_TRUE(d) << error;
        c.damage(d->img);
        const std::string why = refusal(d->bytes());
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        EXPECT_EQ(why.ends_with("; validate the disk on the Amiga first"),
                  !not_damage.contains(c.what))
            << why;
    }
}

TEST(AdfImage, ADamagedOldFileSystemDataBlockOfAnyFileIsRefused) {
    Disk base_disk = fresh(all_kinds[0]);
    Volume& base = base_disk.img;
    ASSERT_EQ(put(base, "f", pattern(2000, 5)), ""); // five data blocks, 48 bytes in the last
    const std::uint32_t header = header_of(base, "f");
    const auto data = [&](std::uint32_t k) {
        return base.get(header, off_table + 4 * (base.table_size() - 1 - k));
    };
    struct Case {
        const char* what;
        std::uint32_t block, offset, value;
        bool sealed;
        std::string reason = {};
    };
    const std::vector<Case> cases = {
        {"the header's first", header, off_first_data, data(1), true,
         "the file at block " + std::to_string(header) + " names another first data block"},
        {"checksum", data(1), 100, 1, false},
        {"type", data(1), off_type, t_list, true},
        {"header key", data(1), off_header_key, header + 1, true},
        {"sequence number", data(1), off_high_seq, 3, true},
        {"size", data(1), off_data_size, 487, true},
        {"size of the last", data(4), off_data_size, 488, true},
        {"next pointer", data(1), off_first_data, data(3), true},
        {"next pointer of the last", data(4), off_first_data, data(1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        auto d = test::reopen(base_disk.bytes(), floppy(base_disk.bytes()), error);
        ASSERT_TRUE(d) << error;
        d->img.put(c.block, c.offset, c.value);
        if (c.sealed) d->img.seal(c.block);
        EXPECT_EQ(refusal(d->bytes()),
                  (c.reason.empty() ? "data block " + std::to_string(c.block) + " of f is damaged"
                                    : c.reason) +
                      "; validate the disk on the Amiga first");
    }
}

// The tests' own check, which every image the tests read goes through, must see what the
// writer could get wrong; stricter than send.exe, it takes an unused block marked used for one.
TEST(AdfImage, TheTestsOwnCheckFindsEachFault) {
    for (const Kind& k : {all_kinds[0], all_kinds[1]}) {
        SCOPED_TRACE(k.name);
        Disk base_disk = fresh(k);
        Volume& base = base_disk.img;
        ASSERT_EQ(put(base, "one", pattern(600, 1)), "");
        ASSERT_EQ(put(base, "two", pattern(40000, 2)), "");
        ASSERT_EQ(test::disk_faults(base_disk.bytes()), std::vector<std::string>{});
        const std::uint32_t root = base.root(), one = header_of(base, "one"),
                            two = header_of(base, "two");
        const std::uint32_t first = off_table + 4 * (base.table_size() - 1);
        const std::uint32_t ext = base.get(two, base.at(Tail::extension));
        std::vector<Damage> cases = {
            {"bitmap: used marked free", [&](Volume& i) { i.set_free(two, true), i.seal_bitmap(); },
             "in use but marked free"},
            {"bitmap: unused marked used",
             [](Volume& i) { i.set_free(1500, false), i.seal_bitmap(); },
             "marked in use but unused"},
            {"bitmap checksum", [&](Volume& i) { i.put(root + 1, 8, 0); }, "bad checksum"},
            {"header checksum", [&](Volume& i) { i.put(one, 400, 7); }, "not a sound header"},
            {"hash slot",
             [&](Volume& i) {
                 const std::uint32_t slot = off_table + 4 * name_hash("one", false, 72);
                 i.put(root, slot + 4 == off_table + 4 * 72 ? off_table : slot + 4, one);
                 i.put(root, slot, 0), i.seal(root);
             },
             "wrong hash chain"},
            {"one name twice", [](Volume& i) { add_entry(i, "ONE", st_file); }, "there twice"},
            {"crossed blocks",
             [&](Volume& i) { i.put(two, first, i.get(one, first)), i.seal(two); },
             "reached twice"},
            {"extension type",
             [&](Volume& i) {
                 i.put(ext, i.at(Tail::sec_type), static_cast<std::uint32_t>(st_userdir)),
                     i.seal(ext);
             },
             "extension block"},
            {"size", [&](Volume& i) { i.put(one, i.at(Tail::byte_size), 5000), i.seal(one); },
             "data blocks for 5000 bytes"},
        };
        if (!base.ffs())
            cases.push_back({"data block number",
                             [&](Volume& i) {
                                 const std::uint32_t d = i.get(one, first);
                                 i.put(d, off_high_seq, 2), i.seal(d);
                             },
                             "data block"});
        for (const Damage& c : cases) {
            SCOPED_TRACE(c.what);
            std::string error;
            auto d = test::reopen(base_disk.bytes(), floppy(base_disk.bytes()), error);
            ASSERT_TRUE(d) << error;
            c.damage(d->img);
            const auto faults = test::disk_faults(d->bytes());
            EXPECT_TRUE(std::any_of(faults.begin(), faults.end(), [&](const std::string& f) {
                return f.find(c.reason) != std::string::npos;
            })) << testing::PrintToString(faults);
        }
    }
}

TEST(AdfImage, OwnReaderRefusesADamagedOldFileSystemDataBlock) {
    Disk d = fresh(all_kinds[0]);
    Volume& img = d.img;
    ASSERT_EQ(put(img, "f", pattern(2000, 5)), "");
    std::string error;
    const auto entries = check_volume(img, error, true);
    ASSERT_TRUE(entries && !entries->empty()) << error;
    const Entry entry = entries->front();
    const std::uint32_t second = img.get(entry.header, off_table + 4 * (img.table_size() - 2));
    img.put(second, off_high_seq, 7); // its place in the file
    img.seal(second);
    EXPECT_FALSE(read_file(img, entry, error));
    EXPECT_EQ(error, "data block " + std::to_string(second) +
                         " of f is damaged; validate the disk on the Amiga first");
}

TEST(AdfImage, NewDiskIsEmptyNonBootingAndNamed) {
    Disk d = test::formatted(dd_blocks, 1, 512, "Empty");
    const Volume& img = d.img;
    const std::vector<std::uint8_t> boot(d.bytes().begin(), d.bytes().begin() + 1024);
    std::vector<std::uint8_t> expected(1024);
    expected[0] = 'D', expected[1] = 'O', expected[2] = 'S', expected[3] = 1;
    EXPECT_TRUE(boot == expected); // the boot checksum does not match: nothing to boot
    EXPECT_EQ(img.free_blocks(), dd_blocks - 4);
    const std::string path = test::write_temp(d.bytes());
    const test::UnadfView view = test::unadf_read(path);
    unlink(path.c_str());
    EXPECT_NE(view.log.find("\"Empty\""), std::string::npos) << view.log;
    EXPECT_NE(view.log.find("FFS"), std::string::npos) << view.log;
    EXPECT_TRUE(view.files.empty());
}

struct DateCase {
    timespec t;
    Date amiga;
};

TEST(AdfImage, HostTimesBecomeAmigaDaysMinutesAndTicks) {
    setenv("TZ", "UTC", 1);
    tzset();
    const std::vector<DateCase> cases = {
        {{252460800, 0}, {0, 0, 0}},                 // 1978-01-01 00:00
        {{252460799, 0}, {0, 0, 0}},                 // before the Amiga's calendar
        {{1000000000, 30000000}, {8652, 106, 2001}}, // 2001-09-09 01:46:40.03
        {{252460800 + 86399, 999999999}, {0, 1439, 2999}},
    };
    for (const DateCase& c : cases) {
        const Date d = amiga_date(c.t);
        EXPECT_EQ(d.days, c.amiga.days) << c.t.tv_sec;
        EXPECT_EQ(d.minutes, c.amiga.minutes) << c.t.tv_sec;
        EXPECT_EQ(d.ticks, c.amiga.ticks) << c.t.tv_sec;
    }
}

} // namespace
