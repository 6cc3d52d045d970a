// Sound variation: variant, pitch and gain of each play.
#include "sound/SoundVariation.h"

#include <algorithm>

SoundVariation::SoundVariation(uint32_t seed) : engine(seed) {}

void SoundVariation::reseed(uint32_t seed)
{
    engine.seed(seed);
    last.clear();
    played.clear();
}

PlayChoice SoundVariation::choose(int sound, int variants, float pitchSpread)
{
    const size_t index = static_cast<size_t>(std::max(sound, 0));
    if (last.size() <= index) {
        last.resize(index + 1);
        played.resize(index + 1, false);
    }
    pitchSpread = std::max(pitchSpread, 0.0f);
    std::uniform_real_distribution<float> pitch(1.0f - pitchSpread, 1.0f + pitchSpread);
    std::uniform_real_distribution<float> gain(-GAIN_SPREAD_DB, GAIN_SPREAD_DB);
    PlayChoice choice;
    variants = std::max(variants, 1);
    if (variants > 1) {
        // Any variant but the one before: draw among the others and step over it.
        const int previous = played[index] ? last[index].variant : -1;
        std::uniform_int_distribution<int> pick(0, previous >= 0 ? variants - 2 : variants - 1);
        choice.variant = pick(engine);
        if (previous >= 0 && choice.variant >= previous)
            ++choice.variant;
    }
    // The same file at the very same pitch would repeat the play exactly: draw again (a sound
    // kept at its own pitch repeats, as it is meant to).
    if (pitchSpread > 0.0f) {
        do {
            choice.pitch = pitch(engine);
        } while (played[index] && choice.variant == last[index].variant && choice.pitch == last[index].pitch);
    }
    choice.gainDb = gain(engine);
    last[index] = choice;
    played[index] = true;
    return choice;
}
