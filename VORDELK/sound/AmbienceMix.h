// Ambience mix: how loud the day's and the night's ambience play at a time of day, the one
// table the sound system's beds and the scheduler's chirps both follow. Plain arithmetic, no
// OpenAL.
#pragma once

// How loud each ambience plays at a time of day (0 at dawn, 0.25 noon, 0.5 dusk, 1 the end of
// the night): the day's bed and birds alone until the afternoon, the night's bed and crickets
// alone from dusk, an equal-power crossfade between.
struct AmbienceMix {
    float birds;      // gain 0..1 of the day's bed and the birds
    float crickets;   // gain 0..1 of the night's bed and the crickets
};
AmbienceMix ambienceMix(float dayFraction);
