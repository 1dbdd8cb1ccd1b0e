// Tones, silences and their lengths for the chime and the beeps.
#include "sound/tunes.hpp"

namespace skein {

void play_chime(Platform& os) {
    for (int count = 0; count < 3; ++count) {
        os.sound(1000);
        os.delay(300);
        os.sound(4000);
        os.delay(400);
        os.sound(2500);
        os.delay(200);
    }
    for (int count = 0; count < 5; ++count) {
        os.sound(3500);
        os.delay(50);
        os.nosound();
        os.delay(25);
    }
    os.nosound();
}

void play_three_beeps(Platform& os) {
    for (int count = 1; count <= 3; ++count) {
        os.sound(3500);
        os.delay(100);
        os.nosound();
        os.delay(100);
    }
    os.nosound();
}

} // namespace skein
