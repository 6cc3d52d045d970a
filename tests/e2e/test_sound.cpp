// The built game's sound, heard from outside the process. With OpenAL Soft's wave-file output
// (ALSOFT_CONF names a configuration this test writes) the game's whole mix lands in a file:
// the ambience is there from the start, the eagle's cry begins when the HUD first shows
// ATTACKING (read off screenshots of the window), a pause during the cry fades it out and is
// silent, a restart while paused stays silent until the resume and the old day's cry does not
// come back then, and M silences everything after it. Without any device the game says so in
// one line, in words, and plays on.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <FreeImage.h>
#include <sndfile.h>
#include <unistd.h>

#include "GameProcess.h"
#include "GLTestContext.h"

namespace {

using Clock = std::chrono::steady_clock;

void pause(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// ---- the HUD's eagle line, read off a screenshot ----

// The window is 400 x 600, so the HUD's debug lines (placed for a 768-pixel-high screen) are
// all inside it. "eagle state: ..." has its baseline 560 pixels above the bottom: its glyphs
// fill the rows from about 26 to 44 counted from the top.
const std::vector<std::string> WINDOW = {"400", "600", "0"};
const int EAGLE_LINE_TOP = 22;
const int EAGLE_LINE_BOTTOM = 45;

// The rightmost column of white text pixels in the eagle line, or -1: the state's name ends
// there, and "ATTACKING" reaches further right than "CIRCLING".
int eagleLineEnd(const std::string& path)
{
    FIBITMAP* loaded = FreeImage_Load(FreeImage_GetFileType(path.c_str()), path.c_str());
    if (!loaded) return -1;
    FIBITMAP* image = FreeImage_ConvertTo24Bits(loaded);
    FreeImage_Unload(loaded);
    if (!image) return -1;
    const int width = static_cast<int>(FreeImage_GetWidth(image));
    const int height = static_cast<int>(FreeImage_GetHeight(image));
    int end = -1;
    for (int top = EAGLE_LINE_TOP; top <= EAGLE_LINE_BOTTOM && top < height; ++top) {
        const BYTE* row = FreeImage_GetScanLine(image, height - 1 - top);   // FreeImage counts from the bottom
        for (int x = 0; x < width; ++x) {
            const BYTE* p = row + 3 * x;
            if (p[0] >= 250 && p[1] >= 250 && p[2] >= 250) end = std::max(end, x);
        }
    }
    FreeImage_Unload(image);
    return end;
}

// ---- the recording ----

struct Recording {
    int rate = 0;
    std::vector<float> mono;   // the two channels' mean
    double seconds() const { return rate > 0 ? static_cast<double>(mono.size()) / rate : 0.0; }
    float rms(double from, double to) const
    {
        const size_t a = static_cast<size_t>(std::max(0.0, from) * rate);
        const size_t b = std::min(mono.size(), static_cast<size_t>(std::max(0.0, to) * rate));
        double sum = 0.0;
        for (size_t i = a; i < b; ++i) sum += static_cast<double>(mono[i]) * mono[i];
        return b > a ? static_cast<float>(std::sqrt(sum / static_cast<double>(b - a))) : 0.0f;
    }
    // The time of the last sample that is not silent.
    double lastSound() const
    {
        for (size_t i = mono.size(); i-- > 0;)
            if (std::fabs(mono[i]) > 1e-5f) return static_cast<double>(i) / rate;
        return -1.0;
    }
};

Recording readRecording(const std::string& path)
{
    Recording recording;
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return recording;
    std::vector<float> frames(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    recording.rate = info.samplerate;
    recording.mono.resize(static_cast<size_t>(info.frames));
    for (size_t f = 0; f < recording.mono.size(); ++f) {
        float sum = 0.0f;
        for (int c = 0; c < info.channels; ++c) sum += frames[f * static_cast<size_t>(info.channels) + static_cast<size_t>(c)];
        recording.mono[f] = sum / static_cast<float>(info.channels);
    }
    return recording;
}

// The eagle's cry is a held call whose fundamental falls from about 2.3 to 1.3 kHz for most
// of a second; the ambience's chirps are short and mostly higher, the skunk's crunches short.
// The cry begins where the 1.3-2.4 kHz band holds well above the ambience for 0.2 s (its
// long second part, which follows its 0.2 s first call after a quarter of a second).
double cryOnset(const Recording& recording, double until)
{
    const float PI = 3.14159265f;
    const float centre = 1800.0f, q = 1.6f;
    const float w = 2.0f * PI * centre / static_cast<float>(recording.rate);
    const float alpha = std::sin(w) / (2.0f * q);
    const float a0 = 1.0f + alpha, b0 = alpha / a0, b2 = -alpha / a0;
    const float a1 = -2.0f * std::cos(w) / a0, a2 = (1.0f - alpha) / a0;
    const size_t window = static_cast<size_t>(recording.rate) / 50;   // 20 ms
    std::vector<float> band;
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double sum = 0.0;
    for (size_t i = 0; i < recording.mono.size(); ++i) {
        const float x = recording.mono[i];
        const float y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1; x1 = x; y2 = y1; y1 = y;
        sum += static_cast<double>(y) * y;
        if ((i + 1) % window == 0) {
            band.push_back(static_cast<float>(std::sqrt(sum / static_cast<double>(window))));
            sum = 0.0;
        }
    }
    // The ambience's level in the band: the median over the first three seconds.
    std::vector<float> start(band.begin(), band.begin() + std::min<size_t>(band.size(), 150));
    if (start.empty()) return -1.0;
    std::nth_element(start.begin(), start.begin() + static_cast<long>(start.size() / 2), start.end());
    const float threshold = std::max(8.0f * start[start.size() / 2], 0.003f);
    const size_t needed = 10;   // 0.2 s
    size_t run = 0;
    for (size_t i = 0; i < band.size() && static_cast<double>(i) * 0.02 < until; ++i) {
        run = band[i] > threshold ? run + 1 : 0;
        if (run == needed) return static_cast<double>(i + 1 - needed) * 0.02;
    }
    return -1.0;
}

TEST(Sound, TheAmbienceFromTheStartTheCryWithTheDiveAndMSilencesIt)
{
    const std::string stem = binaryPath("sound-e2e-" + std::to_string(getpid()));
    // A screenshot as an uncompressed PPM: ImageMagick writes it in a few hundredths of a second.
    const std::string wave = stem + ".wav", config = stem + ".conf", shot = stem + ".ppm";
    std::ofstream(config) << "[general]\ndrivers = wave\nfrequency = 44100\nchannels = stereo\n"
                             "sample-type = float32\nhrtf = false\n[wave]\nfile = " << wave << "\n";
    const Clock::time_point launched = Clock::now();
    auto since = [&](Clock::time_point t) { return std::chrono::duration<double>(t - launched).count(); };
    {
        GameProcess game(WINDOW, {"ALSOFT_DRIVERS=", "ALSOFT_CONF=" + config});
        ASSERT_TRUE(game.waitUntilFramesRun(180.0)) << game.errors();
        // Fewer passes, more frames: no ambient occlusion, no shadows.
        game.key("F6");
        game.key("F7");
        game.key("F7");
        ASSERT_TRUE(game.waitForOutput("SHADOWS DISABLED", 30.0)) << game.output();

        // The eagle circles: the line's end as "CIRCLING" draws it.
        ASSERT_TRUE(game.screenshot(shot));
        const int circling = eagleLineEnd(shot);
        ASSERT_GT(circling, 100) << "no eagle line on the HUD in " << shot;

        // Out of the cave and on, until the HUD shows the dive (the first comes after 15 s
        // of game time, once the skunk is in the open).
        game.keyDown("w");
        double before = since(Clock::now()), seen = -1.0;
        while (since(Clock::now()) < 150.0 && game.running()) {
            const double shotStarted = since(Clock::now());
            if (!game.screenshot(shot)) continue;
            if (eagleLineEnd(shot) > circling + 4) {
                seen = since(Clock::now());
                break;
            }
            before = shotStarted;
        }
        game.keyUp("w");
        ASSERT_GT(seen, 0.0) << "the HUD never showed ATTACKING\n" << game.errors();

        // A pause during the cry, a restart while paused, a resume; then switch sound off
        // and listen on.
        // The pause half a second after the dive showed: well into the cry's second part (the
        // onset is found from 0.2 s of it), before its end about 0.9 s after its start.
        pause(0.5);
        game.key("p");
        ASSERT_TRUE(game.waitForOutput("GAME PAUSED", 30.0)) << game.output();
        const double pausedSeen = since(Clock::now());
        pause(1.0);
        game.key("BackSpace");
        pause(1.0);
        game.key("p");
        ASSERT_TRUE(game.waitForOutput("GAME RESUMED", 30.0)) << game.output();
        const double resumedSeen = since(Clock::now());
        pause(1.5);
        const double offPressed = since(Clock::now());
        game.key("m");
        ASSERT_TRUE(game.waitForOutput("SOUND DISABLED", 30.0)) << game.output();
        const double offSeen = since(Clock::now());
        pause(2.5);
        const double quitAt = since(Clock::now());
        EXPECT_EQ(game.quit(60.0), 0);
        EXPECT_EQ(game.errors(), "") << "the audio libraries or the game said something";

        const Recording recording = readRecording(wave);
        ASSERT_GT(recording.rate, 0) << "no recording in " << wave;
        std::printf("recording: %.2f s; dive seen on the HUD between %.2f and %.2f s, M pressed at %.2f s "
                    "(answered by %.2f s), quit at %.2f s after the launch\n",
                    recording.seconds(), before, seen, offPressed, offSeen, quitAt);

        // M: silence from then to the end, which is more than two seconds later. The moment
        // it fell silent ties the recording's clock to the test's: the game switches sound off
        // at the end of the frame that printed its answer.
        const double silentFrom = recording.lastSound();
        ASSERT_GT(silentFrom, 0.0) << "nothing was ever heard";
        EXPECT_GT(recording.seconds() - silentFrom, 2.0) << "the output did not fall silent on M";
        const double offset = offSeen - silentFrom;   // test time = recording time + offset
        const double frame = 0.5;                     // a slow software-rendered frame, and the mixing ahead

        // The ambience from the start: the birds at their level within the first second.
        const float ambience = recording.rms(0.05, 1.0);
        std::printf("ambience over the first second: RMS %.1f dBFS\n", 20.0 * std::log10(std::max(ambience, 1e-9f)));
        EXPECT_GT(ambience, std::pow(10.0f, -55.0f / 20.0f));

        // The cry: first heard when the HUD first showed the dive.
        const double cry = cryOnset(recording, silentFrom);
        ASSERT_GT(cry, 0.0) << "no cry before sound was switched off";
        std::printf("cry begins at %.2f s of the recording: %.2f s after the launch\n", cry, cry + offset);
        EXPECT_GT(cry + offset, before - frame);
        EXPECT_LT(cry + offset, seen + frame);

        // The pause: the first long silence after the cry began, as long as the pause (less
        // the frames it took to fade and to answer).
        const size_t rate = static_cast<size_t>(recording.rate);
        size_t quietFrom = 0, quietTo = 0;
        for (size_t i = static_cast<size_t>(cry * recording.rate), run = 0; i < recording.mono.size(); ++i) {
            run = std::fabs(recording.mono[i]) < 1e-5f ? run + 1 : 0;
            if (run == rate / 2) quietFrom = i + 1 - run;
            if (quietFrom > 0 && run == 0) {
                quietTo = i;
                break;
            }
        }
        ASSERT_GT(quietFrom, 0u) << "no silence during the pause";
        ASSERT_GT(quietTo, quietFrom) << "the pause never ended";
        const double silence = static_cast<double>(quietTo - quietFrom) / recording.rate;
        std::printf("paused %.2f s (the answers' times), silent %.2f s of the recording\n", resumedSeen - pausedSeen, silence);
        EXPECT_GT(silence, resumedSeen - pausedSeen - 2.0 * frame);
        // It fell silent from the cry, faded: each millisecond's largest sample climbs back
        // to half the cry's level at least 8 ms before the silence (a cut: at its last one),
        // and no step between samples exceeds the cry's own.
        const auto loudestOf = [&](size_t from, size_t to) {
            float m = 0.0f;
            for (size_t i = from; i < to; ++i) m = std::max(m, std::fabs(recording.mono[i]));
            return m;
        };
        const auto largestStep = [&](size_t from, size_t to) {
            float m = 0.0f;
            for (size_t i = from + 1; i < to; ++i) m = std::max(m, std::fabs(recording.mono[i] - recording.mono[i - 1]));
            return m;
        };
        const size_t ms = rate / 1000;
        const float cryLevel = loudestOf(quietFrom - 300 * ms, quietFrom - 100 * ms);
        EXPECT_GT(cryLevel, 0.05f) << "the pause did not come during the cry";
        size_t lastHalf = 0;
        for (size_t at = quietFrom - 100 * ms; at + ms <= quietFrom; at += ms)
            if (loudestOf(at, at + ms) >= 0.5f * cryLevel) lastHalf = at + ms;
        const double fade = static_cast<double>(quietFrom - lastHalf) / recording.rate;
        const float ownStep = largestStep(quietFrom - 400 * ms, quietFrom - 100 * ms);
        const float fadeStep = largestStep(quietFrom - 100 * ms, quietFrom + ms);
        std::printf("the cry's level %.3f; half of it last %.1f ms before the silence; the largest step %.4f in the fade, "
                    "%.4f in the cry before\n", cryLevel, 1000.0 * fade, fadeStep, ownStep);
        EXPECT_GE(fade, 0.008);
        EXPECT_LE(fadeStep, 1.1f * ownStep);
        // The resume: the new day's ambience fading in, not the old day's cry.
        EXPECT_LE(largestStep(quietTo - ms, quietTo + 100 * ms), 1.1f * ownStep);
        EXPECT_LT(recording.rms(static_cast<double>(quietTo) / recording.rate, static_cast<double>(quietTo) / recording.rate + 0.3),
                  0.1f * cryLevel)
            << "the old day's cry played on after the resume";
    }
    std::remove(wave.c_str());
    std::remove(config.c_str());
    std::remove(shot.c_str());
}

// ---- repetition in the mix ----

// The first 14 s of a day were checked here, from the game's wave-file output (14 s of real
// time, some 20 s of wall time): no 4 s stretch of the mix matches the same length 3 to 8 s
// later above 0.5. That check, with the same stretches and starting points, now renders those
// seconds in-process through OpenAL Soft's loopback device in a hundredth of their time:
// AmbienceOfADay.TheFirstFourteenSecondsOfADayDoNotRepeat in tests/unit/test_sound.cpp.

// No device: OpenAL finds no output it can open, or none at all. One line says so in words
// (not OpenAL's generic error text), nothing else reaches the console, the commands work, and
// Escape ends the game with code 0. ALSA asked for a card that is not there (ALSA's own
// complaints provoked too) names its default device and refuses it; a driver that does not
// exist finds none.
TEST(Sound, WithoutADeviceOneLineInWordsAndTheGamePlaysOn)
{
    struct Case {
        std::vector<std::string> environment;
        std::string line;
    };
    const Case cases[] = {
        {{"ALSOFT_DRIVERS=alsa", "ALSA_CARD=VordelkNoSuchCard", "ALSOFT_CONF="},
         "SOUND UNAVAILABLE: the audio output device 'ALSA Default' could not be opened (no sound card answered, or "
         "another program holds it)\n"},
        {{"ALSOFT_DRIVERS=vordelk-no-such-driver", "ALSOFT_CONF="},
         "SOUND UNAVAILABLE: no audio output device was found (no sound card, sound server or audio library answered)\n"},
    };
    for (const Case& c : cases) {
        GameProcess game({"160", "120", "0"}, c.environment);
        ASSERT_TRUE(game.waitUntilFramesRun(180.0)) << game.errors();
        game.key("m");
        EXPECT_TRUE(game.waitForOutput("SOUND DISABLED", 30.0)) << game.output();
        EXPECT_EQ(game.quit(60.0), 0);
        EXPECT_EQ(game.errors(), c.line);
        pause(2.0);   // the display takes a new client only a moment after the last one left
    }
}

} // namespace
