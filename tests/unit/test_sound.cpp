// The sound module against OpenAL Soft's loopback device: the test opens the sound system on
// it, plays test tones of known level through the module and renders the mix into memory on
// demand, exactly as many samples as the test listens for, far faster than they would play:
// when a sound starts, how loud it is, which channel a source on the right reaches, that the
// endings are at the listener, how far the eagle's voice fades, that a sound switched off is
// silent, a new day stops the old one and the crunch differs every play; that a pause, a new
// day and a stolen voice fade out without a step, a pause is silent, a restart while paused
// starts the new day only on resume, and a chirp stays put in the world when the camera turns.
// The sound's clock is the rendered time, so the chirps come at the pace of the samples, the
// first 14 s of a day, rendered with the generated sounds, never repeat themselves, and a
// modelled day's loudness and peak are measured against the mix plan. Also the reading of sound
// files, the variation of plays, the ambience's chirps and crossfade over the day, the files
// the game's events play and the mix's distance margin of the cry. No sound device and no
// OpenGL needed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <AL/alc.h>
#include <AL/alext.h>
#include <glm/gtc/matrix_transform.hpp>
#include <sndfile.h>
#include <unistd.h>

#include "GLTestContext.h"
#include "SoundLevels.h"
#include "game/GameEvents.h"
#include "globals.h"
#include "scene/Light.h"
#include "sound/AmbienceMix.h"
#include "sound/AmbienceScheduler.h"
#include "sound/SoundFile.h"
#include "sound/SoundSystem.h"
#include "sound/SoundVariation.h"

namespace fs = std::filesystem;

namespace {

const int RATE = 44100;
const float PI = 3.14159265f;

// ---- test sounds and their files ----

std::vector<float> tone(float seconds, float frequency, float amplitude)
{
    std::vector<float> samples(static_cast<size_t>(seconds * RATE));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = amplitude * std::sin(2.0f * PI * frequency * static_cast<float>(i) / RATE);
    return samples;
}

bool writeWave(const std::string& path, const std::vector<float>& samples, int channels = 1)
{
    SF_INFO info = {};
    info.samplerate = RATE;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return false;
    const sf_count_t frames = static_cast<sf_count_t>(samples.size() / static_cast<size_t>(channels));
    const bool written = sf_writef_float(file, samples.data(), frames) == frames;
    sf_close(file);
    return written;
}

// A recording read back: interleaved stereo frames.
struct Recording {
    int rate = 0;
    int channels = 0;
    std::vector<float> samples;
    size_t frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
    float at(size_t frame, int channel) const { return samples[frame * static_cast<size_t>(channels) + static_cast<size_t>(channel)]; }
    // RMS of one channel between two times (seconds).
    float rms(int channel, double from, double to) const
    {
        const size_t a = static_cast<size_t>(std::max(0.0, from) * rate);
        const size_t b = std::min(frames(), static_cast<size_t>(to * rate));
        double sum = 0.0;
        for (size_t f = a; f < b; ++f) sum += static_cast<double>(at(f, channel)) * at(f, channel);
        return b > a ? static_cast<float>(std::sqrt(sum / static_cast<double>(b - a))) : 0.0f;
    }
    float peak(double from, double to) const
    {
        float result = 0.0f;
        const size_t a = static_cast<size_t>(std::max(0.0, from) * rate);
        const size_t b = std::min(frames(), static_cast<size_t>(to * rate));
        for (size_t f = a; f < b; ++f)
            for (int c = 0; c < channels; ++c) result = std::max(result, std::fabs(at(f, c)));
        return result;
    }
    // The first time after from at which either channel exceeds the level; -1 when never.
    double onset(double from, float level) const
    {
        for (size_t f = static_cast<size_t>(from * rate); f < frames(); ++f)
            for (int c = 0; c < channels; ++c)
                if (std::fabs(at(f, c)) > level) return static_cast<double>(f) / rate;
        return -1.0;
    }
};

float decibels(float ratio) { return 20.0f * std::log10(std::max(ratio, 1e-9f)); }

// The largest step between neighbouring samples of either channel between two times.
float largestStep(const Recording& recording, double from, double to)
{
    float step = 0.0f;
    const size_t a = static_cast<size_t>(std::max(from, 0.0) * recording.rate) + 1;
    const size_t b = std::min(recording.frames(), static_cast<size_t>(to * recording.rate));
    for (size_t f = a; f < b; ++f)
        for (int c = 0; c < recording.channels; ++c) step = std::max(step, std::fabs(recording.at(f, c) - recording.at(f - 1, c)));
    return step;
}

// How long the left channel's level (each millisecond's largest magnitude) takes to fall from
// 90 % to 10 % of `level` after a time: a cut takes one millisecond, a ramp of 15-20 ms 12-16.
double fallTime(const Recording& recording, double from, float level)
{
    const size_t ms = static_cast<size_t>(recording.rate) / 1000;
    double high = -1.0;
    for (size_t start = static_cast<size_t>(from * recording.rate); start + ms < recording.frames(); start += ms) {
        float m = 0.0f;
        for (size_t f = start; f < start + ms; ++f) m = std::max(m, std::fabs(recording.at(f, 0)));
        const double t = static_cast<double>(start) / recording.rate;
        if (m >= 0.9f * level) high = t;
        if (m <= 0.1f * level && high >= 0.0) return t - high;
    }
    return -1.0;
}

// ---- the rendered output ----

// OpenAL Soft reads its configuration once, at its first use, so this one is in place before
// anything else touches OpenAL: it keeps a user's own configuration from turning on the
// head-related filters, which would change the levels and the panning the tests measure.
struct MixConfiguration {
    MixConfiguration() : path(binaryPath("sound-test-" + std::to_string(getpid()) + ".conf"))
    {
        std::ofstream(path) << "[general]\nhrtf = false\n";
        setenv("ALSOFT_CONF", path.c_str(), 1);
    }
    ~MixConfiguration() { std::remove(path.c_str()); }
    std::string path;
};

void pinMixConfiguration()
{
    static MixConfiguration configuration;
}

// OpenAL Soft's loopback device: the mix rendered into memory when asked, stereo 32-bit float
// at the test sounds' rate, as fast as the machine mixes rather than as fast as it plays. Its
// clock is the samples rendered so far: time 0 is the first of them. Owns the device; the
// sound system opened on it is cleaned up before close.
class LoopbackOutput {
public:
    LoopbackOutput() = default;
    ~LoopbackOutput() { close(); }
    LoopbackOutput(const LoopbackOutput&) = delete;
    LoopbackOutput& operator=(const LoopbackOutput&) = delete;

    // Opens the device for the format; the failure says why.
    testing::AssertionResult open()
    {
        if (alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") != ALC_TRUE)
            return testing::AssertionFailure() << "OpenAL has no loopback device (ALC_SOFT_loopback)";
        const auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        const auto formatSupported =
            reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
        renderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        if (openLoopback == nullptr || formatSupported == nullptr || renderSamples == nullptr)
            return testing::AssertionFailure() << "OpenAL names ALC_SOFT_loopback but gives not all of its functions";
        device = openLoopback(nullptr);
        if (device == nullptr)
            return testing::AssertionFailure() << "the loopback device did not open";
        if (formatSupported(device, RATE, ALC_STEREO_SOFT, ALC_FLOAT_SOFT) != ALC_TRUE)
            return testing::AssertionFailure() << "the loopback device renders no stereo float at " << RATE << " Hz";
        recording = Recording{};
        recording.rate = RATE;
        recording.channels = 2;
        return testing::AssertionSuccess();
    }
    // Closes the device; false when OpenAL no longer had it open (someone else closed it).
    bool close()
    {
        const bool closed = device != nullptr && alcCloseDevice(device) == ALC_TRUE;
        device = nullptr;
        return closed;
    }

    ALCdevice* handle() const { return device; }
    // The context's: the output format, and no head-related filters.
    const ALCint* attributes() const { return contextAttributes; }

    // Renders the mix up to `seconds` after time 0; nothing when it is there already.
    void renderUntil(double seconds)
    {
        const size_t target = static_cast<size_t>(std::llround(seconds * RATE));
        const size_t frames = recording.frames();
        if (device == nullptr || target <= frames)
            return;
        recording.samples.resize(target * 2);
        renderSamples(device, recording.samples.data() + frames * 2, static_cast<ALCsizei>(target - frames));
    }
    double now() const { return static_cast<double>(recording.frames()) / RATE; }
    const Recording& rendered() const { return recording; }

private:
    ALCdevice* device = nullptr;
    LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
    const ALCint contextAttributes[9] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                         ALC_FREQUENCY, RATE, ALC_HRTF_SOFT, ALC_FALSE, 0};
    Recording recording;
};

class SoundOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        pinMixConfiguration();
        folder = binaryPath("sound-test-" + std::to_string(getpid()));
        fs::create_directories(folder);
        // A 1 kHz tone at half of full scale for the carrot; a long 300 Hz tone for the eagle's
        // cry; the ambience a quiet 200 Hz hum (the day's bed) and silence (the night's bed and
        // every chirp). Every other sound is a short tone. Every variant alike.
        for (int n = 0; n < SOUND_COUNT; ++n)
            writeVariants(static_cast<SoundName>(n), tone(0.1f, 500.0f, 0.1f));
        writeVariants(SOUND_CARROT_GATHERED, tone(0.4f, 1000.0f, 0.5f));
        writeVariants(SOUND_EAGLE_CRY, tone(3.0f, 300.0f, 0.5f));
        writeVariants(SOUND_DAY_BED, tone(1.0f, 200.0f, ambienceLevel));
        for (SoundName quiet : {SOUND_NIGHT_BED, SOUND_BIRD_CHIRP, SOUND_CRICKET_CHIRP})
            writeVariants(quiet, std::vector<float>(RATE, 0.0f));
    }
    void TearDown() override
    {
        sound.cleanup();
        output.close();
        std::error_code error;
        fs::remove_all(folder, error);
    }

    std::string file(SoundName name, int variant = 0) const { return folder + "/" + soundVariantFileName(name, variant); }
    void writeVariants(SoundName name, const std::vector<float>& samples)
    {
        for (int v = 0; v < soundVariantCount(name); ++v) ASSERT_TRUE(writeWave(file(name, v), samples));
    }

    // Opens the sound system on the loopback output with the test sounds (or those of another
    // folder) and starts the day, all before the first rendered sample: the recording's time 0
    // is the day's start, and the sound's clock is the rendered time, so that its chirps come
    // at the pace of the samples.
    testing::AssertionResult start(const std::string& sounds = "", uint32_t seed = 7)
    {
        const testing::AssertionResult opened = output.open();
        if (!opened) return opened;
        if (!sound.open(output.handle(), output.attributes()))
            return testing::AssertionFailure() << "the sound system did not open on the loopback device";
        ALCint hrtf = ALC_TRUE;
        alcGetIntegerv(output.handle(), ALC_HRTF_SOFT, 1, &hrtf);
        if (hrtf != ALC_FALSE)
            return testing::AssertionFailure() << "the loopback device mixes through head-related filters";
        sound.setClock([this] { return output.now(); });
        sound.seedRandom(seed);
        sound.loadSounds(sounds.empty() ? folder : sounds);
        sound.startDay();
        return testing::AssertionSuccess();
    }
    // Renders the mix until the recording has run this long: the tests' clock.
    void renderUntil(double seconds) { output.renderUntil(seconds); }
    // Renders until then as the game's frames would, an update every frame (by default 60 a
    // second): the fades (a bed's fade in at the start of a day, a stop's fade out) step with
    // the updates.
    void framesUntil(double seconds, double frame = 1.0 / 60.0)
    {
        while (now() + 1e-9 < seconds) {
            renderUntil(std::min(seconds, now() + frame));
            sound.update({}, scene);
        }
    }
    double now() const { return output.now(); }
    // Closes the sound system and hands over what was rendered.
    Recording finish()
    {
        sound.cleanup();
        return output.rendered();
    }

    // The listener at the origin looking down -z with +x on its right, the sources at the
    // listener unless a test moves them.
    SoundScene scene;
    LoopbackOutput output;
    SoundSystem sound;   // after the output: cleaned up before the device closes
    std::string folder;
    const float ambienceLevel = 0.05f;
    // How far from a change of the mix its effect may be sought, either way: the mix takes a
    // change at the next sample it renders and the resampler's delay is a few samples, so this
    // is the margin that keeps every measuring window clear of a change's edge.
    const double latency = 0.1;
};

TEST_F(SoundOutput, APlayedSoundIsWrittenAtItsTimeAndLevel)
{
    scene.skunkPosition = glm::vec3(0.0f, 0.0f, -1.0f);   // straight ahead, inside the reference distance
    ASSERT_TRUE(start());
    framesUntil(0.6);
    const double asked = now();
    sound.update({GameEvent{GameEventType::CARROT_GATHERED}}, scene);
    const double played = now();
    renderUntil(1.4);
    const Recording recording = finish();
    ASSERT_EQ(recording.channels, 2);
    ASSERT_EQ(recording.rate, RATE);
    ASSERT_GT(recording.frames(), static_cast<size_t>(1.2 * RATE));

    // The tone starts when it was played, not before, within the output's latency.
    const double onset = recording.onset(0.1, 0.2f);
    ASSERT_GT(onset, 0.0) << "the tone never reached the file";
    EXPECT_GT(onset, asked - latency);
    EXPECT_LT(onset, played + latency);
    // Its level against the ambience's (the 200 Hz hum alone before it): both centred, so the
    // ratio of their levels in the file is the ratio in their files (0.5 against 0.05, plus
    // the hum under the tone): the sound at the skunk plays at full gain but for this play's
    // own variation.
    const float gain = std::pow(10.0f, sound.lastPlay().gainDb / 20.0f);
    EXPECT_LE(std::fabs(sound.lastPlay().gainDb), GAIN_SPREAD_DB);
    const float ambience = recording.rms(0, 0.2, asked - 0.05);   // faded in by then
    const float tone = recording.rms(0, onset + 0.05, onset + 0.3);
    EXPECT_NEAR(decibels(tone / ambience), decibels(std::hypot(0.5f * gain, ambienceLevel) / ambienceLevel), 0.5f);
    // A centred source: both channels alike, each between 3 and 6 dB under the source (the
    // centre of a pan law that keeps power or amplitude), the source being the file lifted by
    // the mix's gain.
    EXPECT_NEAR(decibels(recording.rms(1, onset + 0.05, onset + 0.3) / tone), 0.0f, 0.2f);
    const float toneInFile = 0.5f * gain * std::pow(10.0f, MIX_GAIN_DB / 20.0f) / std::sqrt(2.0f);
    EXPECT_LT(decibels(tone / toneInFile), -3.0f + 0.3f);
    EXPECT_GT(decibels(tone / toneInFile), -6.0f - 0.3f);
    // And it ends after its 0.4 s (at most 6 % longer for a lower pitch).
    EXPECT_LT(recording.peak(onset + 0.45, onset + 0.7), 0.2f);
}

// A source on one side is louder in that side's channel; straight ahead both are equal.
TEST_F(SoundOutput, ASourceToTheRightIsLouderInTheRightChannel)
{
    struct Case {
        const char* name;
        glm::vec3 skunk;
        float rightOverLeftDb;   // at least (or, for ahead, within 1 dB of 0)
    };
    const Case cases[] = {{"right", glm::vec3(5, 0, 0), 6.0f}, {"left", glm::vec3(-5, 0, 0), -6.0f},
                          {"ahead", glm::vec3(0, 0, -5), 0.0f}};
    ASSERT_TRUE(start());
    double at = 0.5;
    std::vector<double> playedAt;
    for (const Case& c : cases) {
        renderUntil(at);
        scene.skunkPosition = c.skunk;
        playedAt.push_back(now());
        sound.update({GameEvent{GameEventType::CARROT_GATHERED}}, scene);
        at += 0.8;
    }
    renderUntil(at);
    const Recording recording = finish();
    ASSERT_EQ(recording.channels, 2);
    for (size_t i = 0; i < playedAt.size(); ++i) {
        const Case& c = cases[i];
        const double from = playedAt[i] + latency + 0.05, to = playedAt[i] + 0.35;
        const float difference = decibels(recording.rms(1, from, to)) - decibels(recording.rms(0, from, to));
        if (c.rightOverLeftDb > 0.0f) EXPECT_GT(difference, c.rightOverLeftDb) << c.name;
        else if (c.rightOverLeftDb < 0.0f) EXPECT_LT(difference, c.rightOverLeftDb) << c.name;
        else EXPECT_NEAR(difference, 0.0f, 1.0f) << c.name;
    }
}

// The endings play at the listener, whatever the skunk's place: a mono ending with the skunk
// far to the right is centred and at full level; a stereo ending keeps its sides (the one here
// sounds on the left only). The eagle's voice fades with distance as the distance model says:
// 6 dB down at 150 units, not more.
TEST_F(SoundOutput, EndingsAtTheListenerAndTheEaglesVoiceFadesAsItsModelSays)
{
    writeVariants(SOUND_EATEN, tone(0.4f, 700.0f, 0.5f));
    std::vector<float> leftOnly;
    for (float s : tone(0.4f, 700.0f, 0.5f)) {
        leftOnly.push_back(s);
        leftOnly.push_back(0.0f);
    }
    ASSERT_TRUE(writeWave(file(SOUND_WON), leftOnly, 2));
    writeVariants(SOUND_EAGLE_CRY, tone(0.4f, 300.0f, 0.5f));
    ASSERT_TRUE(start());
    struct Play {
        const char* name;
        GameEvent event;
        glm::vec3 skunk, eagle;
        double at;
        float gainDb = 0.0f;
    };
    Play plays[] = {{"mono ending, skunk far right", {GameEventType::GAME_ENDED, GameEndCause::EATEN}, {40, 0, 0}, {0, 0, 0}, 0.4},
                    {"stereo ending, left only", {GameEventType::GAME_ENDED, GameEndCause::WON}, {40, 0, 0}, {0, 0, 0}, 1.0},
                    {"cry near", {GameEventType::DIVE_STARTED}, {0, 0, 0}, {0, 0, -1}, 1.6},
                    {"cry at 150 units", {GameEventType::DIVE_STARTED}, {0, 0, 0}, {0, 0, -150}, 2.2}};
    for (Play& play : plays) {
        renderUntil(play.at);
        scene.skunkPosition = play.skunk;
        scene.eaglePosition = play.eagle;
        play.at = now();
        sound.update({play.event}, scene);
        play.gainDb = sound.lastPlay().gainDb;
        // The endings keep their written pitch (they are in a key); the cry varies.
        if (play.event.type == GameEventType::GAME_ENDED) {
            EXPECT_EQ(sound.lastPlay().pitch, 1.0f) << play.name;
        }
    }
    renderUntil(2.9);
    const Recording recording = finish();
    ASSERT_EQ(recording.channels, 2);
    const auto level = [&](const Play& play, int channel) {
        return decibels(recording.rms(channel, play.at + latency + 0.05, play.at + 0.3)) - play.gainDb;
    };
    // The mono ending: centred, each channel 3 to 6 dB under the file's 0.5 / sqrt(2) lifted by
    // the mix's gain.
    const float inFile = decibels(0.5f / std::sqrt(2.0f)) + MIX_GAIN_DB;
    EXPECT_NEAR(level(plays[0], 1) - level(plays[0], 0), 0.0f, 1.0f) << plays[0].name;
    EXPECT_LT(level(plays[0], 0) - inFile, -3.0f + 0.5f) << plays[0].name;
    EXPECT_GT(level(plays[0], 0) - inFile, -6.0f - 0.5f) << plays[0].name;
    // The stereo ending: its left side in the left channel at the file's level lifted by the
    // mix's gain, the right channel holding only the ambience's hum (26 dB and more under it).
    EXPECT_NEAR(level(plays[1], 0), inFile, 1.0f) << plays[1].name;
    EXPECT_LT(level(plays[1], 1) - level(plays[1], 0), -20.0f) << plays[1].name;
    // The cry far against near, the ambience's hum beside both being 20 dB and more under them.
    const float fade = level(plays[3], 0) - level(plays[2], 0);
    EXPECT_NEAR(fade, gainToDb(distanceGain(distanceModel(SoundPlace::EAGLE), 150.0f)), 0.5f);
    EXPECT_GT(fade, -6.0f - 0.5f);
}

// Twenty crunches in a row, the generated files: never the same variant at the same pitch
// twice running, and each play's recording differs from the one before (its best match over
// small shifts in time stays well under a copy's).
TEST_F(SoundOutput, TwentyCrunchesAllDiffer)
{
    for (int v = 0; v < soundVariantCount(SOUND_CARROT_EATEN); ++v)
        fs::copy_file(sourcePath("data/sounds/") + soundVariantFileName(SOUND_CARROT_EATEN, v), file(SOUND_CARROT_EATEN, v),
                      fs::copy_options::overwrite_existing);
    writeVariants(SOUND_DAY_BED, std::vector<float>(RATE, 0.0f));
    ASSERT_TRUE(start());
    const int plays = 20;
    const double spacing = 0.6;
    std::vector<PlayChoice> choices;
    std::vector<double> playedAt;
    for (int n = 0; n < plays; ++n) {
        renderUntil(0.3 + spacing * n);
        playedAt.push_back(now());
        sound.update({GameEvent{GameEventType::CARROT_EATEN}}, scene);
        choices.push_back(sound.lastPlay());
    }
    renderUntil(0.3 + spacing * plays);
    const Recording recording = finish();
    ASSERT_EQ(recording.channels, 2);

    // Each play from its own onset, the left channel.
    std::vector<std::vector<float>> heard;
    for (int n = 0; n < plays; ++n) {
        const double onset = recording.onset(playedAt[static_cast<size_t>(n)] - latency, 0.005f);
        ASSERT_GT(onset, 0.0) << "play " << n << " never reached the file";
        std::vector<float> part;
        for (size_t f = static_cast<size_t>(onset * RATE); f < static_cast<size_t>((onset + 0.45) * RATE) && f < recording.frames(); ++f)
            part.push_back(recording.at(f, 0));
        heard.push_back(part);
    }
    // The best normalised correlation of b against a shifted by up to 20 ms either way.
    const auto bestMatch = [](const std::vector<float>& a, const std::vector<float>& b) {
        const long shift = RATE / 50, n = static_cast<long>(std::min(a.size(), b.size())) - shift;
        float best = 0.0f;
        for (long lag = -shift; lag <= shift; lag += 2) {
            double ab = 0.0, aa = 0.0, bb = 0.0;
            for (long i = shift; i < n; ++i) {
                const double x = a[static_cast<size_t>(i)], y = b[static_cast<size_t>(i + lag)];
                ab += x * y; aa += x * x; bb += y * y;
            }
            if (aa > 0.0 && bb > 0.0) best = std::max(best, static_cast<float>(ab / std::sqrt(aa * bb)));
        }
        return best;
    };
    for (int n = 1; n < plays; ++n) {
        const PlayChoice& a = choices[static_cast<size_t>(n - 1)];
        const PlayChoice& b = choices[static_cast<size_t>(n)];
        EXPECT_FALSE(a.variant == b.variant && a.pitch == b.pitch) << "plays " << n - 1 << " and " << n;
        EXPECT_LT(bestMatch(heard[static_cast<size_t>(n - 1)], heard[static_cast<size_t>(n)]), 0.9f) << "plays " << n - 1 << " and " << n;
    }
}

// Sound off (the M command): the output falls silent, ambience and events alike, and sound on
// brings the ambience back.
TEST_F(SoundOutput, SwitchedOffTheOutputIsSilent)
{
    ASSERT_TRUE(start());
    framesUntil(0.5);
    scene.enabled = false;
    sound.update({}, scene);
    const double offAt = now();
    renderUntil(0.8);
    sound.update({GameEvent{GameEventType::CARROT_GATHERED}, GameEvent{GameEventType::DIVE_STARTED}}, scene);
    renderUntil(1.5);
    scene.enabled = true;
    const double onAt = now();
    sound.update({}, scene);
    const double onDone = now();
    framesUntil(2.0);
    const Recording recording = finish();

    EXPECT_GT(recording.rms(0, 0.15, offAt), 0.5f * ambienceLevel / std::sqrt(2.0f) / std::sqrt(2.0f));
    // Each switch is sought a margin away from the sample it came at.
    EXPECT_EQ(recording.peak(offAt + latency, onAt - latency), 0.0f);
    EXPECT_GT(recording.rms(0, onDone + latency, 2.0), 0.5f * ambienceLevel / std::sqrt(2.0f) / std::sqrt(2.0f));
    // Sounds of events that came while off do not play on when sound comes back.
    EXPECT_LT(recording.peak(onDone + latency, 2.0), 0.2f);
}

// The player's volumes over the mix: the ambience's on the beds, the master on everything (at
// once, through the listener), the effects' on a one-shot that starts after it; the ambience
// at 0 silences the beds while an effect still sounds.
TEST_F(SoundOutput, TheVolumesScaleTheirGroupsAndTheMasterAll)
{
    scene.skunkPosition = glm::vec3(0.0f, 0.0f, -1.0f);
    ASSERT_TRUE(start());
    framesUntil(0.5);   // the day's beds fade in over the first updates
    const double halfAmbience = now();
    sound.setVolumes(1.0f, 1.0f, 0.5f);
    sound.update({}, scene);
    renderUntil(1.0);
    const double halfMaster = now();
    sound.setVolumes(0.5f, 1.0f, 0.5f);
    renderUntil(1.5);
    const double firstTone = now();
    sound.setVolumes(1.0f, 1.0f, 0.0f);
    sound.update({GameEvent{GameEventType::CARROT_GATHERED}}, scene);
    const float firstGainDb = sound.lastPlay().gainDb;
    renderUntil(2.2);
    const double secondTone = now();
    sound.setVolumes(1.0f, 0.5f, 0.0f);
    sound.update({GameEvent{GameEventType::CARROT_GATHERED}}, scene);
    const float secondGainDb = sound.lastPlay().gainDb;
    renderUntil(3.0);
    const Recording recording = finish();

    const float full = recording.rms(0, 0.1, halfAmbience - latency);
    ASSERT_GT(full, 0.0f);
    EXPECT_NEAR(decibels(recording.rms(0, halfAmbience + latency, halfMaster - latency) / full), -6.02f, 0.3f);
    EXPECT_NEAR(decibels(recording.rms(0, halfMaster + latency, firstTone - latency) / full), -12.04f, 0.3f);
    const double firstOnset = recording.onset(firstTone - latency, 0.1f);
    const double secondOnset = recording.onset(secondTone + 0.1, 0.1f);
    ASSERT_GT(firstOnset, 0.0);
    ASSERT_GT(secondOnset, secondTone);
    const float first = recording.rms(0, firstOnset + 0.05, firstOnset + 0.3);
    const float second = recording.rms(0, secondOnset + 0.05, secondOnset + 0.3);
    EXPECT_NEAR(decibels(second / first), -6.02f + (secondGainDb - firstGainDb), 0.5f);
    // After the second tone, with the ambience at 0: silence.
    EXPECT_LT(recording.peak(secondOnset + 0.5, 3.0), 1e-4f);
}

// A new day stops what the ended one still plays (the 3 s cry) and starts the ambience again.
TEST_F(SoundOutput, ANewDayStopsTheOldDaysSounds)
{
    ASSERT_TRUE(start());
    framesUntil(0.3);
    sound.update({GameEvent{GameEventType::DIVE_STARTED}}, scene);
    framesUntil(1.0);
    sound.update({GameEvent{GameEventType::GAME_ENDED, GameEndCause::EATEN}, GameEvent{GameEventType::DAY_STARTED}}, scene);
    const double restartAt = now();
    framesUntil(1.8);
    const Recording recording = finish();
    EXPECT_GT(recording.peak(0.3 + latency, restartAt), 0.3f);   // the cry played
    EXPECT_LT(recording.peak(restartAt + latency, 1.8), 0.2f);   // and stopped with the day
    // faded, not cut: no step larger than its own (and the ending's, a 500 Hz tone of 0.1 at
    // most 1.5 dB up, begun and faded with it), over 12 ms and more
    const float ownStep = largestStep(recording, 0.5, restartAt), endingStep = 2.0f * PI * 500.0f * 0.1f * 1.19f / RATE;
    EXPECT_LE(largestStep(recording, restartAt - 0.01, restartAt + latency), ownStep * 1.05f + endingStep);
    EXPECT_GE(fallTime(recording, restartAt - 0.01, recording.peak(0.5, restartAt)), 0.012);
    EXPECT_GT(recording.rms(0, restartAt + latency, 1.8), 0.5f * ambienceLevel / std::sqrt(2.0f) / std::sqrt(2.0f));
}

// A cricket's chirp (here a 0.4 s tone) sounds from its place in the world: the camera
// turned half round while it plays swaps the sides it is heard on, where a chirp placed
// around the listener's own axes would stay on the same side.
TEST_F(SoundOutput, AChirpStaysPutWhenTheCameraTurns)
{
    writeVariants(SOUND_DAY_BED, std::vector<float>(RATE, 0.0f));
    writeVariants(SOUND_CRICKET_CHIRP, tone(0.4f, 3000.0f, 0.5f));
    scene.dayFraction = 0.9f;   // the night: the crickets alone
    ASSERT_TRUE(start("", 11));
    double onset = -1.0;
    while (onset < 0.0 && now() < 5.0) {
        framesUntil(now() + 1.0 / 60.0);
        onset = output.rendered().onset(0.0, 0.01f);
    }
    ASSERT_GT(onset, 0.0) << "no cricket chirped";
    framesUntil(onset + 0.15);
    const double turnedAt = now();
    scene.cameraPose = glm::rotate(glm::mat4(1.0f), 3.14159265f, glm::vec3(0.0f, 1.0f, 0.0f));
    framesUntil(onset + 0.38);
    const Recording recording = finish();
    const auto balance = [&](double from, double to) {
        return decibels(recording.rms(1, from, to)) - decibels(recording.rms(0, from, to));
    };
    const float before = balance(onset + 0.02, turnedAt - 0.01), after = balance(turnedAt + latency, onset + 0.37);
    std::printf("the chirp from %.2f s: right over left %+.1f dB, after the camera's half turn %+.1f dB\n", onset, before, after);
    ASSERT_GT(std::fabs(before), 3.0f) << "the cricket sits too nearly ahead or behind to tell";
    EXPECT_LT(before * after, 0.0f) << "the chirp turned with the camera";
    EXPECT_NEAR(after, -before, 2.0f);
}

// ---- no clicks ----

// A pause during the cry (here a long 300 Hz tone) fades it out, without a step larger than
// the tone's own, over 12 ms and more; the pause is silent; the resume fades the cry back in,
// again without a step. The game's frames update the sound throughout: 60 a second, and 5 a
// second (a frame longer than the whole ramp, which must not turn the fade into a cut).
TEST_F(SoundOutput, APauseDuringACryFadesOutHoldsSilenceAndFadesBackIn)
{
    writeVariants(SOUND_DAY_BED, std::vector<float>(RATE, 0.0f));
    for (double frame : {1.0 / 60.0, 0.2}) {
        SCOPED_TRACE("frames of " + std::to_string(frame) + " s");
        sound.cleanup();
        output.close();
        ASSERT_TRUE(start());
        framesUntil(0.3, frame);
        sound.update({GameEvent{GameEventType::DIVE_STARTED}}, scene);
        framesUntil(0.8, frame);
        const double pausedAt = now();
        sound.setPaused(true);
        framesUntil(1.5, frame);
        const double resumedAt = now();
        sound.setPaused(false);
        framesUntil(2.2, frame);
        const Recording recording = finish();

        const float level = recording.peak(0.6, pausedAt);
        const float ownStep = largestStep(recording, 0.6, pausedAt);
        ASSERT_GT(level, 0.2f) << "the cry did not play";
        const double fall = fallTime(recording, pausedAt - 0.01, level);
        const float pauseStep = largestStep(recording, pausedAt - 0.01, pausedAt + 0.5);
        const float resumeStep = largestStep(recording, resumedAt - 0.01, resumedAt + 0.5);
        std::printf("frames of %.3f s: the cry's level %.3f, its own largest step %.4f; on pause the largest step %.4f "
                    "and the fall from 90 %% to 10 %% %.1f ms; on resume the largest step %.4f\n",
                    frame, level, ownStep, pauseStep, 1000.0 * fall, resumeStep);
        EXPECT_LE(pauseStep, ownStep * 1.05f);
        EXPECT_GE(fall, 0.012);
        EXPECT_LT(fall, 0.06);
        EXPECT_LT(recording.peak(pausedAt + 0.5, resumedAt), 1e-6f) << "sound during the pause";
        EXPECT_LE(resumeStep, ownStep * 1.05f);
        EXPECT_GT(recording.peak(resumedAt + 0.5, 2.2), 0.9f * level) << "the cry did not come back";
    }
}

// A ninth sound while eight play takes the oldest one's place: the oldest (the cry, a long
// 300 Hz tone, under seven silent sprays) fades out rather than stopping mid-waveform.
TEST_F(SoundOutput, AStolenVoiceFadesOut)
{
    writeVariants(SOUND_DAY_BED, std::vector<float>(RATE, 0.0f));
    writeVariants(SOUND_SPRAY, std::vector<float>(3 * RATE, 0.0f));
    ASSERT_TRUE(start());
    framesUntil(0.2);
    sound.update({GameEvent{GameEventType::DIVE_STARTED}}, scene);
    for (int n = 0; n < 7; ++n) {
        framesUntil(0.3 + 0.05 * n);
        sound.update({GameEvent{GameEventType::SPRAY}}, scene);
    }
    framesUntil(0.8);
    const double stolenAt = now();
    sound.update({GameEvent{GameEventType::SPRAY}}, scene);
    framesUntil(1.2);
    const Recording recording = finish();
    const float level = recording.peak(0.4, stolenAt), ownStep = largestStep(recording, 0.4, stolenAt);
    ASSERT_GT(level, 0.2f) << "the cry did not play";
    EXPECT_LT(recording.peak(stolenAt + latency, 1.2), 1e-6f) << "the cry kept its voice";
    EXPECT_LE(largestStep(recording, stolenAt - 0.01, stolenAt + latency), ownStep * 1.05f);
    EXPECT_GE(fallTime(recording, stolenAt - 0.01, level), 0.012);
}

// The chirps' sources are reused, the oldest first, when more chirps sound than there are
// sources: with every cricket's chirp a 4 s, 200 Hz tone of 0.5, eight seconds of night keep
// ten and more sounding at once, and every reuse fades the old chirp out. No step of the mix
// exceeds what its sources' own waves give (each tone at most 0.5 x 2 pi 200 / 44100 a
// sample, at most ten at once); a cut of one would step by up to its level.
TEST_F(SoundOutput, AReusedChirpSourceFadesOut)
{
    writeVariants(SOUND_DAY_BED, std::vector<float>(RATE, 0.0f));
    writeVariants(SOUND_NIGHT_BED, std::vector<float>(RATE, 0.0f));
    writeVariants(SOUND_CRICKET_CHIRP, tone(4.0f, 200.0f, 0.5f));
    scene.dayFraction = 0.9f;
    ASSERT_TRUE(start());
    framesUntil(8.0);
    const Recording recording = finish();
    const float oneTone = 0.5f * 2.0f * PI * 200.0f / RATE;
    const float step = largestStep(recording, 0.0, 8.0);
    std::printf("the largest step %.4f, one tone's at most %.4f\n", step, oneTone);
    ASSERT_GT(recording.peak(6.0, 8.0), 0.1f) << "the crickets did not chirp";
    EXPECT_LE(step, 10.0f * oneTone * 1.05f);
}

// A sound that ends while a pause fades it is over, not held: the resume does not play it
// again from its start (the spray, a 0.1 s tone, paused 80 ms in).
TEST_F(SoundOutput, ASoundEndingDuringThePausesFadeIsNotPlayedAgain)
{
    writeVariants(SOUND_DAY_BED, std::vector<float>(RATE, 0.0f));
    ASSERT_TRUE(start());
    framesUntil(0.2);
    sound.update({GameEvent{GameEventType::SPRAY}}, scene);
    framesUntil(0.28);
    sound.setPaused(true);
    framesUntil(0.6);
    const double resumedAt = now();
    sound.setPaused(false);
    framesUntil(1.0);
    const Recording recording = finish();
    ASSERT_GT(recording.peak(0.2, 0.28), 0.02f) << "the spray did not play";
    EXPECT_LT(recording.peak(resumedAt, 1.0), 1e-6f) << "the spray played again on resume";
}

// A restart while paused: the pause stays silent, and the resume starts the new day's beds
// from their start (the day's bed here is silent for its first half second, then a hum) and
// not what the pause held (the old day's cry, the bed mid-hum).
TEST_F(SoundOutput, ARestartWhilePausedStaysSilentAndStartsTheNewDayOnResume)
{
    std::vector<float> bed(RATE / 2, 0.0f);
    const std::vector<float> hum = tone(0.5f, 200.0f, ambienceLevel);
    bed.insert(bed.end(), hum.begin(), hum.end());
    writeVariants(SOUND_DAY_BED, bed);
    ASSERT_TRUE(start());
    framesUntil(0.3);
    sound.update({GameEvent{GameEventType::DIVE_STARTED}}, scene);
    framesUntil(0.7);   // the cry over the bed's hum
    const double pausedAt = now();
    sound.setPaused(true);
    framesUntil(0.9);
    sound.update({GameEvent{GameEventType::DAY_STARTED}}, scene);
    framesUntil(1.5);
    const double resumedAt = now();
    sound.setPaused(false);
    framesUntil(2.2);
    const Recording recording = finish();

    ASSERT_GT(recording.peak(0.5, pausedAt), 0.2f) << "the cry did not play";
    const float ownStep = largestStep(recording, 0.5, pausedAt);
    EXPECT_LE(largestStep(recording, pausedAt - 0.01, resumedAt + 0.1), ownStep * 1.05f);
    EXPECT_LT(recording.peak(pausedAt + 0.06, resumedAt), 1e-6f) << "sound during the pause";
    // After the resume: the new bed's silent start, no cry, then its hum.
    EXPECT_LT(recording.peak(resumedAt + latency, resumedAt + 0.45), 1e-3f) << "the held sounds played on";
    EXPECT_GT(recording.rms(0, resumedAt + 0.5 + latency, resumedAt + 0.95), 0.5f * ambienceLevel / std::sqrt(2.0f) / std::sqrt(2.0f));
}

// A sound whose file is missing or damaged: one ERROR line naming it, and it stays silent
// while the others play.
TEST_F(SoundOutput, AMissingSoundIsNamedOnceAndStaysSilent)
{
    fs::remove(file(SOUND_CARROT_GATHERED));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(start());
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors, "ERROR in SoundFile: could not read sound file '" + file(SOUND_CARROT_GATHERED) +
                          "': System error : No such file or directory.\n");
    EXPECT_FALSE(sound.hasSound(SOUND_CARROT_GATHERED));
    EXPECT_TRUE(sound.hasSound(SOUND_EAGLE_CRY));
    renderUntil(0.3);
    const double asked = now();
    sound.update({GameEvent{GameEventType::CARROT_GATHERED}}, scene);
    renderUntil(0.8);
    const Recording recording = finish();
    EXPECT_LT(recording.peak(asked, 0.8), 0.2f);
}

// The device a sound system is opened on stays its opener's: cleanup leaves it open for its
// opener to close. Opened on no device, it says so in one line and stays closed.
TEST_F(SoundOutput, AGivenDeviceIsLeftToItsOpener)
{
    ASSERT_TRUE(start());
    renderUntil(0.2);
    // OpenAL Soft looks a device to close up in its list of open ones, and 1.19 reads past an
    // empty list: another device is open throughout (opened first, so that it cannot take a
    // closed device's place in memory), and a device closed already is refused.
    LoopbackOutput another;
    ASSERT_TRUE(another.open());
    sound.cleanup();
    EXPECT_FALSE(sound.isOpen());
    EXPECT_TRUE(output.close()) << "the sound system closed the device it was given";
    EXPECT_TRUE(another.close());

    testing::internal::CaptureStderr();
    EXPECT_FALSE(sound.open(nullptr, nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "SOUND UNAVAILABLE: no audio output device was given\n");
    EXPECT_FALSE(sound.isOpen());
}

// The chirps come in the rendered time: with a bird's call a short 3 kHz tone and both beds
// silent, twelve rendered seconds at noon, updated 60 times a rendered second as the game's
// frames would, hold the birds' chirps at the scheduler's pace (about one a second, 0.5 to 2)
// and throughout, not only in the first moments. On the wall's clock those twelve seconds
// render in a fraction of one, and about as many chirps as fit in that fraction would sound.
TEST_F(SoundOutput, TheChirpsComeAtThePaceOfTheRenderedTime)
{
    writeVariants(SOUND_DAY_BED, std::vector<float>(RATE, 0.0f));
    writeVariants(SOUND_BIRD_CHIRP, tone(0.05f, 3000.0f, 0.5f));
    ASSERT_TRUE(start());
    scene.dayFraction = 0.25f;
    const double seconds = 12.0;
    for (int frame = 1; frame <= static_cast<int>(seconds * 60.0); ++frame) {
        renderUntil(frame / 60.0);
        sound.update({}, scene);
    }
    const Recording recording = finish();
    ASSERT_EQ(recording.channels, 2);

    // A chirp is a stretch of sound after 30 ms and more of silence (its tone crosses zero
    // every sixth of a millisecond; the quickest answer comes 0.15 s after a call). The
    // quietest, 6 dB down at 25 units, is about 0.03 at its peak.
    std::vector<double> chirps;
    const size_t quiet = RATE * 30 / 1000;
    size_t lastLoud = 0;
    bool heardAny = false;
    for (size_t f = 0; f < recording.frames(); ++f) {
        if (std::max(std::fabs(recording.at(f, 0)), std::fabs(recording.at(f, 1))) < 0.005f) continue;
        if (!heardAny || f - lastLoud > quiet) chirps.push_back(static_cast<double>(f) / RATE);
        heardAny = true;
        lastLoud = f;
    }
    int perThird[3] = {};
    for (double at : chirps) ++perThird[std::min(2, static_cast<int>(at / (seconds / 3.0)))];
    std::printf("%zu chirps in %.0f rendered seconds (%d, %d and %d in each third)\n", chirps.size(), seconds,
                perThird[0], perThird[1], perThird[2]);
    EXPECT_GE(chirps.size(), static_cast<size_t>(0.5 * seconds * 0.8));
    EXPECT_LE(chirps.size(), static_cast<size_t>(2.0 * seconds * 1.25));
    for (int third = 0; third < 3; ++third) EXPECT_GE(perThird[third], 1) << "third " << third;
}

// ---- repetition in the mix ----

// An in-place radix-2 FFT (unnormalised both ways) of a power-of-two length. The butterflies
// take their turns from one table, exact to the last bit rather than a running product's, and
// are spelt out on the parts, which runs about half as fast again here: the correlation below
// takes two dozen transforms of half a million points for each 14 s it hears.
void fft(std::vector<std::complex<double>>& a, bool inverse)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // The turns of the largest butterfly; a smaller one takes every (n / length)-th.
    std::vector<double> cosines(n / 2), sines(n / 2);
    for (size_t k = 0; k < n / 2; ++k) {
        const double angle = (inverse ? 2.0 : -2.0) * 3.14159265358979 * static_cast<double>(k) / static_cast<double>(n);
        cosines[k] = std::cos(angle);
        sines[k] = std::sin(angle);
    }
    for (size_t length = 2; length <= n; length <<= 1) {
        const size_t half = length / 2, stride = n / length;
        for (size_t i = 0; i < n; i += length) {
            std::complex<double>* low = &a[i];
            std::complex<double>* high = &a[i + half];
            for (size_t k = 0; k < half; ++k) {
                const double c = cosines[k * stride], s = sines[k * stride];
                const double xr = high[k].real(), xi = high[k].imag(), ur = low[k].real(), ui = low[k].imag();
                const double vr = xr * c - xi * s, vi = xr * s + xi * c;
                low[k] = std::complex<double>(ur + vr, ui + vi);
                high[k] = std::complex<double>(ur - vr, ui - vi);
            }
        }
    }
}

// The highest normalised correlation of any `window`-long stretch of x starting at one of
// `starts` with the same length of x between `minLag` and `maxLag` samples later (every
// lag, through the FFT), and where it was.
struct Repeat {
    double correlation = 0.0, at = 0.0, lag = 0.0;   // seconds for at and lag
};
Repeat strongestRepeat(const std::vector<float>& x, int rate, size_t window, size_t minLag, size_t maxLag, size_t startStep)
{
    std::vector<size_t> starts;
    for (size_t start = 0; start + minLag + window <= x.size(); start += startStep) starts.push_back(start);
    Repeat best;
    // Two starts at a time, both real: the first's samples are the real parts of a transform,
    // the second's the imaginary ones, and the two spectra are parted again by symmetry.
    for (size_t pair = 0; pair < starts.size(); pair += 2) {
        const size_t count = std::min<size_t>(2, starts.size() - pair);
        size_t from[2] = {}, to[2] = {};
        size_t n = 1;
        for (size_t s = 0; s < count; ++s) {
            from[s] = starts[pair + s] + minLag;
            to[s] = std::min(x.size(), starts[pair + s] + maxLag + window);
            // A circular correlation as long as the compared part: the lags sought never wrap.
            while (n < to[s] - from[s]) n <<= 1;
        }
        std::vector<std::complex<double>> a(n), b(n);
        double aa[2] = {};
        for (size_t s = 0; s < count; ++s) {
            const auto put = [s](std::complex<double>& z, float value) {
                z = s == 0 ? std::complex<double>(value, z.imag()) : std::complex<double>(z.real(), value);
            };
            for (size_t i = 0; i < window; ++i) {
                const float value = x[starts[pair + s] + i];
                put(a[i], value);
                aa[s] += static_cast<double>(value) * value;
            }
            for (size_t i = from[s]; i < to[s]; ++i) put(b[i - from[s]], x[i]);
        }
        fft(a, false);
        fft(b, false);
        // The first's spectrum is the transform's even part, the second's its odd part over i;
        // each compared part's spectrum times its stretch's conjugate is their correlation's,
        // and the second goes back as the imaginary part.
        std::vector<std::complex<double>> product(n);
        const std::complex<double> imaginary(0.0, 1.0);
        for (size_t k = 0; k < n; ++k) {
            const size_t mirror = (n - k) % n;
            const std::complex<double> a0 = 0.5 * (a[k] + std::conj(a[mirror]));
            const std::complex<double> a1 = -0.5 * imaginary * (a[k] - std::conj(a[mirror]));
            const std::complex<double> b0 = 0.5 * (b[k] + std::conj(b[mirror]));
            const std::complex<double> b1 = -0.5 * imaginary * (b[k] - std::conj(b[mirror]));
            product[k] = b0 * std::conj(a0) + imaginary * (b1 * std::conj(a1));
        }
        fft(product, true);
        for (size_t s = 0; s < count; ++s) {
            // The energy of each compared stretch from a running sum.
            const size_t lags = to[s] - from[s] - window + 1;
            double bb = 0.0;
            for (size_t j = 0; j < window; ++j) bb += static_cast<double>(x[from[s] + j]) * x[from[s] + j];
            for (size_t k = 0; k < lags; ++k) {
                if (k > 0) bb += static_cast<double>(x[from[s] + k + window - 1]) * x[from[s] + k + window - 1] -
                                 static_cast<double>(x[from[s] + k - 1]) * x[from[s] + k - 1];
                const double sum = s == 0 ? product[k].real() : product[k].imag();
                const double c = aa[s] > 0.0 && bb > 0.0 ? sum / static_cast<double>(n) / std::sqrt(aa[s] * bb) : 0.0;
                if (c > best.correlation)
                    best = Repeat{c, static_cast<double>(starts[pair + s]) / rate, static_cast<double>(minLag + k) / rate};
            }
        }
    }
    return best;
}

// The first 14 s of a day as the game plays them with no input: the day started, then 60
// updates a rendered second, the sun advanced by each as the game's steps advance it (a new
// day's sun starts in the last quarter of the night, so these seconds are the night's bed and
// its crickets), the listener where the start's camera stands and no event.
class AmbienceOfADay : public SoundOutput {
protected:
    // The first 14 s heard with the sounds of a folder: the two channels' mean. Prints how
    // long the render took.
    std::vector<float> firstFourteenSeconds(const std::string& sounds, uint32_t seed)
    {
        const size_t length = static_cast<size_t>(14 * RATE);
        const testing::AssertionResult started = start(sounds, seed);
        if (!started) {
            ADD_FAILURE() << started.message();
            return {};
        }
        // The start's camera: 5 units back from the skunk along its first gaze, looking at a
        // point 1 unit over it. The ambience plays around the listener, wherever that is.
        const glm::vec3 skunk(playerStartMatrix[3]), up(0.0f, 1.0f, 0.0f);
        const glm::vec3 eye = skunk - 5.0f * glm::normalize(glm::vec3(0.0f, -2.0f, -6.0f));
        SoundScene day;
        day.cameraPose = glm::inverse(glm::lookAt(eye, skunk + up, up));
        day.skunkPosition = skunk;
        day.eaglePosition = glm::vec3(eagleStartMatrix[3]);
        // The game's sun: a 60 s cycle (its colours and path do not change its time of day).
        Light sun(glm::mat4(1.0f), glm::vec3(0.0f), glm::vec3(1.0f), glm::vec3(1.0f), 60.0f);
        const float firstFraction = sun.dayFraction();
        const auto began = std::chrono::steady_clock::now();
        for (int frame = 1; static_cast<size_t>(frame) * RATE / 60 < length; ++frame) {
            renderUntil(frame / 60.0);
            sun.advance(1.0f / 60.0f);
            day.dayFraction = sun.dayFraction();
            sound.update({}, day);
        }
        renderUntil(14.0);
        const double rendering = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        const Recording recording = finish();
        output.close();
        std::printf("seed %u: 14 s rendered in %.3f s, the day fraction from %.3f to %.3f\n", seed, rendering, firstFraction,
                    day.dayFraction);
        if (recording.frames() < length) return {};
        std::vector<float> mix(length);
        for (size_t f = 0; f < length; ++f) mix[f] = 0.5f * (recording.at(f, 0) + recording.at(f, 1));
        return mix;
    }

    // No 4 s stretch, starting every half second, matches the same length 3 to 8 s later
    // above 0.5; and the stretch is not silence, which would repeat nothing.
    void expectNoRepeat(const std::vector<float>& heard, const char* what, float quietestDb)
    {
        ASSERT_EQ(heard.size(), static_cast<size_t>(14 * RATE)) << what;
        const Recording mono{RATE, 1, heard};
        const auto began = std::chrono::steady_clock::now();
        const Repeat repeat = strongestRepeat(heard, RATE, 4 * RATE, 3 * RATE, 8 * RATE, RATE / 2);
        const double comparing = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        std::printf("  %s: RMS %.1f dBFS; strongest repeat %.2f (the 4 s from %.1f s, %.3f s later), compared in %.2f s\n",
                    what, decibels(mono.rms(0, 0.0, 14.0)), repeat.correlation, repeat.at, repeat.lag, comparing);
        for (double from = 0.0; from < 14.0; from += 2.0)
            EXPECT_GT(decibels(mono.rms(0, from, from + 2.0)), quietestDb) << what << ", " << from << " s";
        EXPECT_LE(repeat.correlation, 0.5) << what;
    }
};

// The mix with the generated sounds does not repeat within its first 14 s (with the night's
// bed cut to an 8 s loop it matches 0.98 at 8 s); nor do its chirps alone, the beds silenced,
// whose repeats the bed's level would hide (crickets that chirp one song at one pitch and
// pace match 1.00 at a multiple of it alone, 0.08 under the bed). The built game's wave-file
// output was once checked this way; rendered here, 14 s take a hundredth of their time, and
// two seeds are heard instead of one.
TEST_F(AmbienceOfADay, TheFirstFourteenSecondsOfADayDoNotRepeat)
{
    const std::string generated = sourcePath("data/sounds");
    for (int n = 0; n < SOUND_COUNT; ++n) {
        const SoundName name = static_cast<SoundName>(n);
        for (int v = 0; v < soundVariantCount(name); ++v)
            fs::copy_file(generated + "/" + soundVariantFileName(name, v), file(name, v), fs::copy_options::overwrite_existing);
    }
    for (SoundName bed : {SOUND_DAY_BED, SOUND_NIGHT_BED}) {
        std::vector<float> silence(2 * RATE, 0.0f);
        ASSERT_TRUE(writeWave(file(bed), silence, 2));
    }
    for (uint32_t seed : {7u, 2024u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        expectNoRepeat(firstFourteenSeconds(generated, seed), "the mix", -55.0f);
        expectNoRepeat(firstFourteenSeconds(folder, seed), "its chirps alone", -80.0f);
    }
}

// ---- the loudness of a modelled day ----

// A whole 60 s day as the game's rules make it, rendered with the generated sounds: the sun's
// day from the game's start, the listener behind the skunk (6 units away, the skunk's sounds
// at their reference), ten carrots gathered 3-5 s apart from the 4th to the 8th second on,
// each eaten 1.75 s later, a sprint now and then and one spray, dives every 15-25 s from the
// eagle's circle 30-60 units away with the retreat 3-6 s after, and the won ending at 55 s.
// Heard whole, the effects alone (the beds and chirps silenced) and the ambience alone (no
// event), each as the broadcast meter's integrated loudness.
class ModelledDay : public SoundOutput {
protected:
    struct Timed {
        double at;
        GameEvent event;
    };
    static std::vector<Timed> dayOfEvents(uint32_t seed)
    {
        std::mt19937 engine(seed);
        const auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(engine); };
        std::vector<Timed> events;
        double t = uniform(4.0, 8.0);
        for (int carrot = 0; carrot < 10 && t < 52.0; ++carrot, t += uniform(3.0, 5.0)) {
            events.push_back({t, GameEvent{GameEventType::CARROT_GATHERED}});
            events.push_back({t + 1.75, GameEvent{GameEventType::CARROT_EATEN}});
        }
        for (double sprint = uniform(5.0, 15.0); sprint < 50.0; sprint += uniform(8.0, 16.0))
            events.push_back({sprint, GameEvent{GameEventType::SPRINT_STARTED}});
        for (double dive = uniform(15.0, 25.0); dive < 52.0; dive += uniform(15.0, 25.0)) {
            events.push_back({dive, GameEvent{GameEventType::DIVE_STARTED}});
            events.push_back({dive + uniform(3.0, 6.0), GameEvent{GameEventType::EAGLE_RETREAT}});
        }
        events.push_back({uniform(20.0, 40.0), GameEvent{GameEventType::SPRAY}});
        events.push_back({55.0, GameEvent{GameEventType::GAME_ENDED, GameEndCause::WON}});
        std::stable_sort(events.begin(), events.end(), [](const Timed& a, const Timed& b) { return a.at < b.at; });
        return events;
    }

    // The day's recording (stereo), with or without its events, from the sounds of a folder.
    std::vector<float> hear(const std::string& sounds, uint32_t seed, bool withEvents)
    {
        const testing::AssertionResult started = start(sounds, seed);
        if (!started) {
            ADD_FAILURE() << started.message();
            return {};
        }
        std::vector<Timed> events = withEvents ? dayOfEvents(seed) : std::vector<Timed>{};
        std::mt19937 engine(seed + 100);
        SoundScene day;
        const glm::vec3 skunk(0.0f), eye(0.0f, 2.0f, 5.65f);
        day.cameraPose = glm::inverse(glm::lookAt(eye, skunk + glm::vec3(0, 1, 0), glm::vec3(0, 1, 0)));
        day.skunkPosition = skunk;
        Light sun(glm::mat4(1.0f), glm::vec3(0.0f), glm::vec3(1.0f), glm::vec3(1.0f), 60.0f);
        size_t next = 0;
        for (int frame = 1; frame <= 60 * 60; ++frame) {
            renderUntil(frame / 60.0);
            sun.advance(1.0f / 60.0f);
            day.dayFraction = sun.dayFraction();
            std::vector<GameEvent> due;
            for (; next < events.size() && events[next].at <= now(); ++next) {
                if (events[next].event.type == GameEventType::DIVE_STARTED) {
                    const float angle = std::uniform_real_distribution<float>(0.0f, 6.2831853f)(engine);
                    const float away = std::uniform_real_distribution<float>(30.0f, 60.0f)(engine);
                    day.eaglePosition = eye + away * glm::normalize(glm::vec3(std::cos(angle), 0.7f, std::sin(angle)));
                }
                due.push_back(events[next].event);
            }
            sound.update(due, day);
        }
        Recording recording = finish();
        output.close();
        return recording.samples;
    }
};

TEST_F(ModelledDay, ADayAtAListeningLevelWithHeadroomAndTheAmbienceUnderTheEffects)
{
    // The generated sounds, and a copy with silent beds and chirps for the effects alone.
    const std::string generated = sourcePath("data/sounds");
    for (int n = 0; n < SOUND_COUNT; ++n) {
        const SoundName name = static_cast<SoundName>(n);
        for (int v = 0; v < soundVariantCount(name); ++v) {
            if (name == SOUND_DAY_BED || name == SOUND_NIGHT_BED)
                ASSERT_TRUE(writeWave(file(name, v), std::vector<float>(4 * RATE, 0.0f), 2));
            else if (name == SOUND_BIRD_CHIRP || name == SOUND_CRICKET_CHIRP)
                ASSERT_TRUE(writeWave(file(name, v), std::vector<float>(RATE / 10, 0.0f)));
            else
                fs::copy_file(generated + "/" + soundVariantFileName(name, v), file(name, v), fs::copy_options::overwrite_existing);
        }
    }
    const auto began = std::chrono::steady_clock::now();
    for (uint32_t seed : {3u, 17u, 2024u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::vector<float> day = hear(generated, seed, true);
        const float whole = integratedLoudness(day, 2, RATE);
        float peak = 0.0f;
        for (float s : day) peak = std::max(peak, std::fabs(s));
        const float effects = integratedLoudness(hear(folder, seed, true), 2, RATE);
        const float ambience = integratedLoudness(hear(generated, seed, false), 2, RATE);
        std::printf("seed %u: the day %.1f LUFS (peak %.1f dBFS), its effects %.1f, its ambience %.1f (%.1f LU under the effects)\n",
                    seed, whole, decibels(peak), effects, ambience, effects - ambience);
        // The plan (docs/sound.md): the day at -23 LUFS or louder, its effects 2-3 LU over it
        // (the meter's gate lets the ambience's gusts and chirps in, and they weigh the day
        // down), the ambience 10 LU and more under the effects; and the summed mix, rendered
        // in float so that nothing hides an over, peaks at -1 dBFS or lower.
        EXPECT_GE(effects, -21.0f);
        EXPECT_LE(effects, -18.5f);
        EXPECT_GE(whole, -23.0f);
        EXPECT_LE(whole, effects + 0.5f);
        EXPECT_GE(effects - ambience, 10.0f);
        EXPECT_LE(decibels(peak), -1.0f);
    }
    std::printf("three days of 60 s heard three ways in %.1f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
}

// ---- reading sound files ----

// Stereo stays stereo (for the sounds at the listener); the mix-down to mono (for placed
// sources) is the channels' mean; more than two channels are mixed down on reading.
TEST(SoundFile, ReadsMonoAndStereoAndMixesDown)
{
    const std::string path = binaryPath("sound-file-" + std::to_string(getpid()) + ".wav");
    ASSERT_TRUE(writeWave(path, {0.5f, 0.5f, 0.25f, -0.25f, -1.0f, 0.0f}, 2));
    const SoundSamples stereo = readSoundFile(path);
    EXPECT_EQ(stereo.sampleRate, RATE);
    ASSERT_EQ(stereo.channels, 2);
    ASSERT_EQ(stereo.samples.size(), 6u);
    EXPECT_NEAR(stereo.samples[2], 8192, 2);
    EXPECT_NEAR(stereo.samples[3], -8192, 2);
    const SoundSamples mono = mixedToMono(stereo);
    ASSERT_EQ(mono.channels, 1);
    ASSERT_EQ(mono.samples.size(), 3u);
    EXPECT_NEAR(mono.samples[0], 16384, 2);
    EXPECT_NEAR(mono.samples[1], 0, 2);
    EXPECT_NEAR(mono.samples[2], -16384, 2);

    ASSERT_TRUE(writeWave(path, {0.3f, 0.3f, 0.3f, -0.6f, 0.0f, 0.0f}, 3));
    const SoundSamples three = readSoundFile(path);
    ASSERT_EQ(three.channels, 1);
    ASSERT_EQ(three.samples.size(), 2u);
    EXPECT_NEAR(three.samples[0], 9830, 2);
    EXPECT_NEAR(three.samples[1], -6553, 2);
    std::remove(path.c_str());
}

TEST(SoundFile, DamagedFilesSayWhatIsWrongAndGiveNothing)
{
    const std::string path = binaryPath("sound-damaged-" + std::to_string(getpid()) + ".wav");
    ASSERT_TRUE(writeWave(path, tone(0.5f, 440.0f, 0.5f)));
    std::string whole;
    {
        std::ifstream in(path, std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), {});
    }
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;   // ours; null: libsndfile's own words
    };
    const Case cases[] = {
        {"empty", "", nullptr},
        {"cut in half", whole.substr(0, whole.size() / 2), "it is shorter than its header says"},
        {"header only", whole.substr(0, 44), "it holds no sound"},
        {"not a sound", std::string("P6\n4 4\n255\n") + std::string(48, '\x7f'), nullptr},
    };
    for (const Case& c : cases) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        testing::internal::CaptureStderr();
        const SoundSamples sound = readSoundFile(path);
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(sound.samples.empty()) << c.name;
        const std::string start = "ERROR in SoundFile: could not read sound file '" + path + "': ";
        if (c.reason != nullptr) {
            EXPECT_EQ(errors, start + c.reason + "\n") << c.name;
        } else {
            EXPECT_EQ(errors.rfind(start, 0), 0u) << c.name << ": " << errors;
            EXPECT_GT(errors.size(), start.size() + 2) << c.name;
            EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << c.name << ": " << errors;
        }
    }
    std::remove(path.c_str());
}

// ---- what plays when ----

TEST(Ambience, BirdsByDayCricketsByNightCrossfadedAtEqualPower)
{
    struct Case {
        const char* name;
        float dayFraction;
        float birds;
        float crickets;
    };
    const Case cases[] = {{"dawn", 0.0f, 1.0f, 0.0f},        {"noon", 0.25f, 1.0f, 0.0f},
                          {"afternoon", 0.4f, 1.0f, 0.0f},   {"between", 0.5f, 0.7071f, 0.7071f},
                          {"past sunset", 0.6f, 0.0f, 1.0f}, {"night", 0.9f, 0.0f, 1.0f}};
    for (const Case& c : cases) {
        const AmbienceMix mix = ambienceMix(c.dayFraction);
        EXPECT_NEAR(mix.birds, c.birds, 1e-3f) << c.name;
        EXPECT_NEAR(mix.crickets, c.crickets, 1e-3f) << c.name;
    }
    for (float f = 0.0f; f <= 1.0f; f += 0.01f) {
        const AmbienceMix mix = ambienceMix(f);
        EXPECT_NEAR(mix.birds * mix.birds + mix.crickets * mix.crickets, 1.0f, 1e-4f) << f;
    }
}

// Every event but a new day has a sound of its own, and every sound and variant is a file the
// asset generator wrote, stereo where it plays at the listener.
TEST(SoundOfEvents, EachEventHasItsOwnGeneratedSound)
{
    const std::vector<GameEvent> events = {
        {GameEventType::CARROT_GATHERED}, {GameEventType::CARROT_EATEN},  {GameEventType::DIVE_STARTED},
        {GameEventType::EAGLE_RETREAT},   {GameEventType::SPRAY},         {GameEventType::SPRINT_STARTED},
        {GameEventType::GAME_ENDED, GameEndCause::WON}, {GameEventType::GAME_ENDED, GameEndCause::EATEN},
        {GameEventType::GAME_ENDED, GameEndCause::STARVED}};
    std::vector<SoundName> heard;
    for (const GameEvent& event : events) {
        const SoundName name = soundOfEvent(event);
        ASSERT_NE(name, SOUND_COUNT) << eventName(event);
        EXPECT_EQ(std::count(heard.begin(), heard.end(), name), 0) << eventName(event);
        heard.push_back(name);
    }
    EXPECT_EQ(soundOfEvent({GameEventType::DAY_STARTED}), SOUND_COUNT);
    for (int n = 0; n < SOUND_COUNT; ++n) {
        const SoundName name = static_cast<SoundName>(n);
        for (int v = 0; v < soundVariantCount(name); ++v) {
            const std::string path = sourcePath("data/sounds/") + soundVariantFileName(name, v);
            testing::internal::CaptureStderr();
            const SoundSamples sound = readSoundFile(path);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << path;
            EXPECT_GT(sound.samples.size(), 1000u) << path;
            // Stereo exactly where the sound is heard at the listener.
            EXPECT_EQ(sound.channels, soundPlace(name) == SoundPlace::LISTENER ? 2 : 1) << path;
        }
    }
}

// ---- variation of plays ----

// Every play: a pitch within +-6 % and a gain within +-1.5 dB, spread over most of that range;
// a sound of several variants uses them all and never one twice running; one seed, one run.
TEST(SoundVariation, PitchGainAndVariantVaryWithinBoundsAndNeverRepeat)
{
    for (int variants : {1, 2, 4}) {
        SoundVariation variation(11);
        std::vector<int> used(static_cast<size_t>(variants), 0);
        float lowPitch = 2.0f, highPitch = 0.0f, lowGain = 9.0f, highGain = -9.0f;
        PlayChoice previous;
        for (int n = 0; n < 500; ++n) {
            const PlayChoice c = variation.choose(SOUND_CARROT_EATEN, variants);
            ASSERT_GE(c.variant, 0);
            ASSERT_LT(c.variant, variants);
            ++used[static_cast<size_t>(c.variant)];
            EXPECT_GE(c.pitch, 1.0f - PITCH_SPREAD);
            EXPECT_LE(c.pitch, 1.0f + PITCH_SPREAD);
            EXPECT_LE(std::fabs(c.gainDb), GAIN_SPREAD_DB);
            if (n > 0) {
                if (variants > 1) {
                    EXPECT_NE(c.variant, previous.variant) << variants << " variants, play " << n;
                }
                EXPECT_FALSE(c.variant == previous.variant && c.pitch == previous.pitch);
            }
            lowPitch = std::min(lowPitch, c.pitch); highPitch = std::max(highPitch, c.pitch);
            lowGain = std::min(lowGain, c.gainDb); highGain = std::max(highGain, c.gainDb);
            previous = c;
        }
        for (int count : used) EXPECT_GT(count, 500 / variants / 2) << variants << " variants";
        EXPECT_LT(lowPitch, 0.95f);
        EXPECT_GT(highPitch, 1.05f);
        EXPECT_LT(lowGain, -1.2f);
        EXPECT_GT(highGain, 1.2f);
    }
    // Sounds keep their own last play: the cry's choice does not let the crunch repeat.
    SoundVariation a(5), b(5), c(6);
    bool differs = false;
    for (int n = 0; n < 20; ++n) {
        const PlayChoice x = a.choose(SOUND_EAGLE_CRY, 3), y = b.choose(SOUND_EAGLE_CRY, 3), z = c.choose(SOUND_EAGLE_CRY, 3);
        EXPECT_EQ(x.variant, y.variant);
        EXPECT_EQ(x.pitch, y.pitch);
        EXPECT_EQ(x.gainDb, y.gainDb);
        differs = differs || x.pitch != z.pitch;
    }
    EXPECT_TRUE(differs) << "another seed, another run";
}

// ---- the ambience's chirps ----

struct Heard {
    std::vector<Chirp> chirps;
    std::vector<float> times;   // seconds
};

// Runs the scheduler at 60 frames a second for a while at one time of day.
Heard listen(AmbienceScheduler& scheduler, float dayFraction, float seconds)
{
    Heard heard;
    const float step = 1.0f / 60.0f;
    for (float t = 0.0f; t < seconds; t += step)
        for (const Chirp& chirp : scheduler.advance(step, ambienceMix(dayFraction))) {
            heard.chirps.push_back(chirp);
            heard.times.push_back(t);
        }
    return heard;
}

// By day birds alone, from every side, at uneven times, with their several songs, never the
// same song twice running; by night three crickets alone, each in its place at its own uneven
// pace; between, both at the mix's share.
TEST(AmbienceChirps, BirdsByDayCricketsByNightPlacedAroundAtUnevenTimes)
{
    AmbienceScheduler scheduler(3, soundVariantCount(SOUND_BIRD_CHIRP), soundVariantCount(SOUND_CRICKET_CHIRP));
    const Heard day = listen(scheduler, 0.25f, 120.0f);
    ASSERT_GT(day.chirps.size(), 60u);
    ASSERT_LT(day.chirps.size(), 240u);
    std::set<int> songs;
    std::set<int> gaps;       // 10 ms steps
    int left = 0, right = 0, behind = 0;
    for (size_t i = 0; i < day.chirps.size(); ++i) {
        const Chirp& c = day.chirps[i];
        EXPECT_EQ(c.kind, ChirpKind::BIRD);
        songs.insert(c.variant);
        if (i > 0) {
            EXPECT_NE(c.variant, day.chirps[i - 1].variant);
            gaps.insert(static_cast<int>((day.times[i] - day.times[i - 1]) * 100.0f));
        }
        left += std::sin(c.azimuth) < -0.5f;
        right += std::sin(c.azimuth) > 0.5f;
        behind += std::cos(c.azimuth) < -0.5f;
        EXPECT_GT(c.pitch, 0.85f);
        EXPECT_LT(c.pitch, 1.15f);
        EXPECT_GT(c.gain, 0.0f);
        EXPECT_LE(c.gain, 1.0f);
    }
    EXPECT_EQ(songs.size(), static_cast<size_t>(soundVariantCount(SOUND_BIRD_CHIRP)));
    EXPECT_GT(gaps.size(), 30u) << "the birds keep a beat";
    EXPECT_GT(left, 10);
    EXPECT_GT(right, 10);
    EXPECT_GT(behind, 10);

    const Heard night = listen(scheduler, 0.8f, 60.0f);
    ASSERT_GT(night.chirps.size(), 60u);
    std::set<float> places;
    std::set<int> cricketGaps;
    for (size_t i = 0; i < night.chirps.size(); ++i) {
        const Chirp& c = night.chirps[i];
        EXPECT_EQ(c.kind, ChirpKind::CRICKET);
        places.insert(c.azimuth);
        if (i > 0) cricketGaps.insert(static_cast<int>((night.times[i] - night.times[i - 1]) * 100.0f));
    }
    EXPECT_EQ(places.size(), 3u);
    EXPECT_GT(cricketGaps.size(), 20u);

    // Between day and night both sing, each as loud as its share of the mix.
    const Heard dusk = listen(scheduler, 0.5f, 60.0f);
    int birds = 0, crickets = 0;
    for (const Chirp& c : dusk.chirps) {
        (c.kind == ChirpKind::BIRD ? birds : crickets)++;
        EXPECT_LE(c.gain, 0.7072f);
    }
    EXPECT_GT(birds, 10);
    EXPECT_GT(crickets, 10);

    // A new day places the crickets anew; one seed plays the same run.
    scheduler.restart();
    const Heard again = listen(scheduler, 0.8f, 10.0f);
    ASSERT_FALSE(again.chirps.empty());
    EXPECT_EQ(places.count(again.chirps.front().azimuth), 0u);
    AmbienceScheduler a(9, 6, 3), b(9, 6, 3);
    const Heard x = listen(a, 0.5f, 20.0f), y = listen(b, 0.5f, 20.0f);
    ASSERT_EQ(x.chirps.size(), y.chirps.size());
    for (size_t i = 0; i < x.chirps.size(); ++i) {
        EXPECT_EQ(x.times[i], y.times[i]);
        EXPECT_EQ(x.chirps[i].azimuth, y.chirps[i].azimuth);
    }
}

// A long step catches up with every chirp due in it, not one per kind; nothing comes while
// both kinds are silent.
TEST(AmbienceChirps, ALongStepCatchesUpAndSilenceGivesNothing)
{
    AmbienceScheduler scheduler(4, 6, 3);
    const std::vector<Chirp> chirps = scheduler.advance(6.0f, ambienceMix(0.5f));
    EXPECT_GT(chirps.size(), 5u);
    const AmbienceMix silent{0.0f, 0.0f};
    EXPECT_TRUE(scheduler.advance(30.0f, silent).empty());
}

// ---- the mix's distance margin ----

// Levels of the generated files (K-weighted loudness of the loudest 100 ms, dB).
float loudestOf(SoundName name, int variant)
{
    const std::string path = sourcePath("data/sounds/") + soundVariantFileName(name, variant);
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return -180.0f;
    std::vector<float> samples(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    return measureSoundLevels(samples, info.channels, info.samplerate).loudestDb;
}

// Wherever a dive starts (every point of the eagle's circle, the skunk anywhere on the ground
// with the camera behind it) the cry at the listener is at least 6 dB over every other
// one-shot played at the skunk: the quietest cry variant at its quietest play against the
// loudest of the others at their loudest, each through its own distance model.
TEST(SoundMix, TheCryIsSixDecibelsOverEverySkunkSoundWhereverADiveStarts)
{
    float quietestCry = 0.0f;
    for (int v = 0; v < soundVariantCount(SOUND_EAGLE_CRY); ++v) quietestCry = std::min(quietestCry, loudestOf(SOUND_EAGLE_CRY, v));
    ASSERT_GT(quietestCry, -60.0f) << "no cry in data/sounds";
    quietestCry -= GAIN_SPREAD_DB;
    float loudestOther = -180.0f;
    SoundName loudestName = SOUND_COUNT;
    for (int n = 0; n < SOUND_COUNT; ++n) {
        const SoundName name = static_cast<SoundName>(n);
        if (soundPlace(name) != SoundPlace::SKUNK || name == SOUND_BIRD_CHIRP || name == SOUND_CRICKET_CHIRP) continue;
        for (int v = 0; v < soundVariantCount(name); ++v) {
            const float level = loudestOf(name, v) + GAIN_SPREAD_DB;
            if (level > loudestOther) { loudestOther = level; loudestName = name; }
        }
    }
    ASSERT_GT(loudestOther, -60.0f);
    const DistanceModel eagle = distanceModel(SoundPlace::EAGLE), skunk = distanceModel(SoundPlace::SKUNK);
    float worstMargin = 99.0f;
    // The eagle's ring: radius 45 at height 30 about the world's axis; the skunk anywhere of
    // the 200 x 200 ground, the camera 2 to 8 units behind and above it.
    for (int step = 0; step < 72; ++step) {
        const float angle = 2.0f * 3.14159265f * static_cast<float>(step) / 72.0f;
        const glm::vec3 eaglePosition(45.0f * std::cos(angle), 30.0f, 45.0f * std::sin(angle));
        for (float x = -100.0f; x <= 100.0f; x += 10.0f)
            for (float z = -100.0f; z <= 100.0f; z += 10.0f)
                for (float back : {2.0f, 8.0f}) {
                    const glm::vec3 skunkPosition(x, 0.0f, z), camera(x, 3.0f, z + back);
                    const float cry = quietestCry + gainToDb(distanceGain(eagle, glm::length(eaglePosition - camera)));
                    const float other = loudestOther + gainToDb(distanceGain(skunk, glm::length(skunkPosition - camera)));
                    worstMargin = std::min(worstMargin, cry - other);
                }
    }
    std::printf("cry %.1f dB (quietest play), loudest skunk sound %.1f dB (%s, loudest play), worst margin %.1f dB\n",
                quietestCry, loudestOther, soundFileName(loudestName), worstMargin);
    EXPECT_GE(worstMargin, 6.0f);
}

} // namespace
