// The disk as a destination: a hard disk handed on to be changed in place; a floppy image
// locked, read and checked, changed in memory, then a flushed new copy renamed over the old
// one and the folder flushed.
#include "disk/disk_transport.hpp"

#include "common/amiga_names.hpp"
#include "common/fd.hpp"
#include "common/file_mode.hpp"
#include "common/source_file.hpp"
#include "common/stop_signals.hpp"
#include "common/temporary.hpp"
#include "disk/block_device.hpp"
#include "disk/in_place.hpp"
#include "disk/partitions.hpp"
#include "disk/sender_lock.hpp"
#include "disk/volume_check.hpp"
#include "disk/volume_send.hpp"
#include "translation/ascii_case.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sender {

namespace {

using Clock = std::chrono::steady_clock;

std::string folder_of(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool ends_in_adf(const std::string& path) {
    return skein::ascii_lowered(path).ends_with(".adf");
}

enum class Attempt { done, failed, again };

// The file to send, open, and what it was when opened.
struct OpenedFile {
    const std::string& name;
    int fd;
    const struct stat& st;
};

// Where the image is: `base` its own name in the folder `dir` (where it really is), `image`
// the name it was given by, for messages.
struct Place {
    int dir;
    const std::string& base;
    const std::string& image;
};

} // namespace

std::string resolve(const std::string& image, std::string& real) {
    struct stat st {};
    if (lstat(image.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
        real = image;
        return "";
    }
    if (char* p = realpath(image.c_str(), nullptr)) {
        real = p;
        std::free(p);
        return "";
    }
    if (errno == ELOOP) return image + " is one of a loop of links, which names no disk image";
    if (errno != ENOENT) return "cannot follow the link " + image + ": " + std::strerror(errno);
    // The name missing at the end of the chain, as the last link spells it.
    std::string at = image, to;
    for (int hops = 0; hops < 40 && lstat(at.c_str(), &st) == 0 && S_ISLNK(st.st_mode); ++hops) {
        to.assign(PATH_MAX, '\0');
        const ssize_t n = readlink(at.c_str(), to.data(), to.size());
        to.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        at = to.empty() || to[0] == '/' ? to : folder_of(at) + "/" + to;
    }
    return image + " is a link to " + to + ", which does not exist";
}

namespace {

// One try at putting the file on the image: lock it, read and check it, change it in memory,
// then write the new disk beside it and rename it over the old one. Each step works on what
// the ones before it found; one that ends the try says why in `error_`.
class ImageUpdate {
  public:
    ImageUpdate(const OpenedFile& source, const DiskSettings& settings, const Place& place,
                Clock::time_point deadline, Report& report)
        : source_(source), settings_(settings), place_(place), deadline_(deadline),
          report_(report) {}

    Attempt run(std::string& error) {
        Attempt end = hold();
        const Fd lock(held_); // the lock lasts until the new copy is in place
        if (end == Attempt::done) end = load() && store() ? replace() : Attempt::failed;
        error = error_;
        return end;
    }

  private:
    bool fail(std::string why) {
        error_ = std::move(why);
        return false;
    }
    Attempt failed(std::string why) { return fail(std::move(why)), Attempt::failed; }
    static std::string kept(const std::string& why) { return why + "; it was not changed"; }
    std::string kept_after(const std::string& what) const {
        return what + "; " + place_.image + " was not changed";
    }
    std::string host_error(int err) const {
        return err == ENOSPC || err == EDQUOT
                   ? kept("no room on the host for a new copy of " + place_.image +
                          "; make room there and send again")
                   : kept("cannot write beside " + place_.image + ": " + std::strerror(err));
    }

    // Opens and locks the image, waiting for another sender at most until the deadline. A
    // sender that held it meanwhile may have renamed a new copy over it: then the new one is
    // locked. No image yet is no error when a new one is to be made.
    Attempt hold() {
        const std::string& image = place_.image;
        for (;;) {
            held_ = openat(place_.dir, place_.base.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (held_ < 0) {
                if (errno == ENOENT && ends_in_adf(image)) return Attempt::done;
                return failed(errno == ENOENT
                                  ? "destination " + image + " does not exist"
                                  : "cannot open " + image + ": " + std::strerror(errno));
            }
            struct stat there {};
            if (fstat(held_, &st_) != 0 || !S_ISREG(st_.st_mode)) {
                close(held_), held_ = -1;
                return failed(image + " is not a disk image file");
            }
            if (std::string why = take_sender_lock(held_, image, deadline_); !why.empty()) {
                close(held_), held_ = -1;
                return failed(why);
            }
            if (fstatat(place_.dir, place_.base.c_str(), &there, 0) == 0 && same_file(there, st_))
                return Attempt::done;
            close(held_);
            held_ = -1;
            if (stop_signal()) return failed(kept_after("interrupted"));
        }
    }

    // The image as it is on disk, checked, or a new empty one when there is none yet.
    bool load() {
        const std::string& image = place_.image;
        if (held_ < 0) {
            const NewDisk& kind = settings_.format;
            amigados::Geometry fresh;
            fresh.blocks = kind.blocks;
            device_.emplace(std::vector<std::uint8_t>(std::size_t{kind.blocks} * 512));
            img_ = amigados::Volume::format(*device_, fresh, kind.dos_flags, settings_.label,
                                            amigados::amiga_now());
            if (!img_->write_changed()) return fail(kept("cannot make " + image));
        } else {
            // The new disk is renamed over this name: other names of the file would keep
            // the old disk, and writing it in place could leave half a disk.
            if (std::string e = image_with_links(image, st_); !e.empty()) return fail(kept(e));
            if (std::string e = amigados::size_problem(static_cast<std::uint64_t>(st_.st_size));
                !e.empty())
                return fail(kept(image + ": " + e));
            std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st_.st_size));
            if (!pread_whole(held_, bytes.data(), bytes.size(), 0)) {
                const int err = errno;
                return fail("cannot read " + image + ": " +
                            (ends_before(held_, bytes.size()) ? "it changed size while it was read"
                                                              : std::strerror(err)));
            }
            std::string e;
            amigados::Geometry geometry;
            geometry.blocks = static_cast<std::uint32_t>(bytes.size() / 512);
            device_.emplace(std::move(bytes));
            img_ = amigados::Volume::open(*device_, geometry, e);
            if (!img_) return fail(kept(image + ": " + e));
        }
        // A floppy is small: the whole of it is checked, as the Amiga would see it.
        std::string e;
        if (!amigados::check_volume(*img_, e, false)) return fail(kept(place_.image + ": " + e));
        return true;
    }

    // The file into the image in memory, under its Amiga name; its blocks may take those of
    // the file it replaces, as the whole disk is replaced after.
    bool store() {
        const std::string why =
            send_to_volume(*img_, source_.name, source_.fd, source_.st, settings_.drawers, true,
                           place_.image, report_, shown_name_);
        return why.empty() || fail(why);
    }

    // The new disk written beside the image, flushed, with the old one's owner, group and mode
    // (a new one's from the umask), and renamed over it.
    Attempt replace() {
        std::string temp_name;
        const int out = create_temporary(place_.dir, temp_name);
        if (out < 0) return failed(host_error(errno));
        Temporary temp{place_.dir, temp_name, out};
        if (!pwrite_whole(out, device_->bytes().data(), device_->bytes().size(), 0))
            return failed(stop_signal() ? kept_after("interrupted") : host_error(errno));
        if (held_ >= 0 && fchown(out, st_.st_uid, st_.st_gid) != 0)
            return failed(kept("cannot give the new copy of " + place_.image + " its owner " +
                               std::to_string(st_.st_uid) + ":" + std::to_string(st_.st_gid) +
                               ": " + std::strerror(errno)));
        // After the owner: a change of owner clears the set-id bits.
        const mode_t mode = held_ >= 0 ? st_.st_mode & 07777 : 0666 & ~current_umask();
        if (fchmod(out, mode) != 0 || fsync(out) != 0)
            return failed(stop_signal() ? kept_after("interrupted") : host_error(errno));
        if (stop_signal()) return failed(kept_after("interrupted"));
        // A new disk must not land on one another sender made meanwhile: then that one is used.
        const int dir = place_.dir;
        const char* base = place_.base.c_str();
        const int moved = held_ >= 0
                              ? renameat(dir, temp_name.c_str(), dir, base)
                              : renameat2(dir, temp_name.c_str(), dir, base, RENAME_NOREPLACE);
        if (moved != 0) {
            if (held_ < 0 && errno == EEXIST) return Attempt::again;
            return failed(host_error(errno));
        }
        temp.placed = true;
        // The rename reaches the disk only with the folder; the image is in place either way.
        fsync(dir);
        if (!shown_name_.empty()) report_.sent_as(shown_name_);
        // A mistyped name makes a disk too: say so, where the user looks.
        if (held_ < 0)
            report_.note("made a new disk " + place_.image + " (" +
                         file_system_text(settings_.format) + ", " +
                         density_text(settings_.format) + ")");
        return Attempt::done;
    }

    const OpenedFile& source_;
    const DiskSettings& settings_;
    const Place& place_;
    const Clock::time_point deadline_;
    Report& report_;
    int held_ = -1; // the image, locked; -1 while there is none yet
    struct stat st_ {};
    std::optional<MemoryDevice> device_; // the disk in memory, until it is written out
    std::optional<amigados::Volume> img_;
    std::string shown_name_; // the name it went under, when not its own
    std::string error_;
};

} // namespace

bool holds_floppy(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return true; // missing: a new floppy is made
    if (!S_ISREG(st.st_mode) ||
        !amigados::size_problem(static_cast<std::uint64_t>(st.st_size)).empty())
        return false;
    const Fd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.fd < 0) return true;
    FileDevice device(fd.fd, static_cast<std::uint64_t>(st.st_size));
    std::string error;
    return !rdsk_block(device, error);
}

std::string volume_on_floppy(const std::string& image, const std::string& volume) {
    if (volume.empty()) return "";
    return "SKEINPORT_VOLUME does not apply to the floppy image " + image +
           ", which has one volume; unset it";
}

bool holds_no_disk(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !ends_in_adf(path)) return false;
    if (st.st_size == 0) return true;
    std::uint8_t boot[4]{};
    const Fd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    return fd.fd >= 0 && pread_whole(fd.fd, boot, sizeof boot, 0) && boot[0] == 0 && boot[1] == 0 &&
           boot[2] == 0 && boot[3] == 0;
}

std::string no_disk_way_out() {
    return "remove it, and send.exe makes a new disk in its place";
}

std::string file_system_text(const NewDisk& kind) {
    const std::string fs = kind.dos_flags & 1 ? "FFS" : "OFS";
    return kind.dos_flags & 2 ? fs + " international" : fs;
}

std::string density_text(const NewDisk& kind) {
    return kind.blocks == amigados::hd_blocks ? "high density" : "double density";
}

bool is_disk_image_path(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) return S_ISREG(st.st_mode) || S_ISBLK(st.st_mode);
    return (errno == ENOENT || errno == ELOOP) && ends_in_adf(path);
}

std::string temporary_image_name(const std::string& image, const std::string& real) {
    if (!is_temporary_name(base_name(real))) return "";
    return image + ": that name is kept for send.exe's temporary copies; rename the image";
}

std::string image_with_links(const std::string& image, const struct stat& st) {
    if (st.st_nlink <= 1) return "";
    return image + " has other hard links, which would keep the old disk; send.exe writes only "
                   "an image of one name";
}

std::string missing_image_folder(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 || errno != ENOENT) return "";
    const std::string folder = folder_of(path);
    if (stat(folder.c_str(), &st) == 0 || errno != ENOENT) return "";
    return "cannot make the floppy image " + path + ": the folder " + folder +
           " does not exist; make it first";
}

namespace {

std::string send_to_disk(const std::string& name, const DiskSettings& settings, Report& report) {
    const std::string& image = settings.image;
    catch_stop_signals();
    Fd in(-1);
    struct stat st {};
    if (std::string e = open_source(name, in, st); !e.empty()) return e;
    std::string real;
    if (std::string e = resolve(image, real); !e.empty()) return e;
    // The clean-up of abandoned copies below would take the image itself for one.
    if (std::string e = temporary_image_name(image, real); !e.empty()) return e;
    if (!holds_floppy(real)) return send_in_place(name, in.fd, st, real, settings, report);
    if (std::string e = volume_on_floppy(image, settings.volume); !e.empty()) return e;
    const std::string folder = folder_of(real);
    const Fd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd < 0) return "cannot open " + folder + ": " + std::strerror(errno);
    remove_abandoned_temporaries(dir.fd);

    const OpenedFile source{name, in.fd, st};
    const std::string base = base_name(real);
    const Place place{dir.fd, base, image};
    const auto deadline = Clock::now() + sender_lock_wait;
    std::string error;
    // Again only when another sender made the new disk first; each time one exists more.
    for (int tries = 0; tries < 3; ++tries)
        if (ImageUpdate(source, settings, place, deadline, report).run(error) != Attempt::again)
            return error;
    return "cannot make " + image + ": it keeps being replaced";
}

} // namespace

std::string send(const std::string& name, const DiskSettings& settings, Report& report) {
    std::string why = send_to_disk(name, settings, report);
    // An image that holds nothing (touched, or blank) stands where a new disk would be made.
    if (!why.empty() && holds_no_disk(settings.image)) why += "; " + no_disk_way_out();
    return why;
}

} // namespace sender
