// Sounds of the asset generator: every sound of the game synthesised from noise, filters,
// envelopes and sweeps, written as 16-bit mono WAV files through libsndfile, with a review
// picture (waveform over spectrogram) of each.
#pragma once

#include <string>
#include <vector>

const int SOUND_RATE = 44100;   // frames per second of every sound

struct SoundAsset {
    std::string fileName;          // under data/sounds/, e.g. "eagle_cry.wav"
    std::vector<float> samples;    // mono, [-1, 1]
};

// Every sound of the game, in the game's order.
std::vector<SoundAsset> buildSounds();

// Peak and RMS level in dB relative to full scale (a full-scale square wave is 0 dB RMS).
struct SoundLevels {
    float peakDb;
    float rmsDb;
    float seconds;
};
SoundLevels measureLevels(const std::vector<float>& samples);

// Both print "ERROR ..." on failure and return false. The file is written beside its final
// name and renamed into place, so a reader never sees half of it.
bool writeSound(const SoundAsset& sound, const std::string& path);
// Waveform (top) over spectrogram (0 to 11 kHz, 70 dB of range) as a 24-bit PNG.
bool writeSoundPicture(const SoundAsset& sound, const std::string& path);
