// Sound files: reads one of the game's sound files with libsndfile into mono 16-bit samples,
// the form the sound module hands to OpenAL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SoundSamples {
    int sampleRate = 0;               // frames per second
    std::vector<int16_t> samples;     // mono; several channels are mixed down by their mean
};

// Reads the whole file. On failure prints one line, "ERROR in SoundFile: could not read sound
// file '<path>': <reason>", and returns empty samples.
SoundSamples readSoundFile(const std::string& path);
