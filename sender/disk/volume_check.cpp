// The walk of a whole volume: each drawer and file reached once, every block checked, so a
// damaged disk gives an error line, never a crash or a hang.
#include "disk/volume_check.hpp"

namespace sender::amigados {

namespace {

// Marks the blocks a walk reaches; a block reached twice means chains that loop or cross.
class Walk {
  public:
    explicit Walk(const Volume& img) : img_(img), seen_(img.blocks()) {}

    bool reach(std::uint32_t b, std::uint32_t from, std::string& error) {
        if (!img_.in_range(b)) {
            error = block_text(from) + " points out of the disk (" + std::to_string(b) + ")";
            return false;
        }
        if (seen_[b]) {
            error = block_text(b) + " is reached twice: chains on the disk loop or cross";
            return false;
        }
        if (img_.is_free(b)) {
            error = block_text(b) + " is in use but marked free";
            return false;
        }
        seen_[b] = true;
        return true;
    }
    bool reached(std::uint32_t b) const { return seen_[b]; }

  private:
    const Volume& img_;
    std::vector<bool> seen_;
};

std::optional<std::vector<Entry>> walk_volume(const Volume& img, std::string& error, bool exact) {
    Walk walk(img);
    const std::uint32_t root = img.root();
    // The root and the bitmap blocks are in use, and are no entry's blocks.
    if (!walk.reach(root, root, error)) return std::nullopt;
    for (const std::uint32_t b : img.bitmap_pages())
        if (!walk.reach(b, root, error)) return std::nullopt;
    for (const std::uint32_t b : img.bitmap_extensions())
        if (!walk.reach(b, root, error)) return std::nullopt;

    std::vector<Entry> entries;
    // Each directory reached once, so this is bounded; with its path from the root.
    std::vector<std::pair<std::uint32_t, std::string>> dirs{{root, ""}};
    while (!dirs.empty()) {
        const auto [dir, path] = dirs.back();
        dirs.pop_back();
        for (std::uint32_t slot = 0; slot < img.table_size(); ++slot) {
            const auto chain = read_chain(img, dir, slot, error);
            if (!chain) return std::nullopt;
            std::uint32_t from = dir;
            for (const std::uint32_t b : *chain) {
                if (!walk.reach(b, from, error)) return std::nullopt;
                from = b;
                Entry e = entry_at(img, b, dir, slot);
                e.path = path.empty() ? e.name : path + "/" + e.name;
                if (e.type == st_userdir) {
                    dirs.emplace_back(b, e.path);
                } else if (e.type == st_file) {
                    const auto fb = file_blocks(img, b, error);
                    if (!fb) return std::nullopt;
                    for (const std::uint32_t x : fb->lists)
                        if (!walk.reach(x, b, error)) return std::nullopt;
                    for (std::size_t k = 0; k < fb->data.size(); ++k) {
                        if (!walk.reach(fb->data[k], b, error)) return std::nullopt;
                        if (!img.ffs() && !ofs_data_ok(img, b, *fb, k, e.size)) {
                            error =
                                "data " + block_text(fb->data[k]) + " of " + e.path + " is damaged";
                            return std::nullopt;
                        }
                    }
                    e.blocks += static_cast<std::uint32_t>(fb->lists.size() + fb->data.size());
                }
                entries.push_back(std::move(e));
            }
        }
    }
    if (exact)
        for (std::uint32_t b = 2; b < img.blocks(); ++b)
            if (img.in_range(b) && !walk.reached(b) && !img.is_free(b)) {
                error = block_text(b) + " is marked used but nothing uses it";
                return std::nullopt;
            }
    return entries;
}

} // namespace

std::optional<std::vector<Entry>> check_volume(const Volume& img, std::string& error, bool exact) {
    auto entries = guarded(error, [&] { return walk_volume(img, error, exact); });
    if (!entries) error = damaged(error);
    return entries;
}

} // namespace sender::amigados
