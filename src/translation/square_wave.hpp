// The speaker's sound as samples: a square wave that keeps its phase from tone to tone.
#pragma once

#include <cstdint>
#include <vector>

namespace skein {

class SquareWave {
  public:
    static constexpr int rate = 44100;
    static constexpr std::int16_t amplitude = 6000;

    // Appends `ms` milliseconds of the tone `hz` (0: silence) to `out`.
    void render(int hz, int ms, std::vector<std::int16_t>& out);

  private:
    double phase_ = 0.0; // in periods, 0..1
    long long samples_done_ = 0;
    long long ms_done_ = 0;
};

} // namespace skein
