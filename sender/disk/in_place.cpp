// The hard disk as a destination: opened for this sender alone, its volume found and opened,
// the file put in through the volume's ordered writes.
#include "disk/in_place.hpp"

#include "common/fd.hpp"
#include "common/open_error.hpp"
#include "disk/block_device.hpp"
#include "disk/disk_busy.hpp"
#include "disk/partitions.hpp"
#include "disk/sender_lock.hpp"
#include "disk/volume_blocks.hpp"
#include "disk/volume_send.hpp"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace sender {

// Opens a hard disk's volume behind a row of refusals and puts a file on it in place.
// open_hard_disk fills the HardDisk in order: descriptor, device over it, chosen volume, opened
// volume; a refusal leaves the later members unset. send_in_place asks for writing, which adds the
// sender lock, and hands the opened volume to send_to_volume. The HardDisk has to live as long as
// its volume is used, since it holds the descriptor underneath.
std::string open_hard_disk(const std::string& path, const DiskSettings& settings, bool write,
                           HardDisk& disk) {
    const std::string& shown = settings.image;
    struct stat dev_st {};
    if (stat(path.c_str(), &dev_st) != 0)
        return "cannot open " + shown + ": " + std::strerror(errno);
    if (std::string why = mount_reason(dev_st); !why.empty())
        return shown + ": " + why + "; it was not changed";
    // O_EXCL on a block device fails while the kernel or another program holds it.
    const bool block = S_ISBLK(dev_st.st_mode);
    // Without O_CREAT, O_EXCL has a defined meaning only for block devices, so a hardfile is
    // opened without it.
    disk.fd.fd = open(path.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC | (block ? O_EXCL : 0));
    if (disk.fd.fd < 0) {
        if (block && errno == EBUSY)
            return shown + " is in use: mounted, or opened by another program for itself alone; "
                           "it was not changed";
        return open_error(path, shown, errno);
    }
    // A read-only open succeeds on a disk the user may not write, so the refusal a writing open
    // would meet is looked for here.
    if (!write && access(path.c_str(), W_OK) != 0) return open_error(path, shown, errno);
    if (write) {
        // Locked before anything is read, so a sender that waited sees the volume as the one
        // before it left it.
        if (std::string why = take_sender_lock(disk.fd.fd, shown,
                                               std::chrono::steady_clock::now() + sender_lock_wait);
            !why.empty())
            return why;
    }
    if (std::string why = busy_reason(disk.fd.fd); !why.empty())
        return shown + ": " + why + "; it was not changed";
    std::uint64_t size = 0;
    if (!device_size(disk.fd.fd, size)) return "cannot size " + shown + ": " + std::strerror(errno);
    // A floppy image cut short is no hard disk either: every disk is whole blocks.
    if (size % amigados::min_block_size != 0)
        return shown + ": " + amigados::size_problem(size) + ", nor a hard disk, whose size is a " +
               "whole number of 512-byte blocks; it was not changed";
    disk.device.emplace(disk.fd.fd, size);

    std::string error;
    const auto volumes = find_volumes(*disk.device, error);
    // choose_volume is skipped when find_volumes fails, which keeps the reason already in error.
    const auto volume = volumes ? choose_volume(*volumes, settings.volume, error) : std::nullopt;
    if (!volume) return shown + ": " + error + "; it was not changed";
    disk.volume = *volume;
    disk.where = volume->device.empty() ? shown : shown + " " + describe(*volume);
    // partition() lists volumes of other file systems too, so one beside the chosen volume does no
    // harm; only the choice itself is refused.
    if (std::string why = amigados::file_system_problem(volume->dos_type, "its DosType is");
        !why.empty())
        return disk.where + ": " + why + "; it was not changed";
    // first_byte counts from the start of the whole disk, even inside a PC partition, as
    // pc_volumes adds that partition's offset.
    disk.img = amigados::Volume::open(*disk.device, volume->geometry, error);
    if (!disk.img) return disk.where + ": " + error + "; it was not changed";
    return "";
}

std::string send_in_place(const std::string& name, int in, const struct stat& st,
                          const std::string& path, const DiskSettings& settings, Report& report) {
    HardDisk disk;
    if (std::string why = open_hard_disk(path, settings, true, disk); !why.empty()) return why;
    std::string shown_name;
    // The false is where a floppy send passes true: changed in place, the new file may not take
    // blocks of the one it replaces.
    std::string why = send_to_volume(*disk.img, name, in, st, settings.drawers, false, disk.where,
                                     report, shown_name);
    if (why.empty() && !shown_name.empty()) report.sent_as(shown_name);
    return why;
}

} // namespace sender
