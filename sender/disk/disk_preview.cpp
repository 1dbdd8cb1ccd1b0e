// What a send onto a disk would do, found by reading the disk as the send reads it, writing
// nothing.
#include "disk/disk_preview.hpp"

#include "common/amiga_names.hpp"
#include "common/fd.hpp"
#include "common/open_error.hpp"
#include "disk/in_place.hpp"
#include "disk/partitions.hpp"
#include "disk/volume_check.hpp"
#include "disk/volume_lookup.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sender {

namespace {

// Words what a send would do to a floppy image or a hard disk, or returns the refusal it would
// meet. preview settles links and names, then picks a path by what the image holds. The floppy
// path reads the whole image into memory, while the other opens the disk read only through
// open_hard_disk. Both get their description of an existing volume from volume_text and, when they
// succeed, leave the sentence in said and return an empty string.
std::string folder_of(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string in_utf8(const std::string& latin1) {
    return amiga_name_in_utf8(latin1, amigados_rules(false));
}

// "FFS, 512-byte blocks, 1.2 GB free; drawer Drop exists" (a floppy's density in place of its
// block size), or nothing, with `error` set, when the drawer's way is damaged or holds a file.
std::string volume_text(const amigados::Volume& img, const std::vector<std::string>& drawers,
                        bool floppy, std::string& error) {
    // Rebuilds the flags a new disk would be made with, so existing and new disks share the same
    // wording: FFS with international mode gives 1 | 2 = 3, "FFS international".
    const NewDisk kind{img.blocks(), static_cast<std::uint8_t>((img.ffs() ? 1 : 0) |
                                                               (img.international() ? 2 : 0))};
    std::string text =
        file_system_text(kind) + ", " +
        (floppy ? density_text(kind) : std::to_string(img.block_size()) + "-byte blocks") + ", " +
        capacity_text(std::uint64_t{img.free_blocks()} * img.block_size()) + " free";
    if (drawers.empty()) return text;
    std::uint32_t block = 0;
    std::size_t found = 0;
    // An empty return can only mean failure, as the text built above is never empty; callers test
    // for that and then read error.
    if (!amigados::find_drawer(img, drawers, block, found, error)) return "";
    std::string path;
    for (const std::string& d : drawers)
        path += (path.empty() ? "" : "/") + d;
    // For drawers A and B, found must be 2 to say "exists"; at 1 the whole path A/B is said to be
    // made.
    return text + "; drawer " + path + (found == drawers.size() ? " exists" : " would be made");
}

std::string floppy_preview(const std::string& image, const DiskSettings& settings,
                           std::string& said) {
    // Comes before the stat, so a volume setting is refused for a missing image too.
    if (std::string e = volume_on_floppy(image, settings.volume); !e.empty()) return e;
    struct stat st {};
    if (stat(image.c_str(), &st) != 0) {
        // A new image is written as a temporary copy and renamed, which needs write permission on
        // the folder.
        if (access(folder_of(image).c_str(), W_OK) != 0)
            return "cannot make " + image + ": " + std::strerror(errno);
        // "double density" becomes "double-density" before "disk"; both texts density_text returns
        // hold a space, so find always succeeds.
        std::string density = density_text(settings.format);
        density[density.find(' ')] = '-';
        said = "floppy image " + image + " does not exist: a new " +
               file_system_text(settings.format) + " " + density + " disk would be made";
        if (!settings.drawers.empty()) said += ", with its drawers";
        return "";
    }
    if (std::string e = image_with_links(image, st); !e.empty()) return e;
    // The size has to pass before it sets the length of the buffer below.
    if (std::string e = amigados::size_problem(static_cast<std::uint64_t>(st.st_size)); !e.empty())
        return image + ": " + e;
    const Fd fd(open(image.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.fd < 0) return "cannot open " + image + ": " + std::strerror(errno);
    // The read-only open proves no right to write, so both rights a send needs are asked for here:
    // the image, which it opens for writing to lock, and the folder, which takes the new copy.
    if (access(image.c_str(), W_OK) != 0 || access(folder_of(image).c_str(), W_OK) != 0)
        return "cannot write " + image + " or beside it: " + std::strerror(errno);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    if (!pread_whole(fd.fd, bytes.data(), bytes.size(), 0))
        return "cannot read " + image + ": " + std::strerror(errno);
    MemoryDevice device(std::move(bytes));
    amigados::Geometry geometry;
    // An image of 901120 bytes gives 1760 blocks, the double density count.
    geometry.blocks = static_cast<std::uint32_t>(st.st_size / 512);
    std::string error;
    const auto img = amigados::Volume::open(device, geometry, error);
    if (!img || !amigados::check_volume(*img, error, false)) return image + ": " + error;
    const std::string text = volume_text(*img, settings.drawers, true, error);
    if (text.empty()) return image + ": " + error;
    said = "floppy image " + image + ": volume '" +
           in_utf8(amigados::stored_name(*img, img->root())) + "', " + text;
    return "";
}

std::string hard_disk_preview(const std::string& path, const DiskSettings& settings,
                              std::string& said) {
    HardDisk disk;
    // With false no sender lock is taken, but the mount, in-use and write permission checks still
    // run.
    if (std::string why = open_hard_disk(path, settings, false, disk); !why.empty()) return why;
    std::string error;
    const std::string text = volume_text(*disk.img, settings.drawers, false, error);
    if (text.empty()) return disk.where + ": " + error;
    const DiskVolume& v = disk.volume;
    const std::string name = v.name.empty() ? "" : " '" + in_utf8(v.name) + "'";
    struct stat st {};
    const bool card = stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode);
    // whole_disk leaves the device name empty, so such a disk is worded by its volume alone, and a
    // partition with a drive name by that name first.
    said = v.device.empty() ? std::string(card ? "disk " : "hardfile ") + settings.image +
                                  ": volume" + name + ", " + text
                            : std::string("RDB ") + (card ? "disk " : "image ") + settings.image +
                                  ": partition " + in_utf8(v.device) + name + ", " + text;
    return "";
}

} // namespace

std::string preview(const DiskSettings& settings, std::string& said) {
    std::string real;
    // Without this, a link to a missing file would fail the stat in holds_floppy and be previewed
    // as a new floppy.
    if (std::string e = resolve(settings.image, real); !e.empty()) return e;
    // The resolved name matters here: a link with an ordinary name may lead to a file named like a
    // temporary copy.
    if (std::string e = temporary_image_name(settings.image, real); !e.empty()) return e;
    std::string why = holds_floppy(settings.image)
                          ? floppy_preview(settings.image, settings, said)
                          : hard_disk_preview(settings.image, settings, said);
    // The advice is added only to a refusal, for an .adf of 0 bytes or one whose first four bytes
    // are zero.
    if (!why.empty() && holds_no_disk(settings.image)) why += "; " + no_disk_way_out();
    return why;
}

} // namespace sender
