// Sounds of the asset generator: the synthesis of each sound, its file and its review picture.
#include "sounds.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <cctype>
#include <random>

#include <sndfile.h>
#include <unistd.h>

#include "image.h"
#include "SoundLevels.h"

namespace {

const float PI = 3.14159265f;

std::vector<float> silence(float seconds)
{
    return std::vector<float>(static_cast<size_t>(seconds * SOUND_RATE), 0.0f);
}

float timeOf(size_t i) { return static_cast<float>(i) / SOUND_RATE; }

// White noise in [-1, 1] from a fixed seed: the same bytes every run.
std::vector<float> whiteNoise(size_t count, uint32_t seed)
{
    std::mt19937 engine(seed);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<float> noise(count);
    for (float& s : noise) s = unit(engine);
    return noise;
}

// A second-order band-pass (constant peak gain) of centre frequency and Q, from the
// well-known biquad forms; frequency may change per sample for sweeps.
struct BandPass {
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    float step(float x, float frequency, float q)
    {
        const float w = 2.0f * PI * frequency / SOUND_RATE;
        const float alpha = std::sin(w) / (2.0f * q);
        const float a0 = 1.0f + alpha;
        const float b0 = alpha / a0, b2 = -alpha / a0;
        const float a1 = -2.0f * std::cos(w) / a0, a2 = (1.0f - alpha) / a0;
        const float y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1; x1 = x; y2 = y1; y1 = y;
        return y;
    }
};

// One-pole low-pass; high-pass is the input minus it.
struct OnePole {
    float y = 0;
    float lowPass(float x, float cutoff)
    {
        const float a = 1.0f - std::exp(-2.0f * PI * cutoff / SOUND_RATE);
        y += a * (x - y);
        return y;
    }
    float highPass(float x, float cutoff) { return x - lowPass(x, cutoff); }
};

// A linear attack, then an exponential decay that has fallen by decayDb at the end, where a
// 15 ms release takes it to 0: 60 dB for a struck sound, 15-25 dB for a held call.
float envelope(float t, float attack, float length, float decayDb = 60.0f)
{
    if (t < 0.0f || t > length) return 0.0f;
    if (t < attack) return t / attack;
    const float decay = std::exp(-decayDb / 8.6859f * (t - attack) / std::max(length - attack, 1e-3f));
    const float release = std::min(1.0f, (length - t) / 0.015f);
    return decay * release;
}

// Adds source into target from a start time, scaled.
void mixInto(std::vector<float>& target, const std::vector<float>& source, float start, float gain)
{
    const size_t offset = static_cast<size_t>(start * SOUND_RATE);
    for (size_t i = 0; i < source.size() && offset + i < target.size(); ++i) target[offset + i] += gain * source[i];
}

// A short fade at both ends so no sound starts or stops with a click.
void fadeEnds(std::vector<float>& samples, float seconds)
{
    const size_t n = std::min(samples.size() / 2, static_cast<size_t>(seconds * SOUND_RATE));
    for (size_t i = 0; i < n; ++i) {
        const float g = static_cast<float>(i) / static_cast<float>(n);
        samples[i] *= g;
        samples[samples.size() - 1 - i] *= g;
    }
}

// A tone of a few harmonics whose pitch glides from f0 to f1 (exponentially), with vibrato.
std::vector<float> glide(float seconds, float f0, float f1, float vibratoRate, float vibratoDepth,
                         const std::vector<float>& harmonics, float attack, float decayDb = 60.0f)
{
    std::vector<float> out = silence(seconds);
    double phase = 0.0;
    for (size_t i = 0; i < out.size(); ++i) {
        const float t = timeOf(i);
        const float f = f0 * std::pow(f1 / f0, t / seconds) * (1.0f + vibratoDepth * std::sin(2.0f * PI * vibratoRate * t));
        phase += f / SOUND_RATE;
        float s = 0.0f;
        for (size_t h = 0; h < harmonics.size(); ++h)
            s += harmonics[h] * std::sin(2.0f * PI * static_cast<float>(phase * static_cast<double>(h + 1)));
        out[i] = s * envelope(t, attack, seconds, decayDb);
    }
    return out;
}

// Noise through a band-pass, shaped by an envelope: a crunch, a hiss, a rustle.
std::vector<float> noiseBurst(float seconds, float frequency, float q, float attack, uint32_t seed)
{
    std::vector<float> out = whiteNoise(static_cast<size_t>(seconds * SOUND_RATE), seed);
    BandPass filter;
    for (size_t i = 0; i < out.size(); ++i) out[i] = filter.step(out[i], frequency, q) * envelope(timeOf(i), attack, seconds);
    return out;
}

// A second-order low-pass (Butterworth at q = 0.707) from the same biquad forms.
struct LowPass {
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    float step(float x, float frequency, float q = 0.7071f)
    {
        const float w = 2.0f * PI * frequency / SOUND_RATE;
        const float alpha = std::sin(w) / (2.0f * q), c = std::cos(w);
        const float a0 = 1.0f + alpha;
        const float b0 = (1.0f - c) / 2.0f / a0, b1 = (1.0f - c) / a0;
        const float a1 = -2.0f * c / a0, a2 = (1.0f - alpha) / a0;
        const float y = b0 * x + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2;
        x2 = x1; x1 = x; y2 = y1; y1 = y;
        return y;
    }
};

// A second-order high-pass (Butterworth at q = 0.707) from the same biquad forms.
struct HighPass {
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    float step(float x, float frequency, float q = 0.7071f)
    {
        const float w = 2.0f * PI * frequency / SOUND_RATE;
        const float alpha = std::sin(w) / (2.0f * q), c = std::cos(w);
        const float a0 = 1.0f + alpha;
        const float b0 = (1.0f + c) / 2.0f / a0, b1 = -(1.0f + c) / a0;
        const float a1 = -2.0f * c / a0, a2 = (1.0f - alpha) / a0;
        const float y = b0 * x + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2;
        x2 = x1; x1 = x; y2 = y1; y1 = y;
        return y;
    }
};

// A smooth random curve: white noise through two one-pole low-passes, scaled to about +-1.
std::vector<float> wander(size_t count, float cutoff, uint32_t seed)
{
    std::vector<float> out = whiteNoise(count, seed);
    OnePole a, b;
    float largest = 1e-6f;
    for (float& v : out) {
        v = b.lowPass(a.lowPass(v, cutoff), cutoff);
        largest = std::max(largest, std::fabs(v));
    }
    for (float& v : out) v /= largest;
    return out;
}

// Scales the sound so the K-weighted loudness of its loudest 100 ms is its group's target:
// each sound's place in the mix is chosen by the sound table.
void makeLoudness(std::vector<float>& samples, int channels, SoundGroup group)
{
    const SoundLevels levels = measureSoundLevels(samples, channels, SOUND_RATE);
    const float gain = std::pow(10.0f, (soundBounds(group).targetDb - levels.loudestDb) / 20.0f);
    for (float& s : samples) s *= gain;
}

// Keeps the peaks of a mono sound under a ceiling (dBFS) at the group's loudness with a
// look-ahead limiter: the gain each sample needs, its least over the 3 ms ahead and behind,
// smoothed, so the gain moves slowly and adds no harmonics that would fold back (a clipper
// at 44.1 kHz would); then the loudness set again, a few times over.
void limitPeaks(std::vector<float>& samples, SoundGroup group, float ceilingDb)
{
    const float ceiling = std::pow(10.0f, ceilingDb / 20.0f) * 0.97f;
    const long reach = SOUND_RATE * 3 / 1000;
    const long n = static_cast<long>(samples.size());
    for (int round = 0; round < 6; ++round) {
        std::vector<float> need(samples.size());
        for (long i = 0; i < n; ++i)
            need[static_cast<size_t>(i)] = std::min(1.0f, ceiling / std::max(std::fabs(samples[static_cast<size_t>(i)]), 1e-9f));
        std::vector<float> least(samples.size(), 1.0f);
        for (long i = 0; i < n; ++i) {
            float g = 1.0f;
            for (long k = std::max(0L, i - reach); k <= std::min(n - 1, i + reach); ++k) g = std::min(g, need[static_cast<size_t>(k)]);
            least[static_cast<size_t>(i)] = g;
        }
        // A raised-cosine average of that over the same reach: the gain glides, and at a peak
        // it is at most the least its window needs, so the peak is held.
        std::vector<float> gain(samples.size(), 1.0f);
        for (long i = 0; i < n; ++i) {
            double sum = 0.0, weights = 0.0;
            for (long k = -reach; k <= reach; ++k) {
                const long j = std::clamp(i + k, 0L, n - 1);
                const double w = 0.5 + 0.5 * std::cos(PI * static_cast<float>(k) / static_cast<float>(reach + 1));
                sum += w * least[static_cast<size_t>(j)];
                weights += w;
            }
            gain[static_cast<size_t>(i)] = std::min(static_cast<float>(sum / weights), need[static_cast<size_t>(i)]);
        }
        for (long i = 0; i < n; ++i) samples[static_cast<size_t>(i)] *= gain[static_cast<size_t>(i)];
        makeLoudness(samples, 1, group);
    }
}

// A smooth random curve around 1: a few slow sines of unrelated periods, depth 0..1.
struct Drift {
    float periods[3], phases[3], depth;
    Drift(std::mt19937& engine, float slowest, float depthOf) : depth(depthOf)
    {
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int k = 0; k < 3; ++k) {
            periods[k] = slowest * (0.35f + 0.65f * unit(engine)) / static_cast<float>(k + 1);
            phases[k] = 2.0f * PI * unit(engine);
        }
    }
    float at(float t) const
    {
        float v = 0.0f;
        for (int k = 0; k < 3; ++k) v += std::sin(2.0f * PI * t / periods[k] + phases[k]) / static_cast<float>(k + 1);
        return 1.0f + depth * v / 1.83f;
    }
};

// A voice: harmonics of a gliding pitch with rasp (a rough, jittered pulse at a low rate
// modulating it) and breath (noise in bands that follow the pitch, and a breathy hiss). Its
// pitch wanders at random (low-passed noise) with a slow waver of its own, as a throat does,
// not a synthesiser's even vibrato; the harmonics roll off with their frequency, so little
// lies above 8 kHz. The cry and the retreat.
struct VoiceShape {
    float seconds, f0, f1;         // length; pitch glides from f0 to f1
    float wanderDepth;             // the random drift of pitch, +- this share
    float waverRate, waverDepth;   // a slow, uneven swell of pitch
    float raspRate, raspDepth;     // the roughness: a pulse of about this rate, 0..1 deep
    float breath;                  // noise against the tone
    float attack, decayDb;
};

std::vector<float> raspyVoice(const VoiceShape& v, uint32_t seed)
{
    std::mt19937 engine(seed);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const std::vector<float> harmonics = {1.0f, 0.7f, 0.45f, 0.3f, 0.2f, 0.12f, 0.07f};
    std::vector<float> out = silence(v.seconds);
    const std::vector<float> drift = wander(out.size(), 7.0f, seed + 1000), sway = wander(out.size(), 1.5f, seed + 2000);
    const float waverPhase = 2.0f * PI * (0.5f + 0.5f * unit(engine));
    double phase = 0.0, raspPhase = 0.0;
    float raspRate = v.raspRate;
    BandPass first, second, hiss;
    for (size_t i = 0; i < out.size(); ++i) {
        const float t = timeOf(i);
        // The waver's rate itself sways, so it never settles into one line of the spectrum.
        const float waver = std::sin(2.0f * PI * v.waverRate * t * (1.0f + 0.3f * sway[i]) + waverPhase);
        const float f = v.f0 * std::pow(v.f1 / v.f0, t / v.seconds) * (1.0f + v.wanderDepth * drift[i] + v.waverDepth * waver);
        phase += f / SOUND_RATE;
        float tone = 0.0f;
        for (size_t h = 0; h < harmonics.size(); ++h) {
            const float fh = f * static_cast<float>(h + 1);
            const float rollOff = std::exp(-(fh / 5500.0f) * (fh / 5500.0f));
            tone += harmonics[h] * rollOff * std::sin(2.0f * PI * static_cast<float>(phase * static_cast<double>(h + 1)));
        }
        // The rasp's rate wanders a little every cycle, so it is rough rather than a buzz.
        raspPhase += raspRate / SOUND_RATE;
        if (raspPhase >= 1.0) {
            raspPhase -= 1.0;
            raspRate = v.raspRate * (1.0f + 0.25f * unit(engine));
        }
        const float pulse = std::pow(0.5f + 0.5f * std::cos(2.0f * PI * static_cast<float>(raspPhase)), 3.0f);
        const float rasp = 1.0f - v.raspDepth + v.raspDepth * 1.6f * pulse;
        const float noise = unit(engine);
        const float breath = first.step(noise, f, 3.0f) + 0.6f * second.step(noise, 2.0f * f, 3.0f) +
                             0.5f * hiss.step(noise, 3200.0f, 0.8f);
        out[i] = (tone * rasp + v.breath * 3.0f * breath * (0.5f + 0.5f * rasp)) * envelope(t, v.attack, v.seconds, v.decayDb);
    }
    // What is left above 7 kHz of the breath and the rasp's sidebands, rolled off.
    LowPass roll1, roll2;
    for (float& x : out) x = roll2.step(roll1.step(x, 7000.0f), 7000.0f);
    return out;
}

// ---- the sounds ----

// The reward: a bright wooden pop of a pluck, rising, over one crisp snap. Variants differ in
// the pluck's notes and the snap's grain.
std::vector<float> carrotGathered(int variant)
{
    const float notes[3][2] = {{880.0f, 1320.0f}, {784.0f, 1175.0f}, {988.0f, 1480.0f}};
    std::vector<float> out = silence(0.3f);
    mixInto(out, noiseBurst(0.035f, 2400.0f + 300.0f * variant, 1.4f, 0.001f, 110 + static_cast<uint32_t>(variant)), 0.0f, 0.8f);
    mixInto(out, glide(0.12f, notes[variant][0], notes[variant][0] * 1.05f, 0.0f, 0.0f, {1.0f, 0.35f, 0.1f}, 0.003f), 0.01f, 0.5f);
    mixInto(out, glide(0.2f, notes[variant][1], notes[variant][1] * 1.02f, 6.0f, 0.004f, {1.0f, 0.3f, 0.08f}, 0.003f), 0.08f, 0.45f);
    fadeEnds(out, 0.002f);
    makeLoudness(out, 1, SoundGroup::REWARD);
    return out;
}

// The crunch: three to five bites at uneven times, each a short low thud (the jaw) under a
// spray of many small clicks (the fibres breaking) and a little grit, then a small gulp. Each
// variant crunches in its own band, so the four are four carrots, not one in four rhythms.
std::vector<float> carrotEaten(int variant)
{
    std::mt19937 engine(200 + static_cast<uint32_t>(variant));
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float bands[4] = {1300.0f, 2100.0f, 3000.0f, 1700.0f};
    const float band = bands[variant % 4];
    std::vector<float> out = silence(0.52f);
    const int bites = 3 + variant % 3;
    float at = 0.0f;
    for (int bite = 0; bite < bites; ++bite) {
        const float length = 0.05f + 0.03f * unit(engine);
        const size_t count = static_cast<size_t>(length * SOUND_RATE);
        // The clicks: 20-35 single-sample snaps of random size, denser early in the bite.
        std::vector<float> clicks(count, 0.0f);
        const int many = 20 + static_cast<int>(15.0f * unit(engine));
        for (int c = 0; c < many; ++c) {
            const float where = unit(engine) * unit(engine);
            clicks[static_cast<size_t>(where * 0.9f * static_cast<float>(count))] +=
                (unit(engine) < 0.5f ? -1.0f : 1.0f) * (0.3f + 0.7f * unit(engine));
        }
        std::vector<float> grit = whiteNoise(count, 300 + static_cast<uint32_t>(variant * 10 + bite));
        BandPass clickBand, gritBand;
        std::vector<float> chew(count);
        const float centre = band * (0.9f + 0.2f * unit(engine));
        for (size_t i = 0; i < count; ++i) {
            const float e = envelope(timeOf(i), 0.002f, length, 40.0f);
            chew[i] = 2.2f * clickBand.step(clicks[i], centre, 2.5f) + 0.25f * gritBand.step(grit[i], centre, 1.2f) * e;
        }
        // The thud: a short low knock, about 125 -> 75 Hz with its harmonics, over in 40 ms.
        const float knock = 110.0f + 30.0f * unit(engine);
        mixInto(chew, glide(0.04f, knock, knock * 0.6f, 0.0f, 0.0f, {1.0f, 0.5f, 0.25f}, 0.002f, 40.0f), 0.0f, 0.35f);
        mixInto(out, chew, at, 1.0f - 0.12f * static_cast<float>(bite));
        at += 0.06f + 0.06f * unit(engine);
        if (at > 0.34f) break;
    }
    const float gulp = 260.0f + 80.0f * unit(engine);
    mixInto(out, glide(0.12f, gulp, gulp * 0.5f, 0.0f, 0.0f, {1.0f, 0.3f}, 0.01f), std::min(at + 0.02f, 0.38f), 0.25f);
    fadeEnds(out, 0.003f);
    makeLoudness(out, 1, SoundGroup::SKUNK);
    limitPeaks(out, SoundGroup::SKUNK, CRUNCH_PEAK_MAX_DB - 0.5f);
    return out;
}

// The dive's warning, the loudest sound of the game: a raptor's two-part screech, "kee-eeer",
// falling in pitch, rough with rasp and breath. The variants differ in pitch, timing and rasp.
std::vector<float> eagleCry(int variant)
{
    const float pitch[3] = {1.0f, 0.93f, 1.07f};
    const float gap[3] = {0.25f, 0.21f, 0.29f};
    const float p = pitch[variant];
    std::vector<float> out = silence(1.0f);
    mixInto(out, raspyVoice({0.2f, 2350.0f * p, 2150.0f * p, 0.02f, 3.5f, 0.006f, 95.0f + 10.0f * variant, 0.5f, 0.6f, 0.015f, 12.0f},
                            400 + static_cast<uint32_t>(variant)), 0.0f, 0.75f);
    mixInto(out, raspyVoice({0.68f, 2250.0f * p, 1300.0f * p, 0.025f, 2.5f, 0.008f, 120.0f - 8.0f * variant, 0.6f, 0.65f, 0.03f, 22.0f},
                            410 + static_cast<uint32_t>(variant)), gap[variant], 1.0f);
    fadeEnds(out, 0.003f);
    makeLoudness(out, 1, SoundGroup::WARNING);
    limitPeaks(out, SoundGroup::WARNING, -3.0f);
    return out;
}

// Breaking off: a lower, raspy call that falls away, over three wing beats: whumps of air a
// small speaker plays, a falling 220 -> 130 Hz pulse rounded by a soft clip into harmonics
// and a rush of air between 250 Hz and 1.2 kHz, with only a little below 100 Hz.
std::vector<float> eagleRetreat()
{
    std::vector<float> out = silence(0.9f);
    mixInto(out, raspyVoice({0.5f, 1500.0f, 700.0f, 0.025f, 3.0f, 0.008f, 90.0f, 0.5f, 0.5f, 0.02f, 25.0f}, 500), 0.0f, 0.5f);
    for (int beat = 0; beat < 3; ++beat) {
        const float start = 0.12f + 0.24f * static_cast<float>(beat);
        std::vector<float> thump = glide(0.16f, 220.0f, 130.0f, 0.0f, 0.0f, {1.0f, 0.6f, 0.35f, 0.2f}, 0.012f, 35.0f);
        for (float& x : thump) x = 0.8f * std::tanh(1.8f * x);
        std::vector<float> rush = whiteNoise(thump.size(), 510 + static_cast<uint32_t>(beat));
        LowPass low;
        HighPass high;
        for (size_t i = 0; i < rush.size(); ++i)
            rush[i] = high.step(low.step(rush[i], 1200.0f), 250.0f) * envelope(timeOf(i), 0.02f, 0.16f, 30.0f);
        mixInto(out, thump, start, 0.8f - 0.15f * static_cast<float>(beat));
        mixInto(out, rush, start, 1.6f - 0.3f * static_cast<float>(beat));
    }
    fadeEnds(out, 0.003f);
    makeLoudness(out, 1, SoundGroup::RETREAT);
    return out;
}

// The smoke: a soft "pff": a breathy puff (low band noise) that opens into a hiss, the fizz
// above 7 kHz rolled off by two low-passes, the hiss fading over a second.
std::vector<float> spray()
{
    const float seconds = 1.1f;
    std::vector<float> out = whiteNoise(static_cast<size_t>(seconds * SOUND_RATE), 50);
    BandPass puff;
    OnePole high;
    LowPass roll1, roll2;
    for (size_t i = 0; i < out.size(); ++i) {
        const float t = timeOf(i);
        const float p = puff.step(out[i], 700.0f, 0.8f) * envelope(t, 0.008f, 0.18f, 30.0f);
        const float hiss = roll2.step(roll1.step(high.highPass(out[i], 1200.0f), 6500.0f), 6500.0f) *
                           envelope(t, 0.05f, seconds, 45.0f);
        out[i] = 1.6f * p + hiss;
    }
    fadeEnds(out, 0.003f);
    makeLoudness(out, 1, SoundGroup::SKUNK);
    return out;
}

// A whoosh: noise through a band that sweeps up, rising and falling.
std::vector<float> sprint()
{
    const float seconds = 0.4f;
    std::vector<float> out = whiteNoise(static_cast<size_t>(seconds * SOUND_RATE), 60);
    BandPass filter;
    for (size_t i = 0; i < out.size(); ++i) {
        const float t = timeOf(i) / seconds;
        const float frequency = 400.0f * std::pow(5.0f, t);
        out[i] = filter.step(out[i], frequency, 2.0f) * std::sin(PI * t);
    }
    fadeEnds(out, 0.003f);
    makeLoudness(out, 1, SoundGroup::SKUNK);
    return out;
}

// A small bell: inharmonic partials (hum, prime, third, fifth, nominal and the upper ones of a
// bell's spectrum), the higher dying sooner, over a short bright strike. The third is a minor
// one (1.19) as in most bells, or a major one (1.26) for a bell that rings in a major chord.
std::vector<float> bell(float frequency, float seconds, float detune, uint32_t seed, bool majorThird = false)
{
    struct Partial { float ratio, level, decayShare; };
    const float third = majorThird ? 1.2599f : 1.19f;
    const Partial partials[] = {{0.5f, 0.35f, 1.0f},  {1.0f, 1.0f, 0.8f},  {third, 0.45f, 0.65f}, {1.5f, 0.3f, 0.55f},
                                {2.0f, 0.5f, 0.45f},  {2.74f, 0.25f, 0.3f}, {3.76f, 0.15f, 0.2f}, {5.4f, 0.08f, 0.12f}};
    std::vector<float> out = silence(seconds);
    for (const Partial& p : partials) {
        const float f = frequency * p.ratio * (1.0f + detune * (p.ratio - 1.0f));
        if (f > 15000.0f) continue;
        for (size_t i = 0; i < out.size(); ++i) {
            const float t = timeOf(i);
            out[i] += p.level * std::sin(2.0f * PI * f * t) * envelope(t, 0.002f, seconds, 50.0f / p.decayShare);
        }
    }
    std::vector<float> strike = noiseBurst(0.025f, 3000.0f, 1.0f, 0.0005f, seed);
    mixInto(out, strike, 0.0f, 0.8f);
    return out;
}

// Notes into a stereo pair: each note a little to one side by turns, with a short echo on the
// other, so the ending is wide around the listener.
std::vector<float> stereoNotes(const std::vector<std::vector<float>>& notes, const std::vector<float>& starts, float seconds)
{
    std::vector<float> left = silence(seconds), right = silence(seconds);
    for (size_t n = 0; n < notes.size(); ++n) {
        const float pan = n % 2 == 0 ? -0.3f : 0.3f;
        mixInto(left, notes[n], starts[n], 1.0f - pan);
        mixInto(right, notes[n], starts[n], 1.0f + pan);
        mixInto(left, notes[n], starts[n] + 0.023f, 0.2f * (1.0f + pan));
        mixInto(right, notes[n], starts[n] + 0.031f, 0.2f * (1.0f - pan));
    }
    std::vector<float> out(left.size() * 2);
    for (size_t i = 0; i < left.size(); ++i) {
        out[2 * i] = left[i];
        out[2 * i + 1] = right[i];
    }
    return out;
}

void finishEnding(std::vector<float>& stereo)
{
    std::vector<float> left(stereo.size() / 2), right(stereo.size() / 2);
    for (size_t i = 0; i < left.size(); ++i) { left[i] = stereo[2 * i]; right[i] = stereo[2 * i + 1]; }
    fadeEnds(left, 0.003f);
    fadeEnds(right, 0.003f);
    for (size_t i = 0; i < left.size(); ++i) { stereo[2 * i] = left[i]; stereo[2 * i + 1] = right[i]; }
    makeLoudness(stereo, 2, SoundGroup::ENDING);
}

// Won: a rising major arpeggio of bells to the octave (C5 E5 G5 C6), bells with a major third
// and unstretched partials, so every one rings in the chord.
std::vector<float> endWon()
{
    const std::vector<float> notes = {523.25f, 659.25f, 783.99f, 1046.5f};
    std::vector<std::vector<float>> bells;
    std::vector<float> starts;
    for (size_t n = 0; n < notes.size(); ++n) {
        bells.push_back(bell(notes[n], 1.3f, 0.0f, 600 + static_cast<uint32_t>(n), true));
        starts.push_back(0.16f * static_cast<float>(n));
    }
    std::vector<float> out = stereoNotes(bells, starts, 0.16f * 3 + 1.35f);
    finishEnding(out);
    return out;
}

// Eaten: a falling minor line of bells (G4 Eb4 C4) over a dull thump: a falling 80 Hz pulse
// with the harmonics that small speakers play, from a soft clipping of it.
std::vector<float> endEaten()
{
    const std::vector<float> notes = {392.0f, 311.13f, 261.63f};
    std::vector<std::vector<float>> bells;
    std::vector<float> starts;
    for (size_t n = 0; n < notes.size(); ++n) {
        bells.push_back(bell(notes[n], 1.1f, 0.004f, 610 + static_cast<uint32_t>(n)));
        starts.push_back(0.22f * static_cast<float>(n));
    }
    std::vector<float> thump = glide(0.35f, 90.0f, 50.0f, 0.0f, 0.0f, {1.0f}, 0.004f, 40.0f);
    for (float& s : thump) s = std::tanh(3.0f * s) * 0.6f;   // the clipping makes odd harmonics
    std::vector<float> second = glide(0.35f, 180.0f, 100.0f, 0.0f, 0.0f, {1.0f}, 0.004f, 45.0f);
    mixInto(thump, second, 0.0f, 0.3f);
    bells.push_back(thump);
    starts.push_back(0.0f);
    std::vector<float> out = stereoNotes(bells, starts, 0.22f * 2 + 1.15f);
    finishEnding(out);
    return out;
}

// Starved: slow bells (E4 D4 C4 B3) at their written pitch, each softer than the last.
std::vector<float> endStarved()
{
    const std::vector<float> notes = {329.63f, 293.66f, 261.63f, 246.94f};
    std::vector<std::vector<float>> bells;
    std::vector<float> starts;
    for (size_t n = 0; n < notes.size(); ++n) {
        std::vector<float> b = bell(notes[n], 1.2f, 0.006f, 620 + static_cast<uint32_t>(n));
        for (float& s : b) s *= 1.0f - 0.15f * static_cast<float>(n);
        bells.push_back(b);
        starts.push_back(0.35f * static_cast<float>(n));
    }
    std::vector<float> out = stereoNotes(bells, starts, 0.35f * 3 + 1.25f);
    finishEnding(out);
    return out;
}

// A long stereo bed of air: two band-limited noises (a high-pass under it, a low-pass over
// it), partly shared between the sides, whose level drifts slowly and unevenly, with gusts at
// random times 5-25 s apart (around the loop too) that swell it, open its top and stir a
// rustle of leaves; its end is crossfaded into its start so the loop has no seam, and it is
// long enough that no pattern is heard again.
std::vector<float> airBed(float seconds, uint32_t seed, float lowCut, float highCut, float rustle, float gustDepth)
{
    const size_t fade = SOUND_RATE;
    const size_t count = static_cast<size_t>(seconds * SOUND_RATE);
    std::vector<float> shared = whiteNoise(count + fade, seed), left = whiteNoise(count + fade, seed + 1),
                       right = whiteNoise(count + fade, seed + 2), leaves = whiteNoise(count + fade, seed + 3);
    std::mt19937 engine(seed + 4);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const Drift breath(engine, 9.0f, 0.3f);
    // The gusts: their centres, each the last plus 5-25 s, the gap over the loop's end too.
    std::vector<float> gusts;
    const float firstGust = 1.0f + 4.0f * unit(engine);
    for (float t = firstGust; t < seconds + firstGust - 5.0f; t += 5.0f + 20.0f * unit(engine)) gusts.push_back(t);
    const auto gustAt = [&](float t) {
        float g = 0.0f;
        for (float centre : gusts)
            for (float copy : {centre - seconds, centre, centre + seconds}) {
                const float x = (t - copy) / 1.6f;   // a swell of about 3 s
                if (std::fabs(x) < 1.0f) g = std::max(g, 0.5f + 0.5f * std::cos(PI * x));
            }
        return g;
    };
    LowPass s1, s2, l1, l2, r1, r2;
    HighPass sh1, sh2, lh1, lh2, rh1, rh2;
    BandPass leafBand;
    std::vector<float> pairs(2 * (count + fade));
    for (size_t i = 0; i < count + fade; ++i) {
        const float t = timeOf(i);
        const float gust = gustAt(t);
        const float top = highCut * (1.0f + 0.35f * gust);
        const auto band = [&](LowPass& a, LowPass& b, HighPass& c, HighPass& d, float x) {
            return d.step(c.step(b.step(a.step(x, top), top), lowCut), lowCut);
        };
        const float common = band(s1, s2, sh1, sh2, shared[i]);
        const float level = breath.at(t) * (1.0f + gustDepth * gust);
        const float leaf = rustle * leafBand.step(leaves[i], 2800.0f, 0.7f) * gust * gust;
        pairs[2 * i] = level * (0.7f * common + 0.5f * band(l1, l2, lh1, lh2, left[i])) + leaf;
        pairs[2 * i + 1] = level * (0.7f * common + 0.5f * band(r1, r2, rh1, rh2, right[i])) + leaf;
    }
    std::vector<float> bed(pairs.begin(), pairs.begin() + static_cast<long>(2 * count));
    for (size_t i = 0; i < fade; ++i) {
        const float g = std::sin(0.5f * PI * static_cast<float>(i) / static_cast<float>(fade));
        for (size_t c = 0; c < 2; ++c)
            bed[2 * i + c] = g * bed[2 * i + c] + std::sqrt(1.0f - g * g) * pairs[2 * (count + i) + c];
    }
    makeLoudness(bed, 2, SoundGroup::AMBIENCE_BED);
    return bed;
}

// Morning and day: a breeze in the grass, 34 s: air from 150 Hz to 1.8 kHz with gusts and
// leaves.
std::vector<float> ambienceDay() { return airBed(34.0f, 70, 150.0f, 1800.0f, 0.25f, 1.0f); }

// Evening and night: a stiller, darker air, 31 s (its own length, so day and night never
// line up), its lows cut so it is no drone on headphones and not gone on small speakers.
std::vector<float> ambienceNight() { return airBed(31.0f, 80, 220.0f, 800.0f, 0.05f, 0.4f); }

// One bird's call: the six variants are a rising chirp, a falling one, a trill, a two-note
// "tee-yu", a warble and a quick triple, between 2.5 and 5.5 kHz.
std::vector<float> birdChirp(int variant)
{
    std::vector<float> out = silence(0.8f);
    const std::vector<float> tone = {1.0f, 0.12f};
    switch (variant) {
    case 0: mixInto(out, glide(0.09f, 3000.0f, 4600.0f, 0.0f, 0.0f, tone, 0.008f), 0.0f, 1.0f); break;
    case 1: mixInto(out, glide(0.12f, 4800.0f, 3200.0f, 0.0f, 0.0f, tone, 0.006f), 0.0f, 1.0f); break;
    case 2:
        for (int n = 0; n < 6; ++n)
            mixInto(out, glide(0.05f, 4200.0f, 3700.0f, 0.0f, 0.0f, tone, 0.004f), 0.065f * static_cast<float>(n), 1.0f - 0.08f * static_cast<float>(n));
        break;
    case 3:
        mixInto(out, glide(0.14f, 4400.0f, 4500.0f, 0.0f, 0.0f, tone, 0.01f, 20.0f), 0.0f, 1.0f);
        mixInto(out, glide(0.2f, 3600.0f, 2700.0f, 0.0f, 0.0f, tone, 0.01f, 30.0f), 0.18f, 0.8f);
        break;
    case 4: mixInto(out, glide(0.35f, 3300.0f, 3900.0f, 22.0f, 0.08f, tone, 0.02f, 25.0f), 0.0f, 1.0f); break;
    default:
        for (int n = 0; n < 3; ++n)
            mixInto(out, glide(0.06f, 5200.0f - 400.0f * static_cast<float>(n), 4000.0f, 0.0f, 0.0f, tone, 0.004f),
                    0.09f * static_cast<float>(n), 1.0f);
        break;
    }
    // Cut the silence after the call.
    size_t last = out.size();
    while (last > 1 && std::fabs(out[last - 1]) < 1e-5f) --last;
    out.resize(std::min(out.size(), last + SOUND_RATE / 100));
    fadeEnds(out, 0.002f);
    makeLoudness(out, 1, SoundGroup::AMBIENCE_CHIRP);
    return out;
}

// One cricket's chirp: a 4.3-4.8 kHz tone in four or five pulses at 31-35 a second, each
// pulse the positive half of its cycle, so the chirp ends at zero after its last pulse.
std::vector<float> cricketChirp(int variant)
{
    const float pitch = 4300.0f + 250.0f * static_cast<float>(variant);
    const int pulses = variant == 1 ? 5 : 4 + variant / 2;
    const float pulseRate = 31.0f + 2.0f * static_cast<float>(variant);
    const float sounding = (static_cast<float>(pulses) - 0.5f) / pulseRate;
    std::vector<float> out = silence(sounding + 0.01f);
    for (size_t i = 0; i < out.size(); ++i) {
        const float t = timeOf(i);
        const float pulse = t < sounding ? std::pow(std::max(0.0f, std::sin(2.0f * PI * pulseRate * t)), 2.0f) : 0.0f;
        out[i] = pulse * (std::sin(2.0f * PI * pitch * t) + 0.15f * std::sin(4.0f * PI * pitch * t));
    }
    fadeEnds(out, 0.002f);
    makeLoudness(out, 1, SoundGroup::AMBIENCE_CHIRP);
    return out;
}

// ---- review picture ----

void fft(std::vector<std::complex<float>>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1) {
        const float angle = -2.0f * PI / static_cast<float>(length);
        const std::complex<float> w(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += length) {
            std::complex<float> wn(1.0f, 0.0f);
            for (size_t k = 0; k < length / 2; ++k) {
                const std::complex<float> u = a[i + k], v = a[i + k + length / 2] * wn;
                a[i + k] = u + v;
                a[i + k + length / 2] = u - v;
                wn *= w;
            }
        }
    }
}

// A colour ramp for the spectrogram: black, blue, red, yellow, white.
glm::vec4 heat(float v)
{
    v = std::clamp(v, 0.0f, 1.0f);
    const glm::vec3 keys[5] = {{0, 0, 0}, {0.1f, 0.1f, 0.6f}, {0.8f, 0.1f, 0.2f}, {1.0f, 0.8f, 0.1f}, {1, 1, 1}};
    const float x = v * 4.0f;
    const int k = std::min(static_cast<int>(x), 3);
    return glm::vec4(glm::mix(keys[k], keys[k + 1], x - static_cast<float>(k)), 1.0f);
}

} // namespace

std::vector<SoundAsset> buildSounds()
{
    std::vector<SoundAsset> sounds;
    for (const SoundTableEntry& entry : soundTable()) {
        const std::string& name = entry.fileName;
        // The variant from the name's "_2", "_3" ... (none: the first).
        const size_t underscore = name.find_last_of('_'), dot = name.find_last_of('.');
        int variant = 0;
        if (underscore != std::string::npos && std::isdigit(static_cast<unsigned char>(name[underscore + 1])))
            variant = std::stoi(name.substr(underscore + 1, dot - underscore - 1)) - 1;
        const std::string stem = variant > 0 ? name.substr(0, underscore) : name.substr(0, dot);
        std::vector<float> samples;
        if (stem == "carrot_gathered") samples = carrotGathered(variant);
        else if (stem == "carrot_eaten") samples = carrotEaten(variant);
        else if (stem == "eagle_cry") samples = eagleCry(variant);
        else if (stem == "eagle_retreat") samples = eagleRetreat();
        else if (stem == "spray") samples = spray();
        else if (stem == "sprint") samples = sprint();
        else if (stem == "end_won") samples = endWon();
        else if (stem == "end_eaten") samples = endEaten();
        else if (stem == "end_starved") samples = endStarved();
        else if (stem == "ambience_day") samples = ambienceDay();
        else if (stem == "ambience_night") samples = ambienceNight();
        else if (stem == "bird_chirp") samples = birdChirp(variant);
        else if (stem == "cricket_chirp") samples = cricketChirp(variant);
        sounds.push_back(SoundAsset{name, entry.group, entry.channels, std::move(samples)});
    }
    return sounds;
}

bool writeSound(const SoundAsset& sound, const std::string& path)
{
    const std::string partial = path + "." + std::to_string(getpid()) + ".part";
    SF_INFO info = {};
    info.samplerate = SOUND_RATE;
    info.channels = sound.channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(partial.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "ERROR in assetgen: could not write '%s': %s\n", path.c_str(), sf_strerror(nullptr));
        return false;
    }
    const sf_count_t frames = static_cast<sf_count_t>(sound.samples.size() / static_cast<size_t>(sound.channels));
    const bool written = sf_writef_float(file, sound.samples.data(), frames) == frames;
    sf_close(file);
    std::error_code error;
    if (written) std::filesystem::rename(partial, path, error);
    if (!written || error) {
        std::fprintf(stderr, "ERROR in assetgen: could not write '%s'\n", path.c_str());
        std::filesystem::remove(partial, error);
        return false;
    }
    return true;
}

bool writeSoundPicture(const SoundAsset& sound, const std::string& path)
{
    const int width = 800, waveHeight = 120, spectrumHeight = 256;
    Image image(width, waveHeight + spectrumHeight, glm::vec4(0.08f, 0.08f, 0.1f, 1.0f));
    // A stereo sound is drawn as the mean of its sides.
    std::vector<float> s = sound.samples;
    if (sound.channels == 2) {
        for (size_t i = 0; i < s.size() / 2; ++i) s[i] = 0.5f * (sound.samples[2 * i] + sound.samples[2 * i + 1]);
        s.resize(s.size() / 2);
    }
    // Waveform: the min and max of each column's samples, with lines at -6 and -20 dBFS.
    const float perColumn = static_cast<float>(s.size()) / width;
    for (int x = 0; x < width; ++x) {
        const size_t from = static_cast<size_t>(x * perColumn), to = std::max(from + 1, static_cast<size_t>((x + 1) * perColumn));
        float low = 0.0f, high = 0.0f;
        for (size_t i = from; i < to && i < s.size(); ++i) {
            low = std::min(low, s[i]);
            high = std::max(high, s[i]);
        }
        const auto row = [&](float v) {
            return spectrumHeight + std::clamp(static_cast<int>((v * 0.5f + 0.5f) * (waveHeight - 1)), 0, waveHeight - 1);
        };
        for (float level : {0.5f, -0.5f, 0.1f, -0.1f}) image.at(x, row(level)) = glm::vec4(0.3f, 0.3f, 0.35f, 1.0f);
        for (int y = row(low); y <= row(high); ++y) image.at(x, y) = glm::vec4(0.4f, 0.9f, 0.5f, 1.0f);
    }
    // Spectrogram: 1024-sample Hann windows, 0 (bottom) to 11 kHz (top), 0 to -70 dBFS.
    const size_t window = 1024;
    std::vector<std::complex<float>> frame(window);
    for (int x = 0; x < width; ++x) {
        const size_t centre = static_cast<size_t>((x + 0.5f) * perColumn);
        for (size_t i = 0; i < window; ++i) {
            const long at = static_cast<long>(centre) - static_cast<long>(window / 2) + static_cast<long>(i);
            const float v = at >= 0 && at < static_cast<long>(s.size()) ? s[static_cast<size_t>(at)] : 0.0f;
            const float hann = 0.5f - 0.5f * std::cos(2.0f * PI * static_cast<float>(i) / window);
            frame[i] = std::complex<float>(v * hann, 0.0f);
        }
        fft(frame);
        for (int y = 0; y < spectrumHeight; ++y) {
            const float hz = 11000.0f * (static_cast<float>(y) + 0.5f) / spectrumHeight;
            const size_t bin = static_cast<size_t>(hz / SOUND_RATE * window);
            const float magnitude = std::abs(frame[bin]) / (window / 4.0f);
            const float db = 20.0f * std::log10(std::max(magnitude, 1e-9f));
            image.at(x, y) = heat((db + 70.0f) / 70.0f);
        }
    }
    return saveRGB(image, path);
}
