// Sounds of the asset generator: every sound of the game synthesised from noise, filters,
// envelopes and sweeps to the loudness of its group in the sound table, written as 16-bit mono
// or stereo WAV files through libsndfile, with a review picture (waveform over spectrogram).
#pragma once

#include <string>
#include <vector>

#include "soundtable.h"

const int SOUND_RATE = 44100;   // frames per second of every sound

struct SoundAsset {
    std::string fileName;          // under data/sounds/, e.g. "eagle_cry.wav"
    SoundGroup group;
    int channels;                  // 1 or 2
    std::vector<float> samples;    // interleaved frames, [-1, 1]
};

// Every sound of the sound table, in its order.
std::vector<SoundAsset> buildSounds();

// Both print "ERROR ..." on failure and return false. The file is written beside its final
// name and renamed into place, so a reader never sees half of it.
bool writeSound(const SoundAsset& sound, const std::string& path);
// Waveform (top) over spectrogram (0 to 11 kHz, 70 dB of range) as a 24-bit PNG.
bool writeSoundPicture(const SoundAsset& sound, const std::string& path);
