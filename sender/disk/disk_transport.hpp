// Sending a file onto an Amiga disk: a floppy image, all or nothing, or a hard disk (a
// hardfile, an RDB image or a card) in place.
#pragma once

#include "common/report.hpp"

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace sender {

// Whether SKEINPORT_DEST's `path` names a disk: an existing regular file or block device, or
// a missing file whose name ends in ".adf" (any case), to be made.
bool is_disk_image_path(const std::string& path);
// The refusal of a missing image whose folder is missing too, saying to make the folder; empty
// otherwise.
std::string missing_image_folder(const std::string& path);

// Where the image given as `image` really is: a link is followed to the image it names,
// whose folder then takes the temporary copy and the rename, so the link stays a link. An
// error line when it names nothing: a new disk made at its end could land where the user
// never looks (a folder whose stick is not mounted).
std::string resolve(const std::string& image, std::string& real);

// The refusal of an image, given as `image`, whose real name `real` has the form of
// send.exe's temporary copies, which the clean-up of abandoned ones would remove; else empty.
std::string temporary_image_name(const std::string& image, const std::string& real);
// The refusal of a floppy image `image` of `st` that has other hard links: the new disk is
// renamed over this name, and the other names would keep the old one. Else empty.
std::string image_with_links(const std::string& image, const struct stat& st);

// The kind of disk a missing image is made as.
struct NewDisk {
    std::uint32_t blocks = 1760; // double density; 3520 for high density
    std::uint8_t dos_flags = 1;  // after "DOS": 1 the fast file system, 2 international mode
};

// "FFS", "OFS international": the file system of a new disk of that kind.
std::string file_system_text(const NewDisk& kind);
// "double density" or "high density".
std::string density_text(const NewDisk& kind);

// Whether `path` is an image named .adf that holds no disk at all: 0 bytes (as `touch` leaves
// it) or blank (its boot block zeros), where a new disk would be made were it not there.
bool holds_no_disk(const std::string& path);
// The way out for such an image, said after the refusal.
std::string no_disk_way_out();

// A floppy image by what it holds: a floppy's size and no Rigid Disk Block in it (or nothing
// yet, as a missing image is made a floppy).
bool holds_floppy(const std::string& path);
// The refusal of a SKEINPORT_VOLUME set for the floppy image `image`, which has one volume
// whether it exists yet or not; empty when none is set.
std::string volume_on_floppy(const std::string& image, const std::string& volume);

struct DiskSettings {
    std::string image;
    std::string label; // Latin-1, for an image made new
    NewDisk format;
    std::string volume;               // the partition or volume to write, UTF-8; may be empty
    std::vector<std::string> drawers; // UTF-8 names from the root, each one the Amiga holds
};

// Puts the file `name` into the drawer `settings.drawers` (made where missing) of the disk
// `settings.image`, under a name the Amiga can hold (a derived one told through `report`),
// replacing the file the Amiga takes for the same name. A floppy image (its size, and no
// RDB) is locked while it is changed and replaced whole by a flushed new copy with its owner,
// group and mode, so it holds the old disk or the new one, never a mix; a missing one is
// first formatted as an empty disk of `settings.format` named `settings.label`. Any other
// disk is changed in place. Returns an error line, or an empty string on success.
std::string send(const std::string& name, const DiskSettings& settings, Report& report);

} // namespace sender
