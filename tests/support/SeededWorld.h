// The seeded world: the game's own world, built by init on the current window, with every
// random source seeded, the input seam answering from the keys a caller holds and the game
// clock either stepped by the caller or GLFW's running one. The tests that run the real frame
// in their process and the benchmark make their world here, so they all mean the same world.
// Needs no test framework (the benchmark links it too).
#pragma once

#include <set>
#include <vector>

#include "app/World.h"

struct SeededWorldOptions {
    unsigned int seed = 7;          // placement, the game's rand() and the scatter samples
    long long sampleSeed = -1;      // the scatter samples' own seed; negative: seed
    bool steppedClock = true;       // the game clock reads worldClock; false: GLFW's clock runs
    bool adaptiveQuality = false;   // off: the render scale stays where the caller puts it
    bool sound = false;             // the sound started as the game starts it (startSound)
};

// What the input seam reports: these keys held, every other released; the cursor never moves.
extern std::set<int> heldKeys;
// The stepped game clock in seconds: what the game last set (a restart sets 0) or a caller
// stepped it to.
extern double worldClock;

// Seeds the engines, replaces the input seam (and the clock seam for a stepped clock), builds
// the world with init at the window's framebuffer size (init's step timings into timings, when
// given), then sets adaptive quality and starts the sound as asked. Needs the game's window
// global set and its context current.
void buildSeededWorld(const SeededWorldOptions& options, std::vector<StartupStep>* timings = nullptr);

// The seeded world's input and clock seams again (after a test put the game's own back).
void useSeededSeams(bool steppedClock = true);

// The settings the keyboard switches back as the game starts them (debug lines on, shadows by
// percentage-closer filtering, occlusion on, trilinear filtering, the rest off); adaptive
// quality and the render scale are left alone.
void useStartSettings();

// One frame of the game (runFrame) handed frameTime seconds: the stepped clock moves on by
// that from where it stands (0 after a restart).
void runSeededFrame(double frameTime = 1.0 / 60.0);
