// Writing a file into a volume: the send reads only what it touches (the drawers on its path,
// one hash chain in each, the file it replaces and the bitmap), then writes in AmigaDOS's own
// order, flushed wherever the order needs it.
#include "disk/volume_write.hpp"

#include "disk/volume_lookup.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

namespace sender::amigados {

namespace {

// Set when `Protect -d` forbids deleting the file, and so replacing it.
constexpr std::uint32_t protect_delete = 1;
// A file's size is one long of its header.
constexpr std::uint64_t largest_file = 0xFFFFFFFF;

// A hash chain and where a header goes on it.
struct ChainPlace {
    std::uint32_t slot = 0;
    std::vector<std::uint32_t> chain;
};

// The block whose pointer leads to position `i` of the chain: the directory itself for the
// first, else the header before it. Which field holds that pointer follows.
std::uint32_t linking_block(std::uint32_t dir, const ChainPlace& place, std::size_t i) {
    return i == 0 ? dir : place.chain[i - 1];
}

void set_link(Volume& img, std::uint32_t dir, const ChainPlace& place, std::size_t i,
              std::uint32_t to) {
    const std::uint32_t b = linking_block(dir, place, i);
    img.put(b, i == 0 ? off_table + 4 * place.slot : img.at(Tail::hash_chain), to);
    img.seal(b);
}

// A new header block's common fields: a file's or a drawer's in `parent`.
void start_header(Volume& img, std::uint32_t b, std::uint32_t parent, std::string_view name,
                  std::int32_t type, Date date) {
    img.fresh(b);
    img.put(b, off_type, t_header);
    img.put(b, off_header_key, b);
    img.put(b, img.at(Tail::parent), parent);
    img.put(b, img.at(Tail::sec_type), static_cast<std::uint32_t>(type));
    img.put_date(b, Tail::date, date);
    img.data(b)[img.at(Tail::name)] = static_cast<std::uint8_t>(name.size());
    std::memcpy(img.data(b) + img.at(Tail::name) + 1, name.data(), name.size());
}

// One send of a file into a drawer: what it reads and the blocks it takes, then its writes
// in the order put_file documents, flushed where it says. A step that ends the send
// says why in `error_`.
class FilePut {
  public:
    FilePut(Volume& img, const Placement& where)
        : img_(img), where_(where), intl_(img.international()), root_(img.root()) {}

    std::string run() {
        if (where_.size > largest_file)
            return "too big for an AmigaDOS file: 4 GiB - 1 bytes at most";
        if (!find_place() || !check_replaced() || !allocate() || !reserve_room() ||
            !mark_bitmap_unsure())
            return error_;
        if (!write_data() || !write_new_blocks()) return abandon();
        if (!write_bitmap() || !link() || !free_replaced() || !mark_bitmap_sure())
            return error_ + "; the disk's bitmap is marked out of date: " + validate;
        return "";
    }

  private:
    bool fail(std::string why) {
        error_ = std::move(why);
        return false;
    }

    // Writes `blocks`, then flushes them and every write before unless `flush` says not yet.
    bool write(const std::vector<std::uint32_t>& blocks, bool flush = true) {
        unflushed_ = !flush;
        if (!img_.write(blocks) || (flush && !img_.flush()))
            return fail(std::string("cannot write the disk: ") + std::strerror(errno));
        return true;
    }

    // What `b` is, known to the send; false, with the disk refused as damaged, when the send
    // already knows it as something else.
    bool know(std::uint32_t b, const std::string& what) {
        const auto [known, added] = known_.emplace(b, what);
        return added || fail(damaged(block_text(b) + " is both " + known->second + " and " + what));
    }

    // What the header at `b` on the drawer's chain says of its data and first extension
    // blocks: read with the header, so known without reading more.
    bool know_listed(std::uint32_t b) {
        if (static_cast<std::int32_t>(img_.get(b, img_.at(Tail::sec_type))) != st_file) return true;
        const std::string name = stored_name(img_, b);
        const std::uint32_t count = std::min(img_.get(b, off_high_seq), img_.table_size());
        for (std::uint32_t k = 0; k < count; ++k)
            if (const std::uint32_t d = img_.get(b, last_pointer(img_) - 4 * k);
                img_.in_range(d) && !know(d, "a data block of " + name))
                return false;
        const std::uint32_t ext = img_.get(b, img_.at(Tail::extension));
        return !img_.in_range(ext) || know(ext, "an extension block of " + name);
    }

    // The drawers on the path, the hash chain the first new header joins, and the file of the
    // same name it replaces, if any; with the root and the bitmap, what the send knows of the
    // disk's structure.
    bool find_place() {
        std::size_t found = 0;
        std::vector<std::uint32_t> read;
        if (!find_drawer(img_, where_.drawers, dir_, found, error_, &read)) return false;
        missing_.assign(where_.drawers.begin() + static_cast<long>(found), where_.drawers.end());
        // What the first new header goes next to: the file itself, or the first missing drawer.
        const std::string& linked_name = missing_.empty() ? where_.name : missing_.front();
        place_.slot = name_hash(linked_name, intl_, img_.table_size());
        const auto chain = read_chain(img_, dir_, place_.slot, error_);
        if (!chain) return false;
        place_.chain = *chain;
        if (missing_.empty())
            for (std::size_t i = 0; i < place_.chain.size(); ++i)
                if (same_name(stored_name(img_, place_.chain[i]), where_.name, intl_)) {
                    old_ = entry_at(img_, place_.chain[i], dir_, place_.slot);
                    old_at_ = i;
                }

        if (!know(root_, "the root block")) return false;
        for (const std::uint32_t b : img_.bitmap_pages())
            if (!know(b, "a bitmap block")) return false;
        for (const std::uint32_t b : img_.bitmap_extensions())
            if (!know(b, "a bitmap extension block")) return false;
        // The drawer's chain may have been read on the way too.
        std::set<std::uint32_t> headers(read.begin(), read.end());
        headers.insert(place_.chain.begin(), place_.chain.end());
        for (const std::uint32_t b : headers)
            if (!know(b, "the header of " + stored_name(img_, b))) return false;
        for (const std::uint32_t b : place_.chain)
            if ((!old_ || b != old_->header) && !know_listed(b)) return false;
        return true;
    }

    // The replaced file may be replaced, and its blocks are its own, sound to free.
    bool check_replaced() {
        if (old_) {
            if (old_->type == st_userdir)
                return fail("the disk holds a directory named " + old_->name +
                            ", the same name to the Amiga");
            if (old_->type != st_file)
                return fail("the disk holds a link named " + old_->name +
                            ", which send.exe does not replace");
            // Freeing it would leave its links pointing at nothing.
            if (old_->has_links)
                return fail("the disk holds hard links to " + old_->name +
                            ", which send.exe does not replace");
            // Named as the disk has it, which may differ from the file sent in case; the
            // caller names the disk.
            if (old_->protect & protect_delete)
                return fail(old_->name + ": object is delete-protected; Protect " + old_->name +
                            " +d on the Amiga lets it be replaced");
            old_blocks_ = file_blocks(img_, old_->header, error_);
            if (!old_blocks_) return false;
            std::set<std::uint32_t> seen{old_->header};
            for (const auto* list : {&old_blocks_->lists, &old_blocks_->data})
                for (const std::uint32_t b : *list)
                    if (!seen.insert(b).second)
                        return fail(damaged(block_text(b) +
                                            " is reached twice: chains on the disk loop or cross"));
            for (const std::uint32_t b : old_blocks_->lists)
                if (!know(b, "an extension block of " + old_->name)) return false;
            for (const std::uint32_t b : old_blocks_->data)
                if (!know(b, "a data block of " + old_->name)) return false;
            if (!img_.ffs())
                for (std::size_t k = 0; k < old_blocks_->data.size(); ++k)
                    if (!ofs_data_ok(img_, old_->header, *old_blocks_, k, old_->size))
                        return fail(damaged("data " + block_text(old_blocks_->data[k]) + " of " +
                                            old_->name + " is damaged"));
            old_->blocks +=
                static_cast<std::uint32_t>(old_blocks_->lists.size() + old_blocks_->data.size());
        }
        // Each of them in use, so that none is handed out as a new block.
        for (const auto& [b, what] : known_)
            if (img_.is_free(b))
                return fail(damaged(block_text(b) + " (" + what + ") is in use but marked free"));
        return true;
    }

    void set_replaced_free() {
        img_.set_free(old_->header, true);
        for (const auto* list : {&old_blocks_->lists, &old_blocks_->data})
            for (const std::uint32_t b : *list)
                img_.set_free(b, true);
    }

    bool no_room() {
        img_.discard();
        const std::uint32_t reusable = where_.reuse_replaced && old_ ? old_->blocks : 0;
        const std::uint32_t free = img_.free_blocks() + reusable;
        std::string why = "no room on the volume: " + std::to_string(needed_) + " blocks needed, " +
                          std::to_string(free) + " free";
        if (old_ && !where_.reuse_replaced && needed_ <= std::uint64_t{free} + old_->blocks)
            why += " (the file it replaces is freed only once the new one is in place)";
        return fail(why);
    }

    // A header for the file that replaces another, between that one's neighbours on the hash
    // chain: the one write that links it then keeps the chain in ascending order, as AmigaDOS
    // keeps it. 0 when there is no free block close enough between them.
    std::uint32_t replacement_header() {
        if (!old_) return 0;
        const std::vector<std::uint32_t>& chain = place_.chain;
        const std::uint32_t after = old_at_ > 0 ? chain[old_at_ - 1] : 0;
        const std::uint32_t before =
            old_at_ + 1 < chain.size() ? chain[old_at_ + 1] : img_.blocks();
        // From the root upwards first, where AmigaDOS looks first and the data will go.
        if (after < root_ && root_ < before) {
            if (const std::uint32_t b = img_.allocate_between(root_, before)) return b;
            return img_.allocate_between(after, root_);
        }
        return img_.allocate_between(after, before);
    }

    // Room, taken from the bitmap in memory: the new drawers, the file's header, data and
    // extension blocks.
    bool allocate() {
        const std::uint32_t table = img_.table_size();
        count_ = static_cast<std::size_t>(img_.data_blocks(where_.size));
        lists_ = static_cast<std::size_t>(img_.extension_blocks(count_));
        needed_ = missing_.size() + 1 + count_ + lists_;
        if (where_.reuse_replaced && old_) set_replaced_free();
        if (needed_ > img_.blocks()) return no_room();
        drawer_blocks_.resize(missing_.size());
        for (auto& b : drawer_blocks_)
            if ((b = img_.allocate()) == 0) return no_room();
        // The order AmigaDOS lays a file out in: header, the first data blocks, then for FFS
        // all extension blocks and the rest of the data, for OFS each extension block before
        // its data.
        header_ = replacement_header();
        if (header_ == 0) header_ = img_.allocate();
        data_.assign(count_, 0);
        ext_.assign(lists_, 0);
        std::size_t k = 0;
        for (; k < std::min<std::size_t>(count_, table); ++k)
            data_[k] = img_.allocate();
        for (std::size_t j = 0; j < lists_; ++j) {
            ext_[j] = img_.allocate();
            if (!img_.ffs())
                for (std::size_t end = std::min(count_, k + table); k < end; ++k)
                    data_[k] = img_.allocate();
        }
        for (; k < count_; ++k)
            data_[k] = img_.allocate();
        if (header_ == 0 || std::find(data_.begin(), data_.end(), 0u) != data_.end() ||
            std::find(ext_.begin(), ext_.end(), 0u) != ext_.end())
            return no_room();
        return true;
    }

    // Room on the host for every block the send writes, before the first of them.
    bool reserve_room() {
        std::vector<std::uint32_t> blocks = {root_, dir_, header_};
        using Blocks = const std::vector<std::uint32_t>*;
        for (const Blocks list : {Blocks{&place_.chain}, Blocks{&drawer_blocks_}, Blocks{&data_},
                                  Blocks{&ext_}, Blocks{&img_.bitmap_pages()}})
            blocks.insert(blocks.end(), list->begin(), list->end());
        if (img_.reserve(blocks)) return true;
        if (errno != ENOSPC && errno != EDQUOT)
            return fail(std::string("cannot make room for the send on the host: ") +
                        std::strerror(errno) + "; it was not changed");
        return fail("the host's file system that holds it is full: this send writes up to " +
                    std::to_string(blocks.size() * img_.block_size() / 1024) +
                    " KiB into it; make room there and send again; it was not changed");
    }

    // While the bitmap and the tree disagree, the root says so; flushed with the data and
    // the headers, before the bitmap changes.
    bool mark_bitmap_unsure() {
        img_.put(root_, img_.at(Tail::bm_flag), 0);
        img_.seal(root_);
        return write({root_}, false);
    }

    // The root says its bitmap is up to date again, the send having failed before the
    // bitmap was written.
    std::string abandon() {
        img_.put(root_, img_.at(Tail::bm_flag), 0xFFFFFFFF);
        img_.seal(root_);
        const std::string why = error_;
        return write({root_}) ? why : why + "; " + validate;
    }

    // The data, a batch of blocks at a time, each batch written as it is filled and flushed
    // with the headers after.
    bool write_data() {
        const std::uint32_t per = img_.payload();
        std::vector<std::uint32_t> batch;
        for (std::size_t i = 0; i < count_; ++i) {
            const std::uint64_t at = std::uint64_t{i} * per;
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(per, where_.size - at));
            std::uint8_t* p = img_.fresh(data_[i]);
            if (!img_.ffs()) {
                img_.put(data_[i], off_type, t_data);
                img_.put(data_[i], off_header_key, header_);
                img_.put(data_[i], off_high_seq, static_cast<std::uint32_t>(i + 1));
                img_.put(data_[i], off_data_size, static_cast<std::uint32_t>(n));
                img_.put(data_[i], off_first_data, i + 1 < count_ ? data_[i + 1] : 0);
                p += ofs_data_header;
            }
            if (std::string why = where_.contents(at, {p, n}); !why.empty()) return fail(why);
            if (!img_.ffs()) img_.seal(data_[i]);
            batch.push_back(data_[i]);
            if (batch.size() == 256 || i + 1 == count_) {
                if (!write(batch, false)) return false;
                img_.forget(batch);
                batch.clear();
            }
            if (where_.progress) where_.progress(at + n, where_.size);
        }
        if (where_.progress && count_ == 0) where_.progress(0, 0);
        if (where_.still_same)
            if (std::string why = where_.still_same(); !why.empty()) return fail(why);
        return true;
    }

    // The file's header and extension blocks and the new drawers, not yet linked.
    bool write_new_blocks() {
        const std::uint32_t table = img_.table_size();
        // Group 0 of the data pointers is in the header, group g in extension block g - 1.
        for (std::size_t g = 0; g <= lists_; ++g) {
            const std::uint32_t t = g == 0 ? header_ : ext_[g - 1];
            if (g == 0)
                start_header(img_, t, dir_, where_.name, st_file, where_.date);
            else
                img_.fresh(t);
            const std::size_t from = g * table;
            const std::size_t n = std::min<std::size_t>(table, count_ - from);
            for (std::size_t i = 0; i < n; ++i)
                img_.put(t, last_pointer(img_) - 4 * static_cast<std::uint32_t>(i),
                         data_[from + i]);
            img_.put(t, off_type, g == 0 ? t_header : t_list);
            img_.put(t, off_header_key, t);
            img_.put(t, off_high_seq, static_cast<std::uint32_t>(n));
            img_.put(t, img_.at(Tail::parent), g == 0 ? dir_ : header_);
            img_.put(t, img_.at(Tail::extension), g < lists_ ? ext_[g] : 0);
            img_.put(t, img_.at(Tail::sec_type), static_cast<std::uint32_t>(st_file));
            if (g > 0) img_.seal(t);
        }
        img_.put(header_, off_first_data, count_ ? data_[0] : 0);
        img_.put(header_, img_.at(Tail::byte_size), static_cast<std::uint32_t>(where_.size));
        const std::size_t noted = std::min<std::size_t>(where_.comment.size(), max_comment);
        img_.data(header_)[img_.at(Tail::comment)] = static_cast<std::uint8_t>(noted);
        std::memcpy(img_.data(header_) + img_.at(Tail::comment) + 1, where_.comment.data(), noted);

        // The new drawers, each holding the next and the last the file; linked only through
        // the first, so the whole new branch appears at once.
        inner_ = header_;
        std::string inner_name = where_.name;
        for (std::size_t d = missing_.size(); d-- > 0;) {
            const std::uint32_t b = drawer_blocks_[d];
            start_header(img_, b, d == 0 ? dir_ : drawer_blocks_[d - 1], missing_[d], st_userdir,
                         where_.now);
            img_.put(b, off_table + 4 * name_hash(inner_name, intl_, table), inner_);
            img_.put(inner_, img_.at(Tail::parent), b);
            img_.seal(inner_);
            inner_ = b;
            inner_name = missing_[d];
        }
        // Its place on the chain: that of the file it replaces, else in order of block number.
        at_ = old_ ? old_at_ : 0;
        if (!old_)
            while (at_ < place_.chain.size() && place_.chain[at_] < inner_)
                ++at_;
        // The replaced header may be the new one's block, so the chain read says what follows.
        const std::size_t follows = old_ ? at_ + 1 : at_;
        const std::uint32_t next = follows < place_.chain.size() ? place_.chain[follows] : 0;
        img_.put(inner_, img_.at(Tail::hash_chain), next);
        img_.seal(inner_);

        std::vector<std::uint32_t> news(drawer_blocks_.begin(), drawer_blocks_.end());
        news.push_back(header_);
        news.insert(news.end(), ext_.begin(), ext_.end());
        return write(news);
    }

    bool write_bitmap(bool flush = true) {
        img_.seal_bitmap();
        return write(img_.bitmap_pages(), flush);
    }

    // The one write that links the file, and unlinks the one it replaces.
    bool link() {
        set_link(img_, dir_, place_, at_, inner_);
        return write({linking_block(dir_, place_, at_)});
    }

    // Flushed with the drawer's date below: the bitmap is out of date until the root says so.
    bool free_replaced() {
        if (!old_ || where_.reuse_replaced) return true;
        set_replaced_free();
        return write_bitmap(false);
    }

    // Last, so that a root saying its bitmap is up to date follows every other write.
    bool mark_bitmap_sure() {
        if (dir_ != root_) {
            img_.put_date(dir_, Tail::date, where_.now);
            img_.seal(dir_);
            if (!write({dir_}, false)) return false;
        }
        if (unflushed_ && !img_.flush())
            return fail(std::string("cannot write the disk: ") + std::strerror(errno));
        img_.put(root_, img_.at(Tail::bm_flag), 0xFFFFFFFF);
        img_.touch(where_.now);
        return write(std::vector<std::uint32_t>(img_.changed().begin(), img_.changed().end()));
    }

    Volume& img_;
    const Placement& where_;
    const bool intl_;
    const std::uint32_t root_;
    std::string error_;
    bool unflushed_ = false; // the last write is not flushed yet
    // What the send read.
    std::uint32_t dir_ = 0;            // the deepest drawer of the path that exists
    std::vector<std::string> missing_; // the drawers to make in it
    ChainPlace place_;                 // the hash chain of `dir_` the new header joins
    std::optional<Entry> old_;         // the file it replaces
    std::size_t old_at_ = 0;           // its place on that chain
    std::optional<FileBlocks> old_blocks_;
    // Blocks the send has read or been told of, and what each is: the root, the bitmap, the
    // headers on its way, the blocks they list; none is allocated, freed or two things.
    std::map<std::uint32_t, std::string> known_;
    // The blocks it takes.
    std::size_t count_ = 0, lists_ = 0; // data and extension blocks
    std::uint64_t needed_ = 0;
    std::vector<std::uint32_t> drawer_blocks_, data_, ext_;
    std::uint32_t header_ = 0;
    std::uint32_t inner_ = 0; // the new header that the chain links: the file's or a drawer's
    std::size_t at_ = 0;      // its place on the chain
};

} // namespace

std::uint32_t blocks_for(std::uint64_t size, const Volume& img) {
    const std::uint64_t data = img.data_blocks(size);
    const std::uint64_t lists = img.extension_blocks(data);
    const std::uint64_t all = 1 + data + lists;
    return all > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<std::uint32_t>(all);
}

std::string put_file(Volume& img, const Placement& where) {
    std::string error;
    std::string why = guarded(error, [&] { return FilePut(img, where).run(); });
    if (!error.empty()) why = error;
    // What was not written is dropped, so the volume in memory is the one on the device.
    if (!why.empty()) img.discard();
    return why;
}

} // namespace sender::amigados
