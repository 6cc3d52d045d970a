// Sound levels: peak, K-weighted loudness of the loudest 100 ms, length and loop seam.
#include "SoundLevels.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns interleaved samples into level figures. Both measuring functions run each channel through
// a high shelf and then a low cut, square the output and add it into one power value per frame.
// Running sums of that power then give the energy of any stretch of frames by one subtraction. One
// function looks for the loudest short window and compares the two ends for looping, while the
// other averages longer blocks through two gates. Nothing is kept between calls, since filter
// state lives in local objects.
const double PI = 3.14159265358979;

// A biquad in direct form I with normalised coefficients.
struct Biquad {
    // The feedback terms a1 and a2 are subtracted in step, and all five are already divided by a0.
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double step(double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1; x1 = x; y2 = y1; y1 = y;
        return y;
    }
};

// The K-weighting's two stages for a rate: the head's high shelf, then the low cut.
Biquad highShelf(int rate)
{
    const double gainDb = 3.99984385397, q = 0.7071752369554193, f = 1681.974450955533;
    // Dividing by 40 rather than 20 makes a the square root of the shelf's amplitude gain: about
    // 1.26 here, and its square, about 1.58, is the 4 dB reached at the top.
    const double a = std::pow(10.0, gainDb / 40.0), w = 2.0 * PI * f / rate;
    const double alpha = std::sin(w) / (2.0 * q), c = std::cos(w), s = 2.0 * std::sqrt(a) * alpha;
    const double a0 = (a + 1) - (a - 1) * c + s;
    return Biquad{a * ((a + 1) + (a - 1) * c + s) / a0, -2.0 * a * ((a - 1) + (a + 1) * c) / a0,
                  a * ((a + 1) + (a - 1) * c - s) / a0, 2.0 * ((a - 1) - (a + 1) * c) / a0,
                  ((a + 1) - (a - 1) * c - s) / a0};
}

Biquad lowCut(int rate)
{
    const double q = 0.5003270373238773, f = 38.13547087602444, w = 2.0 * PI * f / rate;
    const double alpha = std::sin(w) / (2.0 * q), c = std::cos(w), a0 = 1.0 + alpha;
    // The three b terms sum to zero, so a constant offset in the samples fades out of the result.
    return Biquad{(1.0 + c) / 2.0 / a0, -(1.0 + c) / a0, (1.0 + c) / 2.0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0};
}

// The floor keeps log10 away from zero: silence gives -180 dB, the same bottom value gainToDb
// uses.
double toDb(double power) { return 10.0 * std::log10(std::max(power, 1e-18)); }

} // namespace

float gainToDb(float gain) { return gain > 0.0f ? 20.0f * std::log10(gain) : -180.0f; }

SoundLevels measureSoundLevels(const std::vector<float>& samples, int channels, int rate)
{
    SoundLevels levels;
    if (channels <= 0 || rate <= 0 || samples.size() < static_cast<size_t>(channels))
        return levels;
    const size_t frames = samples.size() / static_cast<size_t>(channels);
    const size_t ch = static_cast<size_t>(channels);
    levels.seconds = static_cast<float>(frames) / static_cast<float>(rate);

    float peak = 0.0f;
    for (float s : samples) peak = std::max(peak, std::fabs(s));
    levels.peakDb = gainToDb(peak);

    // The weighted power of every frame, summed over the channels.
    std::vector<double> power(frames, 0.0);
    for (size_t c = 0; c < ch; ++c) {
        // Each channel starts with fresh filters, so one channel's history can't leak into the
        // next.
        Biquad shelf = highShelf(rate), cut = lowCut(rate);
        for (size_t f = 0; f < frames; ++f) {
            const double y = cut.step(shelf.step(samples[f * ch + c]));
            power[f] += y * y;
        }
    }
    // The loudest 100 ms window, stepped by 10 ms; a sound shorter than that counts as padded
    // with silence to 100 ms.
    const size_t window = static_cast<size_t>(rate) / 10, hop = static_cast<size_t>(rate) / 100;
    std::vector<double> running(frames + 1, 0.0);
    // running[n] holds the power of the first n frames, so frames a to b - 1 sum to running[b] -
    // running[a].
    for (size_t f = 0; f < frames; ++f) running[f + 1] = running[f] + power[f];
    double loudest = 0.0;
    for (size_t start = 0;; start += hop) {
        const size_t end = std::min(frames, start + window);
        // Dividing by the full window even when end was clipped is what pads with silence: at
        // 48000 Hz, 2400 frames are averaged over 4800 and read 3 dB lower.
        loudest = std::max(loudest, (running[end] - running[start]) / static_cast<double>(window));
        if (end == frames) break;
    }
    levels.loudestDb = static_cast<float>(-0.691 + toDb(loudest));

    // The seam of a loop: the jump from the last frame back to the first against the mean
    // step between neighbouring frames, and the level on either side of it.
    double stepSum = 0.0, seamJump = 0.0;
    for (size_t c = 0; c < ch; ++c) {
        for (size_t f = 1; f < frames; ++f) stepSum += std::fabs(samples[f * ch + c] - samples[(f - 1) * ch + c]);
        seamJump = std::max(seamJump, static_cast<double>(std::fabs(samples[c] - samples[(frames - 1) * ch + c])));
    }
    const double meanStep = stepSum / static_cast<double>(ch * std::max<size_t>(frames - 1, 1));
    // A jump of 0.05 against a mean step of 0.01 gives 5. The jump is the worst channel's, the
    // mean covers all channels, and a constant or one-frame sound gives 0.
    levels.seamStep = meanStep > 0.0 ? static_cast<float>(seamJump / meanStep) : 0.0f;
    // Halving keeps the two ends from overlapping in a short sound.
    const size_t edge = std::min(window, frames / 2);
    const double head = running[edge], tail = running[frames] - running[frames - edge];
    // Both sums cover the same number of frames, so the difference needs no division by length.
    // Positive means the end is louder than the start.
    levels.seamLevelDb = static_cast<float>(toDb(tail) - toDb(head));
    return levels;
}

float integratedLoudness(const std::vector<float>& samples, int channels, int rate)
{
    if (channels <= 0 || rate <= 0 || samples.size() < static_cast<size_t>(channels))
        return -180.0f;
    const size_t ch = static_cast<size_t>(channels), frames = samples.size() / ch;
    std::vector<double> running(frames + 1, 0.0);
    std::vector<double> power(frames, 0.0);
    for (size_t c = 0; c < ch; ++c) {
        Biquad shelf = highShelf(rate), cut = lowCut(rate);
        for (size_t f = 0; f < frames; ++f) {
            const double y = cut.step(shelf.step(samples[f * ch + c]));
            power[f] += y * y;
        }
    }
    for (size_t f = 0; f < frames; ++f) running[f + 1] = running[f] + power[f];
    const size_t block = static_cast<size_t>(rate) * 4 / 10, hop = static_cast<size_t>(rate) / 10;
    std::vector<double> blocks;
    // Only whole blocks count, so a sound shorter than one block leaves the list empty and ends as
    // -180.
    for (size_t start = 0; start + block <= frames; start += hop)
        blocks.push_back((running[start + block] - running[start]) / static_cast<double>(block));
    // Averages power, not decibels, over the blocks above the gate; 0 means that none passed.
    const auto gatedMean = [&](double gateLufs) {
        double sum = 0.0;
        size_t count = 0;
        for (double b : blocks)
            if (-0.691 + toDb(b) > gateLufs) {
                sum += b;
                ++count;
            }
        return count > 0 ? sum / static_cast<double>(count) : 0.0;
    };
    const double absolute = gatedMean(-70.0);
    if (absolute <= 0.0)
        return -180.0f;
    // The second gate follows the first result: a mean of -20 LUFS puts it at -30.
    const double relative = gatedMean(-0.691 + toDb(absolute) - 10.0);
    return relative > 0.0 ? static_cast<float>(-0.691 + toDb(relative)) : -180.0f;
}
