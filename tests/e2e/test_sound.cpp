// The built game's sound, heard from outside the process. With OpenAL Soft's wave-file output
// (ALSOFT_CONF names a configuration this test writes) the game's whole mix lands in a file:
// the ambience is there from the start, the eagle's cry begins when the HUD first shows
// ATTACKING (read off screenshots of the window), and M silences everything after it; the
// first 14 s of a day never repeat themselves. Without any device the game says so in one line
// and plays on.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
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
// The cry begins where the 1.3-2.4 kHz band holds well above the ambience for 0.3 s.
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
    const size_t needed = 15;   // 0.3 s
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

        // Let the cry sound, then switch sound off and listen on.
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
    }
    std::remove(wave.c_str());
    std::remove(config.c_str());
    std::remove(shot.c_str());
}

// ---- repetition in the mix ----

void fft(std::vector<std::complex<double>>& a, bool inverse)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1) {
        const double angle = (inverse ? 2.0 : -2.0) * 3.14159265358979 / static_cast<double>(length);
        const std::complex<double> w(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += length) {
            std::complex<double> wn(1.0, 0.0);
            for (size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> u = a[i + k], v = a[i + k + length / 2] * wn;
                a[i + k] = u + v;
                a[i + k + length / 2] = u - v;
                wn *= w;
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
    Repeat best;
    for (size_t start = 0; start + minLag + window <= x.size(); start += startStep) {
        const size_t from = start + minLag, to = std::min(x.size(), start + maxLag + window);
        const size_t lags = to - from - window + 1;
        size_t n = 1;
        while (n < (to - from) + window) n <<= 1;
        std::vector<std::complex<double>> a(n), b(n);
        double aa = 0.0;
        for (size_t i = 0; i < window; ++i) { a[i] = x[start + i]; aa += static_cast<double>(x[start + i]) * x[start + i]; }
        for (size_t i = from; i < to; ++i) b[i - from] = x[i];
        fft(a, false);
        fft(b, false);
        for (size_t i = 0; i < n; ++i) b[i] *= std::conj(a[i]);
        fft(b, true);
        // The energy of each compared stretch from a running sum.
        double bb = 0.0;
        for (size_t i = 0; i < window; ++i) bb += static_cast<double>(x[from + i]) * x[from + i];
        for (size_t k = 0; k < lags; ++k) {
            if (k > 0) bb += static_cast<double>(x[from + k + window - 1]) * x[from + k + window - 1] -
                             static_cast<double>(x[from + k - 1]) * x[from + k - 1];
            const double c = aa > 0.0 && bb > 0.0 ? b[k].real() / static_cast<double>(n) / std::sqrt(aa * bb) : 0.0;
            if (c > best.correlation)
                best = Repeat{c, static_cast<double>(start) / rate, static_cast<double>(minLag + k) / rate};
        }
    }
    return best;
}

// The first 14 s of a day with no input: the bed, the birds and nothing else. No 4 s stretch
// of the recorded mix matches the same length 3 to 8 s later above 0.5 (a looped ambience of
// 8 s matched 1.00 at 8 s).
TEST(Sound, TheFirstFourteenSecondsOfADayDoNotRepeat)
{
    const std::string stem = binaryPath("sound-e2e-repeat-" + std::to_string(getpid()));
    const std::string wave = stem + ".wav", config = stem + ".conf";
    std::ofstream(config) << "[general]\ndrivers = wave\nfrequency = 44100\nchannels = stereo\n"
                             "sample-type = float32\nhrtf = false\n[wave]\nfile = " << wave << "\n";
    {
        GameProcess game({"160", "120", "0"}, {"ALSOFT_DRIVERS=", "ALSOFT_CONF=" + config});
        ASSERT_TRUE(game.waitUntilFramesRun(180.0)) << game.errors();
        pause(16.0);
        EXPECT_EQ(game.quit(60.0), 0);
        EXPECT_EQ(game.errors(), "");
    }
    const Recording recording = readRecording(wave);
    ASSERT_GT(recording.rate, 0) << "no recording in " << wave;
    size_t first = 0;
    while (first < recording.mono.size() && std::fabs(recording.mono[first]) < 1e-6f) ++first;
    const size_t length = static_cast<size_t>(14 * recording.rate);
    ASSERT_GE(recording.mono.size(), first + length) << "the recording holds less than 14 s of sound";
    const std::vector<float> day(recording.mono.begin() + static_cast<long>(first),
                                 recording.mono.begin() + static_cast<long>(first + length));
    const size_t rate = static_cast<size_t>(recording.rate);
    const Repeat repeat = strongestRepeat(day, recording.rate, 4 * rate, 3 * rate, 8 * rate, rate / 2);
    std::printf("first 14 s: RMS %.1f dBFS; strongest repeat %.2f (the 4 s from %.1f s, %.3f s later)\n",
                20.0 * std::log10(std::max(Recording{recording.rate, day}.rms(0.0, 14.0), 1e-9f)), repeat.correlation,
                repeat.at, repeat.lag);
    EXPECT_LE(repeat.correlation, 0.5);
    std::remove(wave.c_str());
    std::remove(config.c_str());
}

// No device at all: OpenAL finds no output (only ALSA is asked, for a card that is not there,
// so ALSA's own complaints are provoked too). One line says so, nothing else reaches the
// console, the commands work, and Escape ends the game with code 0.
TEST(Sound, WithoutADeviceOneLineAndTheGamePlaysOn)
{
    GameProcess game({"160", "120", "0"}, {"ALSOFT_DRIVERS=alsa", "ALSA_CARD=VordelkNoSuchCard", "ALSOFT_CONF="});
    ASSERT_TRUE(game.waitUntilFramesRun(180.0)) << game.errors();
    game.key("m");
    EXPECT_TRUE(game.waitForOutput("SOUND DISABLED", 30.0)) << game.output();
    EXPECT_EQ(game.quit(60.0), 0);
    EXPECT_EQ(game.errors(), "SOUND UNAVAILABLE: no audio output device could be opened\n");
}

} // namespace
