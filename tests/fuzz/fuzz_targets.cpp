// Driving the program with arbitrary input and checking what must always hold afterwards.
#include "fuzz_targets.hpp"
#include "fuzz_support.hpp"

#include "app/program.hpp"
#include "catalogue/dos_names.hpp"
#include "fake_platform.hpp"
#include "translation/key_decoder.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace skein::fuzz {

namespace {

// A broken invariant is a crash, which is what the fuzzer looks for.
// High bytes stand for the keys the terminal names.
int key_of_byte(std::uint8_t b) {
    namespace tk = terminal_key;
    static constexpr int keys[] = {
        tk::up,           tk::down,          tk::left,          tk::right,
        tk::page_up,      tk::page_down,     tk::home,          tk::end,
        tk::function + 1, tk::function + 2,  tk::enter,         tk::insert,
        tk::del,          tk::back_tab,      tk::function + 18, tk::function + 55,
        tk::other,        tk::keypad_centre, tk::mouse_x10,     tk::mouse_sgr};
    if (b >= 0xE0 && b - 0xE0 < static_cast<int>(sizeof keys / sizeof keys[0]))
        return keys[b - 0xE0];
    return b;
}

} // namespace

void keys_and_main_loop(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return;
    const int files = data[0] * 2;
    const std::uint8_t sender = data[1];
    std::size_t at = 2;
    auto next_now = [&]() -> int {
        return at < size ? key_of_byte(data[at++]) : terminal_key::none;
    };
    KeyDecoder decoder(next_now);

    Console con;
    test::FakePlatform os(con);
    for (int i = 0; i < files; ++i)
        os.names.push_back("file" + std::to_string(i * 37 % 1000) + (i % 3 ? ".txt" : ""));
    os.sender_result = [&](const std::string& arg) {
        return (arg.size() + sender) % 4 == 0 ? RunResult{RunResult::Outcome::exited, 1}
                                              : RunResult{};
    };
    while (const std::optional<DosKey> k = decoder.decode())
        os.keys.insert(os.keys.end(), k->codes, k->codes + k->count);
    auto program = std::make_unique<Program>(os, con);
    try {
        run_program(*program);
    } catch (const test::OutOfKeys&) {
    } catch (const test::ExitCalled& e) {
        require(e.status == 0);
    }
    const Catalogue& cat = program->catalogue;
    // Each entry of the list a distinct cell that holds a file.
    const SendList& list = cat.marks;
    for (int i = 0; i < list.total_send; ++i) {
        const SendEntry& e = list.send_files[i];
        require(cat.holds_file(e.row, e.col));
        require(std::count(list.send_files, list.send_files + i, e) == 0);
    }
    const CursorState& cur = program->cursor;
    if (cur.x == 0) return; // the title screen was never left
    require(cur.page >= 1 && cur.page <= std::max(cat.pages, 1));
    require(cur.y >= 1 && cur.y <= 14);
    require(cur.x == 2 || cur.x == 17 || cur.x == 32 || cur.x == 47);
}

void name_mapping(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return;
    const std::size_t capacity = data[0] % 32 + 1;
    std::vector<std::string> names(1);
    for (std::size_t i = 1; i < size; ++i) {
        if (data[i] == '/' || data[i] == 0)
            names.emplace_back();
        else
            names.back() += static_cast<char>(data[i]);
    }
    NameSelector selector(capacity);
    std::set<std::string> unique_real;
    for (const auto& n : names)
        if (!n.empty() && unique_real.insert(n).second) selector.add(n);
    const Listing listing = selector.finish();
    require(listing.files.size() == std::min(capacity, unique_real.size()));
    require(listing.left_out == unique_real.size() - listing.files.size());
    std::set<std::string> dos;
    for (const NamedFile& f : listing.files) {
        require(!f.dos.empty() && f.dos.size() <= 12);
        require(dos.insert(f.dos).second);
        for (const char c : f.dos)
            require(c > ' ' && c < 0x7F);
        require(unique_real.count(f.real) == 1);
    }
    for (std::size_t i = 1; i < listing.files.size(); ++i)
        require(listing.files[i - 1].dos < listing.files[i].dos);
}

} // namespace skein::fuzz
