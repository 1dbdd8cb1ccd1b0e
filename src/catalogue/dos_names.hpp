// Turning the directory's real names into distinct DOS 8.3 names, keeping the first 400.
#pragma once

#include <cstddef>
#include <queue>
#include <string>
#include <string_view>
#include <vector>

namespace skein {

struct NamedFile {
    std::string dos;  // NAME.EXT in capitals, at most 12 characters
    std::string real; // the name in the directory
    bool operator==(const NamedFile&) const = default;
};

// Whether the file's DOS name is an alias rather than its own name in capitals.
bool is_alias(const NamedFile& file);

struct Listing {
    std::vector<NamedFile> files; // ascending by DOS name
    std::size_t left_out = 0;     // plain files beyond the capacity
};

// The name shown for `real` when it stands alone: itself in capitals when it is a valid
// 8.3 name, otherwise its first alias (LONGFI~1.TXT).
std::string dos_claim(std::string_view real);

// Fed every real name once, in any order; keeps only `capacity` of them, so memory stays
// flat however large the directory. The result does not depend on the order of feeding.
class NameSelector {
  public:
    explicit NameSelector(std::size_t kept) : capacity_(kept) {}
    void add(std::string_view real);
    Listing finish();

  private:
    struct Candidate {
        std::string claim;
        std::string real;
        bool operator<(const Candidate& o) const {
            return claim != o.claim ? claim < o.claim : real < o.real;
        }
    };
    std::size_t capacity_;
    std::size_t seen_ = 0;
    std::priority_queue<Candidate> kept_; // largest on top, so it is the one to drop
};

} // namespace skein
