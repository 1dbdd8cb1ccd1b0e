// The disk image as a destination: lock, read and check, change in memory, then a flushed new
// copy renamed over the old one and the folder flushed.
#include "disk/disk_transport.hpp"

#include "common/amiga_names.hpp"
#include "common/fd.hpp"
#include "common/source_file.hpp"
#include "common/stop_signals.hpp"
#include "common/temporary.hpp"
#include "disk/adf_volume.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace sender {

namespace {

using Clock = std::chrono::steady_clock;

// How long a sender waits for another one to finish with the image.
constexpr auto lock_wait = std::chrono::seconds(10);

std::string folder_of(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool ends_in_adf(const std::string& path) {
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
    return tail == ".adf";
}

// Reads the first `size` bytes of the file; false on an error or an early end (errno 0).
bool read_exactly(int fd, std::uint8_t* out, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = pread(fd, out + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR && !stop_signal()) continue;
        if (n <= 0) {
            if (n == 0) errno = 0;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool write_all(int fd, const std::vector<std::uint8_t>& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR && !stop_signal()) continue;
        if (n < 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

timespec now_time() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return t;
}

enum class Attempt { done, failed, again };

// The image file, locked and still the one at its name; fd -1 when there is none yet.
struct Held {
    int fd = -1;
    struct stat st {};
};

// Where the image given as `image` really is: a link is followed to the image it names,
// whose folder then takes the temporary copy and the rename, so the link stays a link. An
// error line when it names nothing: a new disk made at its end could land where the user
// never looks (a folder whose stick is not mounted).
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

// Opens and locks the image, waiting for another sender at most until `deadline`. A sender
// that held it meanwhile may have renamed a new copy over it: then the new one is locked.
Attempt hold(int dir, const std::string& base, const std::string& image, Clock::time_point deadline,
             Held& held, std::string& error) {
    for (;;) {
        held.fd = openat(dir, base.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (held.fd < 0) {
            if (errno == ENOENT && ends_in_adf(image)) return Attempt::done;
            error = errno == ENOENT ? "destination " + image + " does not exist"
                                    : "cannot open " + image + ": " + std::strerror(errno);
            return Attempt::failed;
        }
        struct stat there {};
        if (fstat(held.fd, &held.st) != 0 || !S_ISREG(held.st.st_mode)) {
            error = image + " is not a disk image file";
            return Attempt::failed;
        }
        if (flock(held.fd, LOCK_EX | LOCK_NB) == 0) {
            if (fstatat(dir, base.c_str(), &there, 0) == 0 && same_file(there, held.st))
                return Attempt::done;
        } else if (errno != EWOULDBLOCK) {
            error = "cannot lock " + image + ": " + std::strerror(errno);
            return Attempt::failed;
        } else if (Clock::now() >= deadline) {
            error = image + " is still in use by another sender after " +
                    std::to_string(lock_wait.count()) + " s; try again";
            return Attempt::failed;
        } else {
            const timespec pause{0, 20000000};
            nanosleep(&pause, nullptr);
        }
        close(held.fd);
        held.fd = -1;
        if (stop_signal()) {
            error = "interrupted; " + image + " was not changed";
            return Attempt::failed;
        }
    }
}

// The image as it is on disk, or a new empty one when there is none yet.
std::optional<adf::Image> load(const Held& held, const std::string& image, const std::string& label,
                               std::string& error) {
    if (held.fd < 0)
        return adf::Image::format(adf::dd_blocks, 1, label, adf::amiga_date(now_time()));
    if (error = adf::size_problem(static_cast<std::uint64_t>(held.st.st_size)); !error.empty()) {
        error = image + ": " + error + "; it was not changed";
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(held.st.st_size));
    if (!read_exactly(held.fd, bytes.data(), bytes.size())) {
        error = "cannot read " + image + ": " +
                (errno ? std::strerror(errno) : "it changed size while it was read");
        return std::nullopt;
    }
    auto img = adf::Image::open(std::move(bytes), error);
    if (!img) error = image + ": " + error + "; it was not changed";
    return img;
}

// `base` is the image's own name in `dir`, where it really is; `image` the name it was given
// by, for messages.
Attempt attempt(int in, const struct stat& st, const std::string& name, int dir,
                const std::string& base, const std::string& image, const std::string& label,
                Clock::time_point deadline, Report& report, std::string& error) {
    Held held;
    const Attempt locked = hold(dir, base, image, deadline, held, error);
    const Fd lock(held.fd); // the lock lasts until the new copy is in place
    if (locked != Attempt::done) return locked;
    auto img = load(held, image, label, error);
    if (!img) return Attempt::failed;

    const auto entries = adf::read_root(*img, error);
    if (!entries) {
        error = image + ": " + error + "; it was not changed";
        return Attempt::failed;
    }
    const NameRules rules = disk_image_rules(img->international());
    const std::string real = base_name(name);
    const std::string stored = amiga_name(real, rules);
    const std::string shown_name = amiga_name_in_utf8(stored, rules);
    // A derived name keeps the file's own in its comment, for the Amiga's user to read.
    const std::string comment = shown_name != real ? amiga_comment(real) : "";
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (std::string why = adf::obstacle(*img, *entries, stored, size); !why.empty()) {
        error = image + ": " + why;
        return Attempt::failed;
    }
    // Within what the disk can hold, so reading it all is bounded.
    std::vector<std::uint8_t> contents(size);
    if (!read_exactly(in, contents.data(), contents.size()) || !unchanged(st, in)) {
        error = stop_signal() ? "interrupted; " + image + " was not changed"
                              : name + " changed while it was read; " + image + " was not changed";
        return Attempt::failed;
    }
    const std::string why = adf::put_file(
        *img, stored, comment, contents, adf::amiga_date(st.st_mtim), adf::amiga_date(now_time()),
        [&](std::uint64_t done, std::uint64_t total) { report.progress(done, total); });
    if (!why.empty()) {
        error = image + ": " + why;
        return Attempt::failed;
    }

    std::string temp_name;
    const int out = create_temporary(dir, temp_name);
    const auto host_error = [&](int err) {
        return err == ENOSPC || err == EDQUOT
                   ? "no room on the host for a new copy of " + image + "; it was not changed"
                   : "cannot write beside " + image + ": " + std::strerror(err) +
                         "; it was not changed";
    };
    if (out < 0) {
        error = host_error(errno);
        return Attempt::failed;
    }
    Temporary temp{dir, temp_name, out};
    const mode_t mask = umask(0);
    umask(mask);
    const mode_t mode = held.fd >= 0 ? held.st.st_mode & 07777 : 0666 & ~mask;
    if (!write_all(out, img->bytes()) || fchmod(out, mode) != 0 || fsync(out) != 0) {
        error = stop_signal() ? "interrupted; " + image + " was not changed" : host_error(errno);
        return Attempt::failed;
    }
    if (stop_signal()) {
        error = "interrupted; " + image + " was not changed";
        return Attempt::failed;
    }
    // A new disk must not land on one another sender made meanwhile: then that one is used.
    const int moved = held.fd >= 0
                          ? renameat(dir, temp_name.c_str(), dir, base.c_str())
                          : renameat2(dir, temp_name.c_str(), dir, base.c_str(), RENAME_NOREPLACE);
    if (moved != 0) {
        if (held.fd < 0 && errno == EEXIST) return Attempt::again;
        error = host_error(errno);
        return Attempt::failed;
    }
    temp.placed = true;
    // The rename reaches the disk only with the folder; the image is in place either way.
    fsync(dir);
    if (shown_name != real) report.sent_as(shown_name);
    return Attempt::done;
}

} // namespace

bool is_disk_image_path(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) return S_ISREG(st.st_mode);
    return errno == ENOENT && ends_in_adf(path);
}

std::string send(const std::string& name, const DiskSettings& settings, Report& report) {
    const std::string& image = settings.image;
    const std::string& label = settings.label;
    catch_stop_signals();
    Fd in(-1);
    struct stat st {};
    if (std::string e = open_source(name, in, st); !e.empty()) return e;
    std::string real;
    if (std::string e = resolve(image, real); !e.empty()) return e;
    // The clean-up of abandoned copies below would take the image itself for one.
    if (is_temporary_name(base_name(real)))
        return image + ": that name is kept for send.exe's temporary copies; rename the image";
    const std::string folder = folder_of(real);
    const Fd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd < 0) return "cannot open " + folder + ": " + std::strerror(errno);
    remove_abandoned_temporaries(dir.fd);

    const auto deadline = Clock::now() + lock_wait;
    std::string error;
    // Again only when another sender made the new disk first; each time one exists more.
    for (int tries = 0; tries < 3; ++tries)
        if (attempt(in.fd, st, name, dir.fd, base_name(real), image, label, deadline, report,
                    error) != Attempt::again)
            return error;
    return "cannot make " + image + ": it keeps being replaced";
}

} // namespace sender
