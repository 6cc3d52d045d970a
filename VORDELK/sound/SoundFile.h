// Sound files: reads one of the game's sound files with libsndfile into 16-bit samples, mono or
// stereo as the file holds them, the form the sound module hands to OpenAL; a positional
// source needs mono, so those are mixed down.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SoundSamples {
    int sampleRate = 0;               // frames per second
    int channels = 0;                 // 1 or 2; a file of more is mixed down to mono
    std::vector<int16_t> samples;     // interleaved frames
};

// The sound as mono: the channels' mean.
SoundSamples mixedToMono(const SoundSamples& sound);

// Reads the whole file. On failure prints one line, "ERROR in SoundFile: could not read sound
// file '<path>': <reason>", and returns empty samples.
SoundSamples readSoundFile(const std::string& path);
