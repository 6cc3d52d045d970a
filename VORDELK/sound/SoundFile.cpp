// Sound files: the read through libsndfile, the mix-down to mono and the check that what was
// read is the whole of what the file promises.
#include "sound/SoundFile.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include <sndfile.h>

namespace {
int16_t toSample(float value)
{
    return static_cast<int16_t>(std::lround(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
}

SoundSamples failed(const std::string& path, const std::string& reason)
{
    std::cerr << "ERROR in SoundFile: could not read sound file '" << path << "': " << reason << std::endl;
    return SoundSamples();
}
}

SoundSamples readSoundFile(const std::string& path)
{
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        return failed(path, sf_strerror(nullptr));
    }
    if (info.frames <= 0 || info.channels <= 0 || info.samplerate <= 0) {
        sf_close(file);
        return failed(path, "it holds no sound");
    }
    std::vector<float> interleaved(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    const sf_count_t framesRead = sf_readf_float(file, interleaved.data(), info.frames);
    const std::string readError = sf_error(file) != SF_ERR_NO_ERROR ? sf_strerror(file) : "";
    // A file cut short still opens and reads: libsndfile shortens its sound to what is there
    // and notes in its log that a chunk "should be" shorter than its header says.
    char log[4096] = {};
    sf_command(file, SFC_GET_LOG_INFO, log, sizeof log);
    sf_close(file);
    if (framesRead != info.frames || !readError.empty()) {
        return failed(path, readError.empty() ? "it ends before its last sample" : readError);
    }
    if (std::string(log).find("should be") != std::string::npos) {
        return failed(path, "it is shorter than its header says");
    }

    // Mono and stereo stay as they are; more channels are mixed down to mono.
    SoundSamples sound;
    sound.sampleRate = info.samplerate;
    const size_t frames = static_cast<size_t>(info.frames), channels = static_cast<size_t>(info.channels);
    sound.channels = info.channels <= 2 ? info.channels : 1;
    sound.samples.resize(frames * static_cast<size_t>(sound.channels));
    for (size_t frame = 0; frame < frames; ++frame) {
        if (sound.channels == info.channels) {
            for (size_t c = 0; c < channels; ++c)
                sound.samples[frame * channels + c] = toSample(interleaved[frame * channels + c]);
            continue;
        }
        float sum = 0.0f;
        for (size_t c = 0; c < channels; ++c) sum += interleaved[frame * channels + c];
        sound.samples[frame] = toSample(sum / static_cast<float>(channels));
    }
    return sound;
}

SoundSamples mixedToMono(const SoundSamples& sound)
{
    if (sound.channels <= 1)
        return sound;
    SoundSamples mono;
    mono.sampleRate = sound.sampleRate;
    mono.channels = 1;
    const size_t channels = static_cast<size_t>(sound.channels);
    mono.samples.resize(sound.samples.size() / channels);
    for (size_t frame = 0; frame < mono.samples.size(); ++frame) {
        int sum = 0;
        for (size_t c = 0; c < channels; ++c) sum += sound.samples[frame * channels + c];
        mono.samples[frame] = static_cast<int16_t>(sum / static_cast<int>(channels));
    }
    return mono;
}
