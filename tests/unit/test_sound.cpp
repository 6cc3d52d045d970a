// The sound module against OpenAL Soft's wave-file output: the test writes an OpenAL Soft
// configuration that chooses the "wave" backend (ALSOFT_CONF) before the library's first use,
// plays test tones of known level through the module, and reads the written file back: when a
// sound starts, how loud it is, which channel a source on the right reaches, that a sound
// switched off is silent and a new day stops the old one. Also the reading of sound files, the
// ambience's crossfade over the day, and the files the game's events play. No sound device and
// no OpenGL needed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <sndfile.h>
#include <unistd.h>

#include "GLTestContext.h"
#include "game/GameEvents.h"
#include "sound/SoundFile.h"
#include "sound/SoundSystem.h"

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

Recording readRecording(const std::string& path)
{
    Recording recording;
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return recording;
    recording.rate = info.samplerate;
    recording.channels = info.channels;
    recording.samples.resize(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(file, recording.samples.data(), info.frames);
    sf_close(file);
    return recording;
}

float decibels(float ratio) { return 20.0f * std::log10(std::max(ratio, 1e-9f)); }

// ---- the wave output ----

// Every OpenAL use of this process writes into this one file. OpenAL Soft reads its
// configuration once, at its first use, so it is set up before anything else touches it.
std::string recordingPath() { return binaryPath("sound-test-" + std::to_string(getpid()) + ".wav"); }

// The configuration file, written once and removed when the process ends.
struct WaveConfiguration {
    WaveConfiguration() : path(binaryPath("sound-test-" + std::to_string(getpid()) + ".conf"))
    {
        std::ofstream(path) << "[general]\ndrivers = wave\nfrequency = 44100\nchannels = stereo\n"
                               "sample-type = float32\nhrtf = false\nstereo-mode = speakers\n"
                               "[wave]\nfile = " << recordingPath() << "\n";
        setenv("ALSOFT_CONF", path.c_str(), 1);
        unsetenv("ALSOFT_DRIVERS");
    }
    ~WaveConfiguration() { std::remove(path.c_str()); }
    std::string path;
};

void chooseWaveOutput()
{
    static WaveConfiguration configuration;
}

class SoundOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        chooseWaveOutput();
        folder = binaryPath("sound-test-" + std::to_string(getpid()));
        fs::create_directories(folder);
        // A 1 kHz tone at half of full scale for the carrot; a long 300 Hz tone for the eagle's
        // cry; the ambience a quiet 200 Hz hum (birds) and silence (crickets). Every other
        // sound is a short tone.
        for (int n = 0; n < SOUND_COUNT; ++n)
            ASSERT_TRUE(writeWave(file(static_cast<SoundName>(n)), tone(0.1f, 500.0f, 0.1f)));
        ASSERT_TRUE(writeWave(file(SOUND_CARROT_GATHERED), tone(0.4f, 1000.0f, 0.5f)));
        ASSERT_TRUE(writeWave(file(SOUND_EAGLE_CRY), tone(3.0f, 300.0f, 0.5f)));
        ASSERT_TRUE(writeWave(file(SOUND_BIRDS), tone(1.0f, 200.0f, ambienceLevel)));
        ASSERT_TRUE(writeWave(file(SOUND_CRICKETS), std::vector<float>(RATE, 0.0f)));
    }
    void TearDown() override
    {
        sound.cleanup();
        std::error_code error;
        fs::remove_all(folder, error);
        std::remove(recordingPath().c_str());
    }

    std::string file(SoundName name) const { return folder + "/" + soundFileName(name); }

    // Opens the output with the test sounds and starts the day. The recording's time 0 is
    // when the output opened: its mixer starts with the context.
    bool start()
    {
        if (!sound.open()) return false;
        started = std::chrono::steady_clock::now();
        sound.loadSounds(folder);
        sound.startDay();
        return true;
    }
    // Waits until the recording has run this long.
    void waitUntil(double seconds)
    {
        std::this_thread::sleep_until(started + std::chrono::duration<double>(seconds));
    }
    double now() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(); }
    // Closes the output, which completes the file, and reads it.
    Recording finish()
    {
        sound.cleanup();
        return readRecording(recordingPath());
    }

    // The listener at the origin looking down -z with +x on its right, the sources at the
    // listener unless a test moves them.
    SoundScene scene;
    SoundSystem sound;
    std::string folder;
    std::chrono::steady_clock::time_point started;
    const float ambienceLevel = 0.05f;
    // The wave backend mixes in periods of about 20 ms, a period or so ahead of the clock, and
    // catches up after a stall of a loaded machine.
    const double latency = 0.1;
};

TEST_F(SoundOutput, APlayedSoundIsWrittenAtItsTimeAndLevel)
{
    scene.skunkPosition = glm::vec3(0.0f, 0.0f, -1.0f);   // straight ahead, inside the reference distance
    ASSERT_TRUE(start());
    waitUntil(0.6);
    const double asked = now();
    sound.update({GameEvent{GameEventType::CARROT_GATHERED}}, scene);
    const double played = now();
    waitUntil(1.4);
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
    // the hum under the tone): the sound at the skunk plays at full gain.
    const float ambience = recording.rms(0, 0.2, asked - 0.05);
    const float tone = recording.rms(0, onset + 0.05, onset + 0.3);
    EXPECT_NEAR(decibels(tone / ambience), decibels(std::hypot(0.5f, ambienceLevel) / ambienceLevel), 0.5f);
    // A centred source: both channels alike, each between 3 and 6 dB under the source (the
    // centre of a pan law that keeps power or amplitude).
    EXPECT_NEAR(decibels(recording.rms(1, onset + 0.05, onset + 0.3) / tone), 0.0f, 0.2f);
    const float toneInFile = 0.5f / std::sqrt(2.0f);
    EXPECT_LT(decibels(tone / toneInFile), -3.0f + 0.3f);
    EXPECT_GT(decibels(tone / toneInFile), -6.0f - 0.3f);
    // And it ends after its 0.4 s.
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
        waitUntil(at);
        scene.skunkPosition = c.skunk;
        playedAt.push_back(now());
        sound.update({GameEvent{GameEventType::CARROT_GATHERED}}, scene);
        at += 0.8;
    }
    waitUntil(at);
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

// Sound off (the M command): the output falls silent, ambience and events alike, and sound on
// brings the ambience back.
TEST_F(SoundOutput, SwitchedOffTheOutputIsSilent)
{
    ASSERT_TRUE(start());
    waitUntil(0.5);
    scene.enabled = false;
    sound.update({}, scene);
    const double offAt = now();
    waitUntil(0.8);
    sound.update({GameEvent{GameEventType::CARROT_GATHERED}, GameEvent{GameEventType::DIVE_STARTED}}, scene);
    waitUntil(1.5);
    scene.enabled = true;
    const double onAt = now();
    sound.update({}, scene);
    const double onDone = now();
    waitUntil(2.0);
    const Recording recording = finish();

    EXPECT_GT(recording.rms(0, 0.1, offAt), 0.5f * ambienceLevel / std::sqrt(2.0f) / std::sqrt(2.0f));
    // The output mixes a period or so ahead of the clock: each switch may land that early.
    EXPECT_EQ(recording.peak(offAt + latency, onAt - latency), 0.0f);
    EXPECT_GT(recording.rms(0, onDone + latency, 2.0), 0.5f * ambienceLevel / std::sqrt(2.0f) / std::sqrt(2.0f));
    // Sounds of events that came while off do not play on when sound comes back.
    EXPECT_LT(recording.peak(onDone + latency, 2.0), 0.2f);
}

// A new day stops what the ended one still plays (the 3 s cry) and starts the ambience again.
TEST_F(SoundOutput, ANewDayStopsTheOldDaysSounds)
{
    ASSERT_TRUE(start());
    waitUntil(0.3);
    sound.update({GameEvent{GameEventType::DIVE_STARTED}}, scene);
    waitUntil(1.0);
    sound.update({GameEvent{GameEventType::GAME_ENDED, GameEndCause::EATEN}, GameEvent{GameEventType::DAY_STARTED}}, scene);
    const double restartAt = now();
    waitUntil(1.8);
    const Recording recording = finish();
    EXPECT_GT(recording.peak(0.3 + latency, restartAt), 0.3f);   // the cry played
    EXPECT_LT(recording.peak(restartAt + latency, 1.8), 0.2f);   // and stopped with the day
    EXPECT_GT(recording.rms(0, restartAt + latency, 1.8), 0.5f * ambienceLevel / std::sqrt(2.0f) / std::sqrt(2.0f));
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
    waitUntil(0.3);
    const double asked = now();
    sound.update({GameEvent{GameEventType::CARROT_GATHERED}}, scene);
    waitUntil(0.8);
    const Recording recording = finish();
    EXPECT_LT(recording.peak(asked, 0.8), 0.2f);
}

// ---- reading sound files ----

TEST(SoundFile, ReadsMonoAndMixesStereoDown)
{
    const std::string path = binaryPath("sound-file-" + std::to_string(getpid()) + ".wav");
    ASSERT_TRUE(writeWave(path, {0.5f, 0.5f, 0.25f, -0.25f, -1.0f, 0.0f}, 2));
    const SoundSamples stereo = readSoundFile(path);
    EXPECT_EQ(stereo.sampleRate, RATE);
    ASSERT_EQ(stereo.samples.size(), 3u);
    EXPECT_NEAR(stereo.samples[0], 16384, 2);
    EXPECT_NEAR(stereo.samples[1], 0, 2);
    EXPECT_NEAR(stereo.samples[2], -16384, 2);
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

// Every event but a new day has a sound of its own, and every sound is a file the asset
// generator wrote.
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
        const std::string path = sourcePath("data/sounds/") + soundFileName(static_cast<SoundName>(n));
        testing::internal::CaptureStderr();
        const SoundSamples sound = readSoundFile(path);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << path;
        EXPECT_GT(sound.samples.size(), 1000u) << path;
    }
}

} // namespace
