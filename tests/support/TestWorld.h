// The seeded world for the tests that run the real frame in their own process: built once per
// process on the hidden test window, with the sound (when asked) on OpenAL's silent null device.
#pragma once

#include <functional>
#include <string>

#include "SeededWorld.h"

// Builds the seeded world the first time, then runs setUp once (the test file's own start:
// a window size, a first frame); false without a GL context (after recording why), so a test
// stops at once:  if (!testWorld(options)) return;
bool testWorld(const SeededWorldOptions& options, const std::function<void()>& setUp = nullptr);

// A command key pressed and released between frames, as GLFW calls back on a key event, with
// only that key held; what the command printed.
std::string commandPrints(int key);
