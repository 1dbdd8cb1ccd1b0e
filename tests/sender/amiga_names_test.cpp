// The rules for names the Amiga can hold: case, reserved characters, length, Latin-1.
#include "common/amiga_names.hpp"

#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace {

using sender::amiga_name;
using sender::Charset;
using sender::disk_image_rules;
using sender::NameRules;
using sender::shared_folder_rules;

const NameRules image_intl = disk_image_rules(true);
const NameRules image_plain = disk_image_rules(false);

std::string times(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

struct UpperCase {
    unsigned char in;
    bool international;
    unsigned char out;
};

TEST(AmigaNames, UpperCaseFoldsAccentedLettersOnlyInInternationalMode) {
    const std::vector<UpperCase> cases = {
        {'a', false, 'A'},  {'z', false, 'Z'},   {'A', true, 'A'},   {'{', true, '{'},
        {'`', true, '`'},   {0xe0, false, 0xe0}, {0xe0, true, 0xc0}, {0xe9, true, 0xc9},
        {0xfe, true, 0xde}, {0xf7, true, 0xf7},  {0xff, true, 0xff}, {0xdf, true, 0xdf},
        {0xc9, true, 0xc9}, {0xb5, true, 0xb5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sender::amiga_upper(c.in, c.international), c.out)
            << int(c.in) << " international " << c.international;
}

struct SameName {
    std::string a, b;
    NameRules rules;
    bool same;
};

TEST(AmigaNames, NamesDifferingOnlyInCaseAreOneName) {
    const std::vector<SameName> cases = {
        {"A.TXT", "a.txt", shared_folder_rules, true},
        {"a.txt", "a.txt ", shared_folder_rules, false},
        {"\xc3\xa9t\xc3\xa9", "\xc3\x89T\xc3\x89", shared_folder_rules, true}, // été, ÉTÉ
        {"\xc3\xb7", "\xc3\x97", shared_folder_rules, false},                  // ÷, ×
        {"\xc3\xbf", "\xc5\xb8", shared_folder_rules, false},                  // ÿ, Ÿ
        {"\xe9", "\xc3\xa9", shared_folder_rules, false}, // a stray byte is no character
        {"\xe9", "\xe9", shared_folder_rules, true},
        {"\xe9t\xe9", "\xc9T\xc9", image_intl, true},
        {"\xe9t\xe9", "\xc9T\xc9", image_plain, false},
        {"\xe9t\xe9", "\xc9t\xe9", image_plain, false},
        {"Disk.Info", "DISK.INFO", image_plain, true},
        {"\xf7", "\xd7", image_intl, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sender::same_amiga_name(c.a, c.b, c.rules), c.same) << c.a << " / " << c.b;
        EXPECT_EQ(sender::same_amiga_name(c.b, c.a, c.rules), c.same) << c.b << " / " << c.a;
    }
}

struct Stored {
    std::string real;
    NameRules rules;
    std::set<std::string> there; // names already in the destination
    std::string stored;
};

TEST(AmigaNames, AFileIsStoredUnderItsOwnNameOrOneDerivedFromIt) {
    const std::string y251 = std::string(251, 'y') + ".lha";
    const std::vector<Stored> cases = {
        {"game.adf", shared_folder_rules, {}, "game.adf"},
        {"a:b.txt", shared_folder_rules, {}, "a_b.txt"},
        {"a/b", shared_folder_rules, {}, "a_b"},
        {"caf\xe9.txt", shared_folder_rules, {}, "caf_.txt"},
        {"\xe2\x82", shared_folder_rules, {}, "__"},
        {"", shared_folder_rules, {}, "_"},
        {std::string(107, 'x'), shared_folder_rules, {}, std::string(107, 'x')},
        {std::string(104, 'x') + ".txt", shared_folder_rules, {}, std::string(103, 'x') + ".txt"},
        {y251, shared_folder_rules, {}, std::string(103, 'y') + ".lha"},
        // Shortened at a character, never inside one: é is two bytes.
        {times("\xc3\xa9", 60), shared_folder_rules, {}, times("\xc3\xa9", 53)},
        // An extension too long to be one is shortened with the rest.
        {std::string(80, 'a') + "." + std::string(40, 'e'),
         shared_folder_rules,
         {},
         std::string(80, 'a') + "." + std::string(26, 'e')},
        {"a:b.txt", shared_folder_rules, {"A_B.TXT"}, "a_b~1.txt"},
        {"a:b.txt", shared_folder_rules, {"a_b.txt", "A_B~1.txt"}, "a_b~2.txt"},
        {y251,
         shared_folder_rules,
         {std::string(103, 'Y') + ".LHA"},
         std::string(101, 'y') + "~1.lha"},
        // Its own name is the same file to the Amiga, whatever case is there.
        {"A.TXT", shared_folder_rules, {"a.txt"}, "A.TXT"},
        {".profile", shared_folder_rules, {}, ".profile"},
        // A shared folder's temporary copies go by this beginning: no file may.
        {".skeinport-sending-0123456789abcdef",
         shared_folder_rules,
         {},
         "_skeinport-sending-0123456789abcdef"},
        {".skeinport-sending-x.txt",
         shared_folder_rules,
         {"_skeinport-sending-x.txt"},
         "_skeinport-sending-x~1.txt"},
        {".skeinport-sendingx", shared_folder_rules, {}, ".skeinport-sendingx"},
        {".skeinport-sending-0123456789abcdef", image_plain, {}, ".skeinport-sending-0123456789a"},
        {"caf\xc3\xa9.txt", image_intl, {}, "caf\xe9.txt"},
        {"\xe6\x97\xa5\xe6\x9c\xac.txt", image_intl, {}, "__.txt"},
        {"\xce\xa9", image_plain, {}, "_"},
        {"x:y", image_plain, {"X_Y"}, "x_y~1"},
        {std::string(30, 'a'), image_plain, {}, std::string(30, 'a')},
        {std::string(40, 'a') + ".adf", image_plain, {}, std::string(26, 'a') + ".adf"},
        {std::string(40, 'a') + ".adf",
         image_plain,
         {std::string(26, 'a') + ".adf"},
         std::string(24, 'a') + "~1.adf"},
        {"caf\xe9", image_intl, {}, "caf_"},
    };
    for (const auto& c : cases) {
        std::set<std::string> asked;
        const auto taken = [&](std::string_view candidate) {
            asked.emplace(candidate);
            for (const auto& t : c.there)
                if (sender::same_amiga_name(t, candidate, c.rules)) return true;
            return false;
        };
        const auto stored = amiga_name(c.real, c.rules, taken);
        ASSERT_TRUE(stored) << c.real;
        EXPECT_EQ(*stored, c.stored) << c.real;
        EXPECT_LE(stored->size(), c.rules.max_bytes) << c.real;
        EXPECT_EQ(asked.count(c.real), 0u) << "asked about its own name: " << c.real;
    }
}

TEST(AmigaNames, NoNameWhenEverySuffixIsTaken) {
    int asked = 0;
    const auto stored = amiga_name("a:b", shared_folder_rules, [&](std::string_view) {
        ++asked;
        return true;
    });
    EXPECT_FALSE(stored);
    EXPECT_GT(asked, 1000);
}

TEST(AmigaNames, StoredNamesReadBackInUtf8) {
    EXPECT_EQ(sender::amiga_name_in_utf8("caf\xe9 \xd7", image_intl), "caf\xc3\xa9 \xc3\x97");
    EXPECT_EQ(sender::amiga_name_in_utf8("plain", image_plain), "plain");
    EXPECT_EQ(sender::amiga_name_in_utf8("caf\xc3\xa9", shared_folder_rules), "caf\xc3\xa9");
}

} // namespace
