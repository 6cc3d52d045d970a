// The sound table: files, groups and the bounds of each group.
#include "soundtable.h"

namespace {

// The mix at a listening level (docs/sound.md): the skunk's sounds and the reward 5 and 3 dB
// over the last plan (the crunch's peaks tamed to -10 dBFS first), the cry where it was and
// still 6 dB over anything at the skunk when its distance takes 3.5 dB and the variation 3 dB;
// the chirps 2 dB up, the beds 2 dB down, so the ambience sits 10 LU and more under the
// effects; the endings 2 dB down, full but under the cry.
const SoundBounds BOUNDS[] = {
    /* AMBIENCE_BED   */ {-33.0f, 1.0f, -14.0f, 30.0f, 40.0f, true},
    /* AMBIENCE_CHIRP */ {-32.0f, 1.0f, -14.0f, 0.05f, 1.2f, false},
    /* SKUNK          */ {-21.0f, 1.0f, -4.0f, 0.2f, 1.3f, false},
    /* REWARD         */ {-21.0f, 1.0f, -6.0f, 0.15f, 0.5f, false},
    /* WARNING        */ {-8.0f, 1.0f, -2.0f, 0.7f, 1.2f, false},
    /* RETREAT        */ {-17.0f, 1.0f, -3.0f, 0.6f, 1.2f, false},
    /* ENDING         */ {-16.0f, 1.0f, -3.0f, 1.0f, 3.0f, false},
};

} // namespace

const char* soundGroupName(SoundGroup group)
{
    switch (group) {
    case SoundGroup::AMBIENCE_BED: return "ambience bed";
    case SoundGroup::AMBIENCE_CHIRP: return "ambience chirp";
    case SoundGroup::SKUNK: return "skunk";
    case SoundGroup::REWARD: return "reward";
    case SoundGroup::WARNING: return "warning";
    case SoundGroup::RETREAT: return "retreat";
    case SoundGroup::ENDING: return "ending";
    }
    return "";
}

const SoundBounds& soundBounds(SoundGroup group) { return BOUNDS[static_cast<int>(group)]; }

std::vector<SoundTableEntry> soundTable()
{
    using G = SoundGroup;
    return {
        {"carrot_gathered.wav", G::REWARD, 1},      {"carrot_gathered_2.wav", G::REWARD, 1},
        {"carrot_gathered_3.wav", G::REWARD, 1},    {"carrot_eaten.wav", G::SKUNK, 1},
        {"carrot_eaten_2.wav", G::SKUNK, 1},        {"carrot_eaten_3.wav", G::SKUNK, 1},
        {"carrot_eaten_4.wav", G::SKUNK, 1},        {"eagle_cry.wav", G::WARNING, 1},
        {"eagle_cry_2.wav", G::WARNING, 1},         {"eagle_cry_3.wav", G::WARNING, 1},
        {"eagle_retreat.wav", G::RETREAT, 1},       {"spray.wav", G::SKUNK, 1},
        {"sprint.wav", G::SKUNK, 1},                {"end_won.wav", G::ENDING, 2},
        {"end_eaten.wav", G::ENDING, 2},            {"end_starved.wav", G::ENDING, 2},
        {"ambience_day.wav", G::AMBIENCE_BED, 2},   {"ambience_night.wav", G::AMBIENCE_BED, 2},
        {"bird_chirp.wav", G::AMBIENCE_CHIRP, 1},   {"bird_chirp_2.wav", G::AMBIENCE_CHIRP, 1},
        {"bird_chirp_3.wav", G::AMBIENCE_CHIRP, 1}, {"bird_chirp_4.wav", G::AMBIENCE_CHIRP, 1},
        {"bird_chirp_5.wav", G::AMBIENCE_CHIRP, 1}, {"bird_chirp_6.wav", G::AMBIENCE_CHIRP, 1},
        {"cricket_chirp.wav", G::AMBIENCE_CHIRP, 1}, {"cricket_chirp_2.wav", G::AMBIENCE_CHIRP, 1},
        {"cricket_chirp_3.wav", G::AMBIENCE_CHIRP, 1},
    };
}
