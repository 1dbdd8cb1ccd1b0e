// Naming the file for the volume's rules, then handing its bytes to the volume as it asks.
#include "disk/volume_send.hpp"

#include "common/amiga_names.hpp"
#include "common/fd.hpp"
#include "common/source_file.hpp"
#include "common/stop_signals.hpp"
#include "disk/volume_write.hpp"

#include <cerrno>
#include <cstring>

namespace sender {

std::string send_to_volume(amigados::Volume& img, const std::string& name, int in,
                           const struct stat& st, const std::vector<std::string>& drawers,
                           bool reuse_replaced, const std::string& image, Report& report,
                           std::string& shown_name) {
    const NameRules rules = amigados_rules(img.international());
    amigados::Placement where;
    // The drawers' names were checked up front: each one the Amiga holds as it is.
    for (const std::string& d : drawers)
        where.drawers.push_back(held_as_is(d, amigados_rules(false)).value_or(d));
    const std::string real = base_name(name);
    where.name = source_amiga_name(name, rules);
    shown_name = amiga_name_in_utf8(where.name, rules);
    if (shown_name == real) shown_name.clear();
    // A derived name keeps the file's own in its comment, for the Amiga's user to read.
    if (!shown_name.empty()) where.comment = amiga_comment(real);

    const std::string unchanged_note = "; " + image + " was not changed";
    where.size = static_cast<std::uint64_t>(st.st_size);
    where.contents = [&](std::uint64_t at, std::span<std::uint8_t> out) -> std::string {
        const bool whole = pread_whole(in, out.data(), out.size(), at);
        const int err = errno;
        if (stop_signal()) return "interrupted" + unchanged_note;
        if (whole) return "";
        if (ends_before(in, at + out.size()))
            return name + " changed while it was read" + unchanged_note;
        return "cannot read " + name + ": " + std::strerror(err) + unchanged_note;
    };
    where.still_same = [&]() -> std::string {
        if (stop_signal()) return "interrupted" + unchanged_note;
        return unchanged(st, in) ? "" : name + " changed while it was read" + unchanged_note;
    };
    where.date = amigados::amiga_date(st.st_mtim);
    where.now = amigados::amiga_now();
    where.progress = [&](std::uint64_t done, std::uint64_t total) { report.progress(done, total); };
    where.reuse_replaced = reuse_replaced;
    if (std::string why = amigados::put_file(img, where); !why.empty())
        return why.find(image) == std::string::npos ? image + ": " + why : why;
    return "";
}

} // namespace sender
