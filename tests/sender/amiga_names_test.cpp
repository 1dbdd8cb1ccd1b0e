// The rules for names the Amiga can hold: case, reserved characters, length, Latin-1.
#include "common/amiga_names.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

using sender::amiga_name;
using sender::amigados_rules;
using sender::Charset;
using sender::NameRules;
using sender::serial_line_rules;
using sender::shared_folder_rules;

const NameRules image_intl = amigados_rules(true);
const NameRules image_plain = amigados_rules(false);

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
    std::string stored;
};

// The derived names are pinned: a changed hash would leave every earlier copy behind at the
// next send.
TEST(AmigaNames, AFileIsStoredUnderItsOwnNameOrOneDerivedFromIt) {
    const std::string e60 = times("\xc3\xa9", 60);
    const std::vector<Stored> cases = {
        {"game.adf", shared_folder_rules, "game.adf"},
        {"a:b.txt", shared_folder_rules, "a_b~w70rd7bn.txt"},
        {"a:b.txt", image_plain, "a_b~w70rd7bn.txt"},
        {"a:b.txt", serial_line_rules, "a_b~w70rd7bn.txt"},
        {"A:B.txt", shared_folder_rules, "A_B~0kzrvty8.txt"},
        {"a/b", shared_folder_rules, "a_b~ds4mg75s"},
        {"caf\xe9.txt", shared_folder_rules, "caf_~ft8fnry9.txt"},
        {"", shared_folder_rules, "_~j2fgk1by"},
        {std::string(107, 'x'), shared_folder_rules, std::string(107, 'x')},
        {std::string(108, 'x'), shared_folder_rules, std::string(98, 'x') + "~3zqkc44h"},
        {std::string(104, 'x') + ".txt", shared_folder_rules,
         std::string(94, 'x') + "~m4td4bj2.txt"},
        // Shortened at a character, never inside one: é is two bytes.
        {e60, shared_folder_rules, times("\xc3\xa9", 49) + "~gcfxcfxp"},
        // An extension too long to be one is shortened with the rest.
        {std::string(80, 'a') + "." + std::string(40, 'e'), shared_folder_rules,
         std::string(80, 'a') + "." + std::string(17, 'e') + "~335t2rjm"},
        {".profile", shared_folder_rules, ".profile"},
        // A shared folder's temporary copies go by this beginning: no file may.
        {".skeinport-sending-0123456789abcdef", shared_folder_rules,
         "_skeinport-sending-0123456789abcdef~nsj3eedw"},
        {".skeinport-sendingx", shared_folder_rules, ".skeinport-sendingx"},
        {".skeinport-sending-0123456789abcdef", image_plain, ".skeinport-sending-01~nsj3eedw"},
        {"caf\xc3\xa9.txt", image_intl, "caf\xe9.txt"},
        {"\xe6\x97\xa5\xe6\x9c\xac.txt", image_intl, "__~2e7p5kh0.txt"},
        {"\xce\xa9", image_plain, "_~hes4rjhz"},
        {std::string(30, 'a'), image_plain, std::string(30, 'a')},
        {std::string(31, 'a'), image_plain, std::string(21, 'a') + "~1ft7rjww"},
        {std::string(40, 'a') + ".adf", image_plain, std::string(17, 'a') + "~y5q2ct0y.adf"},
        // Controls, C0, DEL and C1, would act on the Amiga's screen when a listing prints them.
        {"a\033b.txt", image_plain, "a_b~kh8g41rs.txt"},
        {"a\x7f"
         "b",
         serial_line_rules, "a_b~7w3eg3gq"},
        {"a\xc2\x9b"
         "b",
         image_intl, "a_b~v13ynr4b"},
        {"a\xc2\x9f"
         "b",
         image_intl, "a_b~fxxnmf3h"}, // the last of C1
        {"a\tb", shared_folder_rules, "a_b~7kfmaz1t"},
        {"a\xc2\xa0"
         "b",
         image_intl,
         "a\xa0"
         "b"}, // a no-break space is no control
        // Shaped like a derived name, in either case: derived too, so it cannot meet one.
        {"a_b~w70rd7bn.txt", shared_folder_rules, "a_b~w70rd7bn~tnjhbd85.txt"},
        {"A_B~W70RD7BN.TXT", shared_folder_rules, "A_B~W70RD7BN~merva8p6.TXT"},
        {"a_b~w70rd7bn.tar.gz", shared_folder_rules, "a_b~w70rd7bn.tar~m85vpdtj.gz"},
        // Not the shape: a digit short, one too many, or a letter the mark never uses.
        {"a_b~w70rd7b.txt", shared_folder_rules, "a_b~w70rd7b.txt"},
        {"a_b~w70rd7bnn.txt", shared_folder_rules, "a_b~w70rd7bnn.txt"},
        {"a_b~w70rd7bi.txt", shared_folder_rules, "a_b~w70rd7bi.txt"},
    };
    for (const auto& c : cases) {
        const std::string stored = amiga_name(c.real, c.rules);
        EXPECT_EQ(stored, c.stored) << c.real;
        EXPECT_LE(stored.size(), c.rules.max_bytes) << c.real;
    }
}

TEST(AmigaNames, DifferentSourceNamesNeverShareAnAmigaName) {
    // Names that lose their difference when derived: replaced characters, case, the part cut
    // off; with the plain names they come near and the derived names sent as files again.
    std::vector<std::string> names = {"a:b.txt",
                                      "a/b.txt",
                                      "a\033b.txt",
                                      "a\nb.txt",
                                      "A:B.txt",
                                      "a:B.txt",
                                      "a_b.txt",
                                      "A_B.TXT",
                                      std::string(40, 'a') + "1.adf",
                                      std::string(40, 'a') + "2.adf",
                                      std::string(40, 'a') + "1.ADF",
                                      "game:v1.lha",
                                      "game_v1.lha",
                                      "game?v1.lha"};
    for (std::size_t i = 0, n = names.size(); i < n; ++i)
        names.push_back(amiga_name(names[i], image_plain));
    for (const NameRules& rules : {shared_folder_rules, image_plain, image_intl}) {
        std::vector<std::string> stored;
        for (const std::string& n : names)
            stored.push_back(amiga_name(n, rules));
        for (std::size_t i = 0; i < names.size(); ++i)
            for (std::size_t j = i + 1; j < names.size(); ++j) {
                // Plain names in two cases are one file to the Amiga, as they are on its disks.
                if (sender::held_as_is(names[i], rules) == stored[i] &&
                    sender::held_as_is(names[j], rules) == stored[j])
                    continue;
                EXPECT_FALSE(sender::same_amiga_name(stored[i], stored[j], rules))
                    << names[i] << " and " << names[j] << " both as " << stored[i];
            }
    }
}

TEST(AmigaNames, CaseTwinsOfOneFolderEachGoUnderADerivedNameOfTheirOwn) {
    struct Twins {
        std::string a, b;
        NameRules rules;
        bool twins;
    };
    const std::vector<Twins> cases = {
        {"README.TXT", "readme.txt", shared_folder_rules, true},
        {"ReadMe.txt", "README.TXT", image_plain, true},
        {"readme.txt", "readme.txt", shared_folder_rules, false}, // one file
        {"readme.txt", "readme.txt2", shared_folder_rules, false},
        // Accented letters fold only where the destination folds them.
        {"caf\xc3\xa9", "CAF\xc3\x89", image_intl, true},
        {"caf\xc3\xa9", "CAF\xc3\x89", image_plain, false},
        {"caf\xc3\xa9", "CAF\xc3\x89", serial_line_rules, true},
        // Names already derived differ by their hashes.
        {"a:b.txt", "A:B.TXT", shared_folder_rules, false},
        {std::string(40, 'x'), std::string(40, 'X'), image_plain, false},
    };
    for (const Twins& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        EXPECT_EQ(sender::case_twins(c.a, c.b, c.rules), c.twins);
        EXPECT_EQ(sender::case_twins(c.b, c.a, c.rules), c.twins);
        if (!c.twins) continue;
        const std::string a = amiga_name(c.a, c.rules, true), b = amiga_name(c.b, c.rules, true);
        EXPECT_FALSE(sender::same_amiga_name(a, b, c.rules)) << a << " and " << b;
        EXPECT_NE(a.find('~'), std::string::npos) << a;
        EXPECT_EQ(a, amiga_name(c.a, c.rules, true)); // the same name at every send
    }
    EXPECT_EQ(amiga_name("README.TXT", shared_folder_rules, true).substr(0, 7), "README~");
    EXPECT_EQ(amiga_name("README.TXT", shared_folder_rules, true).substr(15), ".TXT");
}

struct Held {
    std::string real;
    NameRules rules;
    std::optional<std::string> held;
};

TEST(AmigaNames, OnlyANameTheAmigaCanHoldIsHeldAsItIs) {
    const std::vector<Held> cases = {
        {"Empty", image_plain, "Empty"},
        {"Caf\xc3\xa9", image_plain, "Caf\xe9"},
        {std::string(30, 'v'), image_plain, std::string(30, 'v')},
        {std::string(31, 'v'), image_plain, std::nullopt},
        {"Work:", image_plain, std::nullopt},
        {"a\033[2J", image_plain, std::nullopt},
        {"\xce\xa9", image_plain, std::nullopt},
        {"\xce\xa9", shared_folder_rules, "\xce\xa9"},
        {"bad\xff", shared_folder_rules, std::nullopt},
        // The shape of a derived name is no reason to refuse a disk's own name.
        {"x~w70rd7bn", image_plain, "x~w70rd7bn"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sender::held_as_is(c.real, c.rules), c.held) << c.real;
}

TEST(AmigaNames, TheCommentKeepsTheOriginalNameInLatin1) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a:b.txt", "a:b.txt"},
        {"caf\xc3\xa9/x", "caf\xe9/x"},
        {"a\033b\xc2\x9b\xe6\x97\xa5\xff.txt", "a?b???.txt"},
        {std::string(100, 'c'), std::string(79, 'c')},
        {times("\xc3\xa9", 80), times("\xe9", 79)},
    };
    for (const auto& [real, comment] : cases)
        EXPECT_EQ(sender::amiga_comment(real), comment) << real;
}

TEST(AmigaNames, StoredNamesReadBackInUtf8) {
    EXPECT_EQ(sender::amiga_name_in_utf8("caf\xe9 \xd7", image_intl), "caf\xc3\xa9 \xc3\x97");
    EXPECT_EQ(sender::amiga_name_in_utf8("plain", image_plain), "plain");
    EXPECT_EQ(sender::amiga_name_in_utf8("caf\xc3\xa9", shared_folder_rules), "caf\xc3\xa9");
}

} // namespace
