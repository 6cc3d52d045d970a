// Ambience scheduler: the birds' and crickets' single chirps over the ambience's long bed, each
// at a random time, with its own variant, pitch, gain and direction around the listener, so
// that the ambience never repeats a pattern. Birds sing by day, crickets by night, each as
// loud as the day's ambience mix gives it. Three crickets sit in fixed directions for a day and
// chirp at their own uneven pace; birds call from anywhere. A seedable engine makes a run
// repeatable. No OpenAL: the sound system plays what it hands out.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "sound/AmbienceMix.h"

enum class ChirpKind : int { BIRD, CRICKET };

struct Chirp {
    ChirpKind kind = ChirpKind::BIRD;
    int variant = 0;          // which chirp file of its kind
    float pitch = 1.0f;       // playback rate factor
    float gain = 1.0f;        // linear, already scaled by the day's mix
    float azimuth = 0.0f;     // radians around the listener: 0 ahead, +pi/2 to the right
    float distance = 1.0f;    // world units from the listener (near ones are louder)
};

class AmbienceScheduler {
public:
    AmbienceScheduler(uint32_t seed, int birdVariants, int cricketVariants);

    // A new day: new crickets' places, the first chirps soon after.
    void restart();

    // Advances the clock by `seconds` and returns the chirps whose time came, in time order.
    std::vector<Chirp> advance(float seconds, const AmbienceMix& mix);

private:
    float uniform(float from, float to);
    Chirp birdChirp(float share);

    std::mt19937 engine;
    int birdVariants;
    int cricketVariants;
    int lastBirdVariant = -1;
    float nextBird = 0.0f;                 // seconds until the next bird's chirp
    struct Cricket {
        float azimuth, distance, pitch;    // where it sits and its own pitch
        float period;                      // its usual pause between chirps, seconds
        float next;                        // seconds until its next chirp
    };
    std::vector<Cricket> crickets;
};
