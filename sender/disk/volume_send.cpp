// Naming the file for the volume's rules, then handing its bytes to the volume as it asks.
#include "disk/volume_send.hpp"

#include "common/amiga_names.hpp"
#include "common/source_file.hpp"
#include "common/stop_signals.hpp"
#include "disk/adf_volume.hpp"

#include <cerrno>
#include <cstring>
#include <time.h>
#include <unistd.h>

namespace sender {

namespace {

timespec now_time() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return t;
}

} // namespace

std::string send_to_volume(adf::Image& img, const std::string& name, int in, const struct stat& st,
                           const std::vector<std::string>& drawers, bool reuse_replaced,
                           const std::string& image, Report& report, std::string& shown_name) {
    const NameRules rules = disk_image_rules(img.international());
    adf::Placement where;
    // The drawers' names were checked up front: each one the Amiga holds as it is.
    for (const std::string& d : drawers)
        where.drawers.push_back(held_as_is(d, disk_image_rules(false)).value_or(d));
    const std::string real = base_name(name);
    where.name = source_amiga_name(name, rules);
    shown_name = amiga_name_in_utf8(where.name, rules);
    if (shown_name == real) shown_name.clear();
    // A derived name keeps the file's own in its comment, for the Amiga's user to read.
    if (!shown_name.empty()) where.comment = amiga_comment(real);

    const std::string unchanged_note = "; " + image + " was not changed";
    where.size = static_cast<std::uint64_t>(st.st_size);
    where.contents = [&](std::uint64_t at, std::span<std::uint8_t> out) -> std::string {
        for (std::size_t done = 0; done < out.size();) {
            const ssize_t n =
                pread(in, out.data() + done, out.size() - done, static_cast<off_t>(at + done));
            if (n < 0 && errno == EINTR && !stop_signal()) continue;
            if (stop_signal()) return "interrupted" + unchanged_note;
            if (n < 0) return "cannot read " + name + ": " + std::strerror(errno) + unchanged_note;
            if (n == 0) return name + " changed while it was read" + unchanged_note;
            done += static_cast<std::size_t>(n);
        }
        return "";
    };
    where.still_same = [&]() -> std::string {
        if (stop_signal()) return "interrupted" + unchanged_note;
        return unchanged(st, in) ? "" : name + " changed while it was read" + unchanged_note;
    };
    where.date = adf::amiga_date(st.st_mtim);
    where.now = adf::amiga_date(now_time());
    where.progress = [&](std::uint64_t done, std::uint64_t total) { report.progress(done, total); };
    where.reuse_replaced = reuse_replaced;
    if (std::string why = adf::put_file(img, where); !why.empty())
        return why.find(image) == std::string::npos ? image + ": " + why : why;
    return "";
}

} // namespace sender
