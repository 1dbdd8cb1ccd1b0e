// Tones, silences and their lengths for the chime and the beeps.
#include "sound/tunes.hpp"

namespace skein {

namespace {

// Three rounds of three tones, each replacing the one before, then five short beeps.
constexpr Note chime_notes[] = {
    {1000, 300}, {4000, 400}, {2500, 200}, {1000, 300}, {4000, 400}, {2500, 200}, {1000, 300},
    {4000, 400}, {2500, 200}, {3500, 50},  {0, 25},     {3500, 50},  {0, 25},     {3500, 50},
    {0, 25},     {3500, 50},  {0, 25},     {3500, 50},  {0, 25},
};

constexpr Note beep_notes[] = {
    {3500, 100}, {0, 100}, {3500, 100}, {0, 100}, {3500, 100}, {0, 100},
};

} // namespace

Tune chime() {
    return chime_notes;
}

Tune three_beeps() {
    return beep_notes;
}

void play(Platform& os, Tune tune) {
    play(os, tune, [&](int ms) {
        os.delay(ms);
        return true;
    });
}

void play(Platform& os, Tune tune, const std::function<bool(int ms)>& wait) {
    if (tune.empty()) return;
    for (const Note& n : tune) {
        if (n.hz != 0)
            os.sound(n.hz);
        else
            os.nosound();
        if (!wait(n.ms)) break;
    }
    os.nosound();
}

} // namespace skein
