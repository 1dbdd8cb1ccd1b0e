// A scripted platform: keys from a list, a directory of names, a recorded sender with scripted
// reports, a virtual clock.
#pragma once

#include "platform/key_codes.hpp"
#include "platform/platform.hpp"
#include "screen/console.hpp"
#include "screen_text.hpp"

#include <algorithm>
#include <deque>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace skein::test {

struct OutOfKeys {};
struct ExitCalled {
    int status;
};

// Key codes as the program reads them; an extended key is 0 and its scan code.
namespace keys {
inline std::vector<int> ext(int code) {
    return {key::extended, code};
}
inline const std::vector<int> enter{key::enter}, esc{key::esc}, space{key::space},
    f1 = ext(scan::f1), right = ext(scan::right), left = ext(scan::left), up = ext(scan::up),
    down = ext(scan::down), pgup = ext(scan::page_up), pgdn = ext(scan::page_down),
    home = ext(scan::home), end = ext(scan::end);
} // namespace keys

class FakePlatform final : public Platform {
  public:
    explicit FakePlatform(const Console& screen) : screen_(screen) {}

    // Queues keys; each element is one key's codes.
    void press(std::initializer_list<std::vector<int>> ks) {
        for (const auto& k : ks)
            keys.insert(keys.end(), k.begin(), k.end());
    }
    void press_times(const std::vector<int>& k, int times) {
        for (int i = 0; i < times; ++i)
            keys.insert(keys.end(), k.begin(), k.end());
    }

    // Keys typed `after_ms` after the next flush_keys(), each one key's codes.
    void type_after_flush(long after_ms, const std::vector<int>& k) {
        for (const int code : k)
            typed_after_flush.push_back({after_ms, code});
    }

    int getch() override {
        if (keys.empty() && !timed.empty()) { // waits for the next key typed
            now_ms = std::max(now_ms, timed.front().at_ms);
            arrive();
        }
        if (keys.empty()) throw OutOfKeys{};
        ++keys_read;
        const int k = keys.front();
        keys.pop_front();
        return k;
    }
    // Keys typed so far are dropped; those typed later arrive.
    void flush_keys() override {
        flushed_on.push_back(screen_chars(screen_));
        keys = std::move(typed_later);
        typed_later.clear();
        std::erase_if(timed, [&](const Timed& t) { return t.at_ms <= now_ms; });
        for (const Timed& t : typed_after_flush)
            timed.push_back({now_ms + t.at_ms, t.code});
        typed_after_flush.clear();
        std::stable_sort(timed.begin(), timed.end(),
                         [](const Timed& a, const Timed& b) { return a.at_ms < b.at_ms; });
    }
    SearchPath search_path() override { return searched; }
    void for_each_plain_file(const std::function<void(std::string_view)>& visit) override {
        ++directory_reads;
        for (const auto& n : names)
            visit(n);
    }
    bool same_file(const std::string& a, const std::string& b) override {
        return a == b || same_files.count({a, b}) || same_files.count({b, a});
    }
    RunResult spawnlp(const std::string& program, const std::string& argument,
                      SenderListener& listener) override {
        runs.push_back({program, argument, now_ms, screen_, {}, {}});
        Run& run = runs.back();
        const auto update = [&] {
            const int again_ms = listener.update();
            run.updates.push_back(screen_);
            run.updated_at_ms.push_back(now_ms);
            return again_ms;
        };
        int again_ms = -1;
        for (const Report& r : sender_reports(argument)) {
            // As the real one does, the screen is updated again when the listener asked.
            const long at = now_ms + r.after_ms;
            while (again_ms >= 0 && now_ms + again_ms < at) {
                now_ms += again_ms;
                again_ms = update();
            }
            now_ms = at;
            listener.heard(r.bytes);
            again_ms = update();
        }
        return sender_result(argument);
    }
    void sound(int hz) override { tones.push_back({now_ms, hz}); }
    void nosound() override { tones.push_back({now_ms, 0}); }
    void delay(int ms) override {
        shown.push_back({screen_chars(screen_), now_ms, ms});
        now_ms += ms;
        arrive();
    }
    void delay_reading_keys(int ms, const std::function<bool(int)>& typed) override {
        const long end = now_ms + ms;
        for (;;) {
            while (!keys.empty()) {
                const int code = keys.front();
                keys.pop_front();
                ++keys_read;
                if (!typed(code)) return;
            }
            const bool key_first = !timed.empty() && timed.front().at_ms <= end;
            const long until = key_first ? timed.front().at_ms : end;
            if (until > now_ms)
                shown.push_back({screen_chars(screen_), now_ms, static_cast<int>(until - now_ms)});
            now_ms = until;
            if (!key_first) return;
            arrive();
        }
    }
    std::int64_t monotonic_ms() override { return now_ms; }
    [[noreturn]] void exit(int status) override { throw ExitCalled{status}; }

    struct Run {
        std::string program, argument;
        long at_ms;
        Console screen;               // as the sender saw it
        std::vector<Console> updates; // the screen after each update: a report, or time passing
        std::vector<long> updated_at_ms;
    };
    // Bytes the sender writes on its channel, `after_ms` after the one before.
    struct Report {
        long after_ms;
        std::string bytes;
    };
    struct Tone {
        long at_ms;
        int hz; // 0: speaker off
    };
    struct Shown {
        std::string screen;
        long from_ms;
        int ms;
    };

    // A key's code typed at a moment of the clock.
    struct Timed {
        long at_ms;
        int code;
    };

    std::deque<int> keys;                 // typed so far
    std::deque<int> typed_later;          // typed after the next flush_keys()
    std::deque<Timed> timed;              // to be typed, in order
    std::vector<Timed> typed_after_flush; // as `timed`, from the next flush_keys()
    std::vector<std::string> flushed_on;  // the screen at each flush_keys()
    int keys_read = 0;
    std::vector<std::string> names;
    SearchPath searched{"/usr/bin:/bin", "/home/user", "/usr/bin"}; // where send.exe is looked for
    std::set<std::pair<std::string, std::string>> same_files;
    std::function<RunResult(const std::string&)> sender_result = [](const std::string&) {
        return RunResult{};
    };
    std::function<std::vector<Report>(const std::string&)> sender_reports = [](const std::string&) {
        return std::vector<Report>{};
    };
    int directory_reads = 0;
    std::vector<Run> runs;
    std::vector<Tone> tones;
    std::vector<Shown> shown;
    long now_ms = 0;

  private:
    // The keys typed by now join those waiting.
    void arrive() {
        while (!timed.empty() && timed.front().at_ms <= now_ms) {
            keys.push_back(timed.front().code);
            timed.pop_front();
        }
    }

    const Console& screen_;
};

} // namespace skein::test
