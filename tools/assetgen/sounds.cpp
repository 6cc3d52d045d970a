// Sounds of the asset generator: the synthesis of each sound, its file and its review picture.
#include "sounds.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <random>

#include <sndfile.h>
#include <unistd.h>

#include "image.h"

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

// Scales the sound so its peak is at the given level (dBFS): each sound's loudness is chosen
// here, against the others.
void normaliseTo(std::vector<float>& samples, float peakDb)
{
    float peak = 0.0f;
    for (float s : samples) peak = std::max(peak, std::fabs(s));
    if (peak <= 0.0f) return;
    const float gain = std::pow(10.0f, peakDb / 20.0f) / peak;
    for (float& s : samples) s *= gain;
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

// ---- the sounds ----

// A crisp snap: three crunchy noise grains and a small rising pluck.
std::vector<float> carrotGathered()
{
    std::vector<float> out = silence(0.22f);
    mixInto(out, noiseBurst(0.05f, 2600.0f, 1.2f, 0.002f, 11), 0.0f, 1.0f);
    mixInto(out, noiseBurst(0.04f, 3400.0f, 1.5f, 0.002f, 12), 0.035f, 0.7f);
    mixInto(out, noiseBurst(0.05f, 2200.0f, 1.2f, 0.002f, 13), 0.07f, 0.5f);
    mixInto(out, glide(0.12f, 700.0f, 1100.0f, 0.0f, 0.0f, {1.0f, 0.3f}, 0.005f), 0.02f, 0.25f);
    normaliseTo(out, -12.0f);
    fadeEnds(out, 0.002f);
    return out;
}

// Munching: four soft, lower bites, then a small gulp.
std::vector<float> carrotEaten()
{
    std::vector<float> out = silence(0.6f);
    for (int bite = 0; bite < 4; ++bite)
        mixInto(out, noiseBurst(0.07f, 1200.0f + 150.0f * bite, 1.0f, 0.004f, 20 + bite), 0.1f * bite,
                1.0f - 0.15f * bite);
    mixInto(out, glide(0.14f, 320.0f, 160.0f, 0.0f, 0.0f, {1.0f, 0.2f}, 0.01f), 0.44f, 0.6f);
    normaliseTo(out, -14.0f);
    fadeEnds(out, 0.003f);
    return out;
}

// The dive's warning, the loudest of the game: a bright two-part screech, "kee-eeer",
// falling in pitch, with a fast flutter.
std::vector<float> eagleCry()
{
    std::vector<float> out = silence(0.95f);
    const std::vector<float> harmonics = {1.0f, 0.6f, 0.35f, 0.2f, 0.1f};
    mixInto(out, glide(0.22f, 2300.0f, 2100.0f, 28.0f, 0.02f, harmonics, 0.02f, 15.0f), 0.0f, 0.8f);
    mixInto(out, glide(0.65f, 2200.0f, 1300.0f, 24.0f, 0.03f, harmonics, 0.03f, 20.0f), 0.25f, 1.0f);
    // A breath of noise in the voice.
    std::vector<float> breath = noiseBurst(0.9f, 2500.0f, 2.0f, 0.03f, 31);
    mixInto(out, breath, 0.0f, 0.25f);
    normaliseTo(out, -8.0f);
    fadeEnds(out, 0.003f);
    return out;
}

// Breaking off: a lower, shorter call that falls away, over three wing beats.
std::vector<float> eagleRetreat()
{
    std::vector<float> out = silence(0.8f);
    mixInto(out, glide(0.5f, 1500.0f, 700.0f, 18.0f, 0.03f, {1.0f, 0.5f, 0.25f}, 0.02f, 25.0f), 0.0f, 0.5f);
    for (int beat = 0; beat < 3; ++beat)
        mixInto(out, noiseBurst(0.12f, 450.0f, 0.7f, 0.03f, 40 + beat), 0.2f * beat + 0.1f, 3.0f - 0.7f * beat);
    normaliseTo(out, -12.0f);
    fadeEnds(out, 0.003f);
    return out;
}

// The smoke: a hiss, high-passed noise that swells quickly and fades over a second.
std::vector<float> spray()
{
    std::vector<float> out = whiteNoise(static_cast<size_t>(1.2f * SOUND_RATE), 50);
    OnePole high, low;
    for (size_t i = 0; i < out.size(); ++i) {
        const float s = low.lowPass(high.highPass(out[i], 2500.0f), 9000.0f);
        out[i] = s * envelope(timeOf(i), 0.06f, 1.2f);
    }
    normaliseTo(out, -14.0f);
    fadeEnds(out, 0.003f);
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
    normaliseTo(out, -16.0f);
    fadeEnds(out, 0.003f);
    return out;
}

// Soft bell-like notes (a fundamental with a little octave and twelfth), one after another.
std::vector<float> melody(const std::vector<float>& notes, float spacing, float noteLength)
{
    std::vector<float> out = silence(spacing * static_cast<float>(notes.size() - 1) + noteLength);
    for (size_t n = 0; n < notes.size(); ++n)
        mixInto(out, glide(noteLength, notes[n], notes[n], 5.0f, 0.003f, {1.0f, 0.25f, 0.1f}, 0.01f, 40.0f),
                spacing * static_cast<float>(n), 1.0f);
    return out;
}

// Won: a rising major arpeggio to the octave (C5 E5 G5 C6).
std::vector<float> endWon()
{
    std::vector<float> out = melody({523.25f, 659.25f, 783.99f, 1046.5f}, 0.16f, 1.0f);
    normaliseTo(out, -10.0f);
    fadeEnds(out, 0.003f);
    return out;
}

// Eaten: a falling minor line (G4 Eb4 C4) over a dull thump.
std::vector<float> endEaten()
{
    std::vector<float> out = melody({392.0f, 311.13f, 261.63f}, 0.22f, 0.9f);
    mixInto(out, glide(0.3f, 110.0f, 55.0f, 0.0f, 0.0f, {1.0f}, 0.005f), 0.0f, 0.8f);
    normaliseTo(out, -10.0f);
    fadeEnds(out, 0.003f);
    return out;
}

// Starved: slow, sagging notes (E4 D4 C4 B3) that droop a little as they fade, quieter.
std::vector<float> endStarved()
{
    const std::vector<float> notes = {329.63f, 293.66f, 261.63f, 246.94f};
    std::vector<float> out = silence(0.35f * 3 + 1.0f);
    for (size_t n = 0; n < notes.size(); ++n)
        mixInto(out, glide(1.0f, notes[n], notes[n] * 0.97f, 4.0f, 0.006f, {1.0f, 0.3f, 0.05f}, 0.03f, 30.0f),
                0.35f * static_cast<float>(n), 1.0f);
    normaliseTo(out, -12.0f);
    fadeEnds(out, 0.003f);
    return out;
}

// A bed of soft wind: low-passed noise whose level breathes slowly; it loops without a seam
// because its end is crossfaded into its start.
std::vector<float> windBed(float seconds, uint32_t seed, float cutoff)
{
    const size_t fade = SOUND_RATE / 2;
    const size_t count = static_cast<size_t>(seconds * SOUND_RATE);
    std::vector<float> noise = whiteNoise(count + fade, seed);
    OnePole low1, low2;
    for (size_t i = 0; i < noise.size(); ++i) {
        const float breath = 0.6f + 0.4f * std::sin(2.0f * PI * timeOf(i) / seconds * 2.0f);
        noise[i] = low2.lowPass(low1.lowPass(noise[i], cutoff), cutoff) * breath;
    }
    std::vector<float> bed(noise.begin(), noise.begin() + static_cast<long>(count));
    for (size_t i = 0; i < fade; ++i) {
        const float g = static_cast<float>(i) / static_cast<float>(fade);
        bed[i] = g * bed[i] + (1.0f - g) * noise[count + i];
    }
    return bed;
}

// Morning and day: a quiet breeze and songbirds, short chirps and trills between 2.5 and
// 6 kHz at random times, all inside the loop so it repeats seamlessly.
std::vector<float> ambienceBirds()
{
    const float seconds = 8.0f;
    std::vector<float> out = windBed(seconds, 70, 500.0f);
    normaliseTo(out, -40.0f);
    std::mt19937 engine(71);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<float> birds = silence(seconds);
    for (float t = 0.2f; t < seconds - 0.6f; t += 0.25f + 0.6f * unit(engine)) {
        const int notes = 1 + static_cast<int>(unit(engine) * 4.0f);   // a chirp or a short trill
        const float base = 2500.0f + 3000.0f * unit(engine);
        const float rise = unit(engine) < 0.5f ? 1.4f : 0.7f;
        const float gain = 0.3f + 0.7f * unit(engine);
        for (int n = 0; n < notes; ++n)
            mixInto(birds, glide(0.06f + 0.05f * unit(engine), base, base * rise, 0.0f, 0.0f, {1.0f, 0.1f}, 0.008f),
                    t + 0.09f * static_cast<float>(n), gain);
    }
    normaliseTo(birds, -22.0f);
    for (size_t i = 0; i < out.size(); ++i) out[i] += birds[i];
    return out;
}

// Evening and night: a stiller breeze and two crickets, each a 4-5 kHz tone pulsed in fast
// chirps, at their own pace.
std::vector<float> ambienceCrickets()
{
    const float seconds = 8.0f;
    std::vector<float> out = windBed(seconds, 80, 300.0f);
    normaliseTo(out, -44.0f);
    std::vector<float> crickets = silence(seconds);
    struct Cricket { float pitch, pulseRate, chirpEvery, chirpLength, gain; };
    // Chirps per loop are whole numbers, so the loop repeats in step.
    const Cricket both[2] = {{4400.0f, 32.0f, 0.8f, 0.25f, 1.0f}, {4900.0f, 40.0f, 1.0f, 0.3f, 0.6f}};
    for (const Cricket& c : both) {
        for (size_t i = 0; i < crickets.size(); ++i) {
            const float t = timeOf(i);
            const float inChirp = std::fmod(t, c.chirpEvery);
            if (inChirp > c.chirpLength) continue;
            const float pulse = std::pow(std::max(0.0f, std::sin(2.0f * PI * c.pulseRate * t)), 2.0f);
            const float shape = std::sin(PI * inChirp / c.chirpLength);
            crickets[i] += c.gain * pulse * shape * std::sin(2.0f * PI * c.pitch * t);
        }
    }
    normaliseTo(crickets, -24.0f);
    for (size_t i = 0; i < out.size(); ++i) out[i] += crickets[i];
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
    return {
        {"carrot_gathered.wav", carrotGathered()}, {"carrot_eaten.wav", carrotEaten()},
        {"eagle_cry.wav", eagleCry()},             {"eagle_retreat.wav", eagleRetreat()},
        {"spray.wav", spray()},                    {"sprint.wav", sprint()},
        {"end_won.wav", endWon()},                 {"end_eaten.wav", endEaten()},
        {"end_starved.wav", endStarved()},         {"ambience_birds.wav", ambienceBirds()},
        {"ambience_crickets.wav", ambienceCrickets()},
    };
}

SoundLevels measureLevels(const std::vector<float>& samples)
{
    float peak = 0.0f;
    double sum = 0.0;
    for (float s : samples) {
        peak = std::max(peak, std::fabs(s));
        sum += static_cast<double>(s) * s;
    }
    const double rms = samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
    return SoundLevels{20.0f * std::log10(std::max(peak, 1e-9f)),
                       static_cast<float>(20.0 * std::log10(std::max(rms, 1e-9))),
                       static_cast<float>(samples.size()) / SOUND_RATE};
}

bool writeSound(const SoundAsset& sound, const std::string& path)
{
    const std::string partial = path + "." + std::to_string(getpid()) + ".part";
    SF_INFO info = {};
    info.samplerate = SOUND_RATE;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(partial.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "ERROR in assetgen: could not write '%s': %s\n", path.c_str(), sf_strerror(nullptr));
        return false;
    }
    const sf_count_t frames = static_cast<sf_count_t>(sound.samples.size());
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
    const std::vector<float>& s = sound.samples;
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
