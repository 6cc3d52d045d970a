// Ambience scheduler: when and how each bird and cricket chirps.
#include "sound/AmbienceScheduler.h"

#include <algorithm>
#include <cmath>

namespace {
const float PI = 3.14159265f;
const float SILENT_SHARE = 0.05f;    // a kind whose share of the mix is under this stays quiet
const int CRICKET_COUNT = 3;
}

AmbienceScheduler::AmbienceScheduler(uint32_t seed, int birdVariants, int cricketVariants)
    : engine(seed), birdVariants(std::max(birdVariants, 1)), cricketVariants(std::max(cricketVariants, 1))
{
    restart();
}

float AmbienceScheduler::uniform(float from, float to)
{
    return std::uniform_real_distribution<float>(from, to)(engine);
}

void AmbienceScheduler::restart()
{
    nextBird = uniform(0.2f, 1.5f);
    crickets.clear();
    for (int c = 0; c < CRICKET_COUNT; ++c) {
        // Spread around the listener: one in each third of the circle, somewhere in it.
        const float azimuth = 2.0f * PI * (static_cast<float>(c) + uniform(0.1f, 0.9f)) / CRICKET_COUNT - PI;
        crickets.push_back(Cricket{azimuth, uniform(3.0f, 12.0f), uniform(0.94f, 1.06f), uniform(0.9f, 1.8f),
                                   uniform(0.1f, 1.5f)});
    }
}

Chirp AmbienceScheduler::birdChirp(float share)
{
    Chirp chirp;
    chirp.kind = ChirpKind::BIRD;
    // Any song but the last one.
    std::uniform_int_distribution<int> pick(0, lastBirdVariant >= 0 && birdVariants > 1 ? birdVariants - 2 : birdVariants - 1);
    chirp.variant = pick(engine);
    if (lastBirdVariant >= 0 && birdVariants > 1 && chirp.variant >= lastBirdVariant)
        ++chirp.variant;
    lastBirdVariant = chirp.variant;
    chirp.pitch = uniform(0.88f, 1.12f);
    chirp.azimuth = uniform(-PI, PI);
    chirp.distance = uniform(4.0f, 25.0f);
    chirp.gain = share * std::pow(10.0f, uniform(-6.0f, 0.0f) / 20.0f);
    return chirp;
}

std::vector<Chirp> AmbienceScheduler::advance(float seconds, const AmbienceMix& mix)
{
    struct Timed {
        float at;
        Chirp chirp;
    };
    std::vector<Timed> due;
    seconds = std::max(seconds, 0.0f);

    // Birds: uneven gaps, now and then a quick answer, now and then a long pause.
    for (nextBird -= seconds; nextBird <= 0.0f;) {
        if (mix.birds >= SILENT_SHARE)
            due.push_back(Timed{seconds + nextBird, birdChirp(mix.birds)});
        const float roll = uniform(0.0f, 1.0f);
        nextBird += roll < 0.25f ? uniform(0.15f, 0.4f) : roll < 0.85f ? uniform(0.5f, 1.8f) : uniform(2.0f, 4.5f);
    }
    // Crickets: each at its pace, every pause a little different.
    for (Cricket& cricket : crickets) {
        for (cricket.next -= seconds; cricket.next <= 0.0f;) {
            if (mix.crickets >= SILENT_SHARE) {
                Chirp chirp;
                chirp.kind = ChirpKind::CRICKET;
                chirp.variant = std::uniform_int_distribution<int>(0, cricketVariants - 1)(engine);
                chirp.pitch = cricket.pitch * uniform(0.98f, 1.02f);
                chirp.azimuth = cricket.azimuth;
                chirp.distance = cricket.distance;
                chirp.gain = mix.crickets * std::pow(10.0f, uniform(-3.0f, 0.0f) / 20.0f);
                due.push_back(Timed{seconds + cricket.next, chirp});
            }
            cricket.next += cricket.period * uniform(0.7f, 1.5f);
        }
    }
    std::stable_sort(due.begin(), due.end(), [](const Timed& a, const Timed& b) { return a.at < b.at; });
    std::vector<Chirp> chirps;
    for (const Timed& t : due) chirps.push_back(t.chirp);
    return chirps;
}
