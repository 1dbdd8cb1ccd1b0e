// The safe copy: Amiga name chosen, sparse bounded copy into a locked temporary file, fsync,
// rename over the Amiga's one entry of that name, fsync of the folder.
#include "folder/folder_transport.hpp"

#include "common/amiga_names.hpp"
#include "common/fd.hpp"
#include "common/file_mode.hpp"
#include "common/folder_listing.hpp"
#include "common/source_file.hpp"
#include "common/stop_signals.hpp"
#include "common/temporary.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sender {

namespace {

std::string write_error(const std::string& folder, int err) {
    if (err == ENOSPC || err == EDQUOT)
        return "no space left in " + folder + "; make room there and send again";
    return "cannot write into " + folder + ": " + std::strerror(err);
}

// Every name in the folder but the temporary files of senders.
std::vector<std::string> entries(int dir) {
    std::vector<std::string> names = folder_names(dir);
    std::erase_if(names, [](const std::string& n) { return is_temporary_name(n); });
    return names;
}

} // namespace

std::string spelling_in(int dir, const std::string& name) {
    std::string there = name;
    for (const std::string& e : entries(dir))
        if (same_amiga_name(e, name, shared_folder_rules)) there = e;
    return there;
}

namespace {

// Where the copy goes, and the other spellings of that name to remove once it is there.
struct CopyTarget {
    std::string target;
    std::vector<std::string> twins;
};

// The file's Amiga name `stored`, renamed over the spelling already there if one is, so the
// Amiga never sees two entries it takes for one.
CopyTarget place(const std::string& real, const std::string& stored,
                 const std::vector<std::string>& there) {
    CopyTarget p{stored, {}};
    for (const std::string& e : there)
        if (e != p.target && same_amiga_name(e, p.target, shared_folder_rules))
            p.twins.push_back(e);
    if (!p.twins.empty() && std::find(there.begin(), there.end(), real) == there.end()) {
        p.target = p.twins.front();
        p.twins.erase(p.twins.begin());
    }
    return p;
}

// The sub-folder `drawers` of the folder open as `top`, each name matched as the Amiga matches
// it and made where missing; its descriptor, or -1 with `error` set. `shown` becomes its path.
int open_drawer(int top, const std::vector<std::string>& drawers, std::string& shown,
                std::string& error) {
    int dir = dup(top);
    for (const std::string& name : drawers) {
        const Fd parent(dir);
        const std::string there = spelling_in(parent.fd, name);
        shown += "/" + there;
        if (mkdirat(parent.fd, there.c_str(), 0777 & ~current_umask()) == 0)
            fsync(parent.fd);
        else if (errno != EEXIST) {
            error = "cannot make the folder " + shown + ": " + std::strerror(errno);
            return -1;
        }
        dir = openat(parent.fd, there.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) {
            error = errno == ENOTDIR ? shown + " is a file, not a folder"
                                     : "cannot open " + shown + ": " + std::strerror(errno);
            return -1;
        }
    }
    return dir;
}

enum class CopyEnd { done, read_failed, write_failed, stopped };

// Copies the first `size` bytes of `in` to `out` at the same offsets, leaving the holes the
// source reports as holes. Bounded by `size`, so a file being appended to is not chased.
CopyEnd copy_contents(int in, int out, off_t size, Report& report, int& err) {
    std::vector<char> buf(1 << 18);
    off_t pos = 0;
    while (pos < size) {
        off_t data = lseek(in, pos, SEEK_DATA);
        if (data < 0 && errno == ENXIO) break; // nothing but a hole (or a shrunk file) left
        if (data < 0) data = pos;              // no hole information: all of it is data
        off_t hole = lseek(in, data, SEEK_HOLE);
        hole = hole < 0 ? size : std::min(hole, size);
        for (off_t at = data; at < hole;) {
            if (stop_signal()) return CopyEnd::stopped;
            const auto want =
                static_cast<size_t>(std::min<off_t>(hole - at, static_cast<off_t>(buf.size())));
            const ssize_t n = pread(in, buf.data(), want, at);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return err = errno, CopyEnd::read_failed;
            if (n == 0) break; // shrank meanwhile: seen after the copy
            if (!pwrite_whole(out, buf.data(), static_cast<std::size_t>(n),
                              static_cast<std::uint64_t>(at)))
                return err = errno, CopyEnd::write_failed;
            at += n;
            report.progress(static_cast<std::uint64_t>(at), static_cast<std::uint64_t>(size));
        }
        pos = std::max(hole, pos + 1);
    }
    if (ftruncate(out, size) != 0) return err = errno, CopyEnd::write_failed;
    report.progress(static_cast<std::uint64_t>(size), static_cast<std::uint64_t>(size));
    return CopyEnd::done;
}

} // namespace

std::string send(const std::string& name, const FolderSettings& settings, Report& report) {
    std::string folder = settings.folder;
    catch_stop_signals();
    Fd in(-1);
    struct stat st {};
    if (std::string e = open_source(name, in, st); !e.empty()) return e;
    const Fd top(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (top.fd < 0) return "cannot open " + folder + ": " + std::strerror(errno);
    std::string error;
    const Fd dir(open_drawer(top.fd, settings.drawers, folder, error));
    if (dir.fd < 0) return error;
    remove_abandoned_temporaries(dir.fd);

    const std::string real = base_name(name);
    const CopyTarget placement =
        place(real, source_amiga_name(name, shared_folder_rules), entries(dir.fd));
    std::vector<std::string> replaced = placement.twins;
    replaced.push_back(placement.target);
    for (const std::string& n : replaced) {
        struct stat old {};
        if (fstatat(dir.fd, n.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(old.st_mode))
            return folder + " holds a folder named " + n + ", the same name to the Amiga";
    }

    std::string temp_name;
    const int out = create_temporary(dir.fd, temp_name);
    if (out < 0) return write_error(folder, errno);
    Temporary temp{dir.fd, temp_name, out};

    int err = 0;
    switch (copy_contents(in.fd, out, st.st_size, report, err)) {
    case CopyEnd::done:
        break;
    case CopyEnd::read_failed:
        return name + ": cannot read: " + std::strerror(err);
    case CopyEnd::write_failed:
        return write_error(folder, err);
    case CopyEnd::stopped:
        return "interrupted; nothing was left in " + folder;
    }
    // As cp makes a new file: the permission bits within the umask, never set-id or sticky.
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (fchmod(out, st.st_mode & 0777 & ~current_umask()) != 0 || futimens(out, times) != 0 ||
        fsync(out) != 0)
        return write_error(folder, errno);
    if (!unchanged(st, in.fd))
        return name + " changed while it was copied, so it was not sent; send it again when it is "
                      "complete";
    if (stop_signal()) return "interrupted; nothing was left in " + folder;

    if (renameat(dir.fd, temp.name.c_str(), dir.fd, placement.target.c_str()) != 0)
        return write_error(folder, errno);
    temp.placed = true;
    for (const std::string& twin : placement.twins)
        unlinkat(dir.fd, twin.c_str(), 0);
    // The rename itself reaches the disk only with the folder. The file is in place either
    // way, so a folder that cannot be flushed is no failure.
    fsync(dir.fd);
    if (placement.target != real) report.sent_as(placement.target);
    return "";
}

} // namespace sender
