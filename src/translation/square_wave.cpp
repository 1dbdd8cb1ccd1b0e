// Rendering tones so that the sample count of every stretch matches its milliseconds.
#include "translation/square_wave.hpp"

namespace skein {

void SquareWave::render(int hz, int ms, std::vector<std::int16_t>& out) {
    // Counted from the start, so rounding never adds up over a long tune.
    ms_done_ += ms;
    const long long until = ms_done_ * rate / 1000;
    for (; samples_done_ < until; ++samples_done_) {
        if (hz <= 0) {
            out.push_back(0);
            continue;
        }
        out.push_back(phase_ < 0.5 ? amplitude : static_cast<std::int16_t>(-amplitude));
        phase_ += static_cast<double>(hz) / rate;
        if (phase_ >= 1.0) phase_ -= 1.0;
    }
}

} // namespace skein
