// Sound levels: what the mix plan measures of a sound: its peak, the K-weighted loudness of its
// loudest 100 ms, its length and, for a loop, how smoothly its end runs into its start. Plain
// arithmetic on samples; the asset generator and the tests share it (the game never measures).
#pragma once

#include <vector>

struct SoundLevels {
    float peakDb = -180.0f;       // the largest sample of any channel, dBFS
    float loudestDb = -180.0f;    // K-weighted loudness of the loudest 100 ms, dB (LUFS-like)
    float seconds = 0.0f;         // length
    float seamStep = 0.0f;        // loop: the jump from the last frame to the first, in typical steps
    float seamLevelDb = 0.0f;     // loop: level of the last 100 ms over the first 100 ms, dB
};

// Measures interleaved samples of the given channels and rate. The loudness follows the
// broadcast loudness meter's K-weighting (a high shelf of +4 dB above about 1.7 kHz and a
// high-pass at 38 Hz, both as biquads made for the rate), then -0.691 + 10 log10 of the
// channels' summed mean square over 100 ms windows stepped by 10 ms; the loudest window is
// reported. A full-scale 1 kHz sine measures about -3 dB.
SoundLevels measureSoundLevels(const std::vector<float>& samples, int channels, int rate);

// The level of a gain factor in dB (a factor of 0 is -180 dB).
float gainToDb(float gain);

// The integrated loudness of a programme (LUFS), as the broadcast loudness meter gives it: the
// K-weighted power of 400 ms blocks stepped by 100 ms, the blocks under -70 LUFS left out, then
// those more than 10 LU under the mean of the rest; -0.691 + 10 log10 of the mean of what is
// left. -180 for silence.
float integratedLoudness(const std::vector<float>& samples, int channels, int rate);
