// World construction: everything the game draws, steers and collides, built once after the
// window and its context exist and before the first frame.
#pragma once

#include <vector>

// How long one named step of world construction took (the benchmark prints them).
struct StartupStep {
    const char* name;
    double milliseconds;   // wall time
};

// Builds every world object into the globals in dependency order and starts the game clock
// at 0. Needs the window's context current and GLEW initialised. With timings, each step's
// wall time is appended to it in the order the steps run.
void init(std::vector<StartupStep>* timings = nullptr);
// The terrain renderer, which holds the global terrain's only copy on the GPU: its levels of
// detail, or the whole surface as one piece when it is no regular grid; none while the terrain
// is missing. Part of init, after the terrain's import.
void buildTerrainLevels();
// The rocks along the collision world's boundary (boundaryRocks), one surface per stretch of
// the row, on the drawn ground; none without a boundary. Part of init, after initPhysics.
void buildBoundaryRocks();

// Starts reading the terrain model (the largest file of the world, about a quarter of a
// second) on a worker thread; init takes the result. Called before the window opens, the
// read runs beside the creation of the window and its context.
void prefetchWorldModels();
