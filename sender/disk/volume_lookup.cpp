// Lookups by hash chain and reading a file back, every pointer checked before it is followed.
#include "disk/volume_lookup.hpp"

namespace sender::amigados {

// Goes from names to headers to file bytes. lookup hashes a name to one slot and compares the
// stored names on that chain; find_drawer repeats it from the root, each drawer found becoming the
// directory of the next step; read_file collects the data blocks of an entry. A missing name
// counts as success with `found` left empty, so a caller of lookup must test both the result and
// `found`.
bool lookup(const Volume& img, std::uint32_t dir, std::string_view name,
            std::optional<Entry>& found, std::string& error, std::vector<std::uint32_t>* read) {
    return guarded(error, [&] {
        found.reset();
        const std::uint32_t slot = name_hash(name, img.international(), img.table_size());
        const auto chain = read_chain(img, dir, slot, error);
        if (!chain) {
            error = damaged(error);
            return false;
        }
        // Added before the names are compared, so headers that do not match are passed on too.
        if (read) read->insert(read->end(), chain->begin(), chain->end());
        // The loop does not stop at a match, so of two matching names the later on the chain wins.
        for (const std::uint32_t b : *chain)
            if (same_name(stored_name(img, b), name, img.international()))
                found = entry_at(img, b, dir, slot);
        return true;
    });
}

bool find_drawer(const Volume& img, const std::vector<std::string>& drawers, std::uint32_t& block,
                 std::size_t& found, std::string& error, std::vector<std::uint32_t>* read) {
    block = img.root();
    found = 0;
    std::string path;
    for (const std::string& name : drawers) {
        std::optional<Entry> e;
        if (!lookup(img, block, name, e, error, read)) return false;
        // A missing drawer ends the walk without an error: for a/b/c with only a on the disk,
        // `block` is a's header and `found` is 1.
        if (!e) return true;
        path += (path.empty() ? "" : "/") + e->name;
        if (e->type == st_file) {
            error = "the disk holds a file named " + path + " where a drawer goes";
            return false;
        }
        if (e->type != st_userdir) {
            error = "the disk holds a link named " + path + ", which send.exe does not follow";
            return false;
        }
        block = e->header;
        ++found;
    }
    return true;
}

std::optional<std::vector<std::uint8_t>> read_file(const Volume& img, const Entry& entry,
                                                   std::string& error) {
    return guarded(error, [&]() -> std::optional<std::vector<std::uint8_t>> {
        const auto fb = file_blocks(img, entry.header, error);
        if (!fb) return std::nullopt;
        const std::uint32_t size = img.get(entry.header, img.at(Tail::byte_size));
        std::vector<std::uint8_t> out;
        out.reserve(size);
        for (std::size_t k = 0; k < fb->data.size(); ++k) {
            // The last block is cut to what is left: 1000 bytes at a payload of 488 are taken as
            // 488, 488 and 24.
            const std::uint32_t n =
                std::min(img.payload(), size - static_cast<std::uint32_t>(out.size()));
            const std::uint8_t* p = img.data(fb->data[k]);
            if (!img.ffs()) {
                if (!ofs_data_ok(img, entry.header, *fb, k, size)) {
                    error = damaged("data " + block_text(fb->data[k]) + " of " + entry.name +
                                    " is damaged");
                    return std::nullopt;
                }
                p += ofs_data_header;
            }
            out.insert(out.end(), p, p + n);
        }
        return out;
    });
}

} // namespace sender::amigados
