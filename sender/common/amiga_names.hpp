// The names the Amiga can hold, for every destination: what AmigaDOS takes for one name, and
// the name a file is stored under when its own will not do.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sender {

enum class Charset {
    utf8,  // a host folder an emulator mounts: names stay UTF-8 on the host
    latin1 // an AmigaDOS volume: names are stored in the Amiga's own character set
};

struct NameRules {
    std::size_t max_bytes;
    Charset charset;
    // International mode folds the accented Latin-1 letters too, not only a-z.
    bool international;
    // Names beginning so are send.exe's own in this destination: no file is stored under one.
    std::string_view reserved_prefix = {};
};

// An emulator's shared folder: the Amiga side hides names of 108 bytes and more. Its
// temporary copies are named by the prefix (folder_temp), and a file left under such a name
// would be taken for an abandoned one and removed.
inline constexpr NameRules shared_folder_rules{107, Charset::utf8, true, ".skeinport-sending-"};

// Any drawer of an AmigaDOS volume (floppy image, hardfile, partition or card) of the old
// or the fast file system: names of at most 30 characters.
constexpr NameRules amigados_rules(bool international) {
    return {30, Charset::latin1, international};
}

// A file that the Amiga's terminal program receives over the serial line onto an AmigaDOS
// volume: 30 characters at most on the old file systems, and the name's bytes on the wire
// read as Latin-1.
inline constexpr NameRules serial_line_rules = amigados_rules(true);

// The Latin-1 byte `c` as AmigaDOS compares it: a-z to A-Z, and in international mode
// à-þ (but ÷) to À-Þ (but ×).
unsigned char amiga_upper(unsigned char c, bool international);

// Whether AmigaDOS takes `a` and `b`, both in the rules' character set, for one name.
bool same_amiga_name(std::string_view a, std::string_view b, const NameRules& rules);

// `real` (UTF-8, as the host has it) in the rules' character set when the Amiga can hold it
// as it is: within the length, no ':', '/' or control character (C0, DEL, C1), valid UTF-8,
// within Latin-1 for a volume, not beginning with a reserved prefix. Nothing when it cannot.
std::optional<std::string> held_as_is(std::string_view real, const NameRules& rules);

// The name a file called `real` is stored under, a function of `real` and of whether it is
// `twinned` alone, so that a file sent again replaces its earlier copy: the name itself when
// held_as_is takes it, it does not look derived and no other file of its folder has it;
// else a derived one: what cannot be held replaced by '_', shortened keeping the extension,
// and a '~' with eight digits of a hash of all of `real` before the extension. A derived name
// always holds such a mark and a name kept as it is never does (case ignored), so two source
// names share one only if their hashes agree (40 bits).
std::string amiga_name(std::string_view real, const NameRules& rules, bool twinned = false);

// Whether `a` and `b`, two different names of one folder, would be stored under names the
// Amiga takes for one (README.TXT and ReadMe.txt): twins, which each get the derived name.
bool case_twins(std::string_view a, std::string_view b, const NameRules& rules);

// `real` as a file's comment, which AmigaDOS keeps with the file: Latin-1, at
// most 79 characters, each control or character beyond Latin-1 as '?'.
std::string amiga_comment(std::string_view real);

// A name in the rules' character set as UTF-8, for messages and for comparing with the real
// name: different from it exactly when the file went under a derived name.
std::string amiga_name_in_utf8(std::string_view stored, const NameRules& rules);

} // namespace sender
