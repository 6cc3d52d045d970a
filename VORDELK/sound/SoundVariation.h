// Sound variation: how each play of a one-shot differs from the last: which of its generated
// variants, a pitch within +-6 % and a gain within +-1.5 dB, from a seedable engine so that a
// test can repeat a run. A sound with several variants never plays the same one twice in a row.
// No OpenAL: the sound system asks it and applies the answer.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

struct PlayChoice {
    int variant = 0;        // which generated file of the sound, 0..variants-1
    float pitch = 1.0f;     // playback rate factor, 1 - PITCH_SPREAD .. 1 + PITCH_SPREAD
    float gainDb = 0.0f;    // -GAIN_SPREAD_DB .. +GAIN_SPREAD_DB
};

const float PITCH_SPREAD = 0.06f;     // +-6 % of pitch
const float GAIN_SPREAD_DB = 1.5f;    // +-1.5 dB

class SoundVariation {
public:
    explicit SoundVariation(uint32_t seed = 1);

    // The next play of sound number `sound` (any small index) that has `variants` files, its
    // pitch within +-pitchSpread (0: the file's own pitch, for a sound in a key).
    PlayChoice choose(int sound, int variants, float pitchSpread = PITCH_SPREAD);

    // Starts the engine again from a seed and forgets the last plays.
    void reseed(uint32_t seed);

private:
    std::mt19937 engine;
    std::vector<PlayChoice> last;     // per sound, the previous play
    std::vector<bool> played;         // per sound, whether there was one
};
