// The sound table of the asset generator: every sound file of the game, its group in the mix
// and the bounds its measured levels must keep (docs/sound.md explains the plan). The
// generator makes each sound to its group's loudness; a test measures the written files
// against these bounds. No synthesis here, so a test can use the table alone.
#pragma once

#include <string>
#include <vector>

enum class SoundGroup : int {
    AMBIENCE_BED,     // the long stereo beds under everything
    AMBIENCE_CHIRP,   // single birds and crickets placed around the listener
    SKUNK,            // the skunk's own sounds: crunch, spray, sprint
    REWARD,           // a carrot gathered
    WARNING,          // the eagle's cry: the loudest sound of the game
    RETREAT,          // the eagle breaking off
    ENDING,           // won, eaten, starved: stereo at the listener
};

struct SoundBounds {
    float targetDb;            // loudness of the loudest 100 ms the generator makes (K-weighted)
    float toleranceDb;         // the file may differ from the target by this much
    float peakMaxDb;           // no sample above (dBFS), headroom for the +1.5 dB of a play
    float minSeconds, maxSeconds;
    bool loops;                // a loop's seam is measured: no jump, no level step
};

// What the sounds themselves must be, beyond their group's level (docs/sound.md).
const float CRUNCH_PEAK_MAX_DB = -10.0f;      // the crunch's crackles tamed: headroom to be heard
const float CRY_SHARE_ABOVE_8K_MAX = 0.02f;   // the cry's energy above 8 kHz: no fizz
const float DAY_BED_SHARE_BELOW_100_MAX = 0.02f;     // a breeze, not distant traffic
const float NIGHT_BED_SHARE_BELOW_200_MAX = 0.30f;   // no drone on headphones
const float RETREAT_SHARE_BELOW_100_MAX = 0.20f;     // its wing beats heard on small speakers
const int CRICKET_PULSES_MIN = 4, CRICKET_PULSES_MAX = 5;
const float CRICKET_RATE_MIN = 30.0f, CRICKET_RATE_MAX = 35.0f;   // pulses a second
const float ENDING_TUNING_CENTS_MAX = 10.0f;  // each written note's partial within this of it

const float SEAM_STEP_MAX = 4.0f;       // the jump at a loop's seam, in mean steps between frames
const float SEAM_LEVEL_MAX_DB = 2.0f;   // the level step across a loop's seam

struct SoundTableEntry {
    std::string fileName;   // under data/sounds/
    SoundGroup group;
    int channels;           // 1: placed in the world by OpenAL; 2: at the listener
};

const char* soundGroupName(SoundGroup group);
const SoundBounds& soundBounds(SoundGroup group);

// Every sound file of the game, in the game's order, variants after their first.
std::vector<SoundTableEntry> soundTable();
