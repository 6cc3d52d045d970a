// Noise for the asset generator: hashed value noise, fractal sums and cellular distances,
// optionally periodic so that textures tile. Everything is a pure function of its seed.
#pragma once

#include <cstdint>
#include <glm/glm.hpp>

uint32_t hashInts(int x, int y, int z, uint32_t seed);
float hashUnit(int x, int y, int z, uint32_t seed);            // [0, 1)

// Smooth value noise in [0, 1]; with period > 0 the lattice wraps every `period` cells.
float valueNoise2(float x, float y, uint32_t seed, int period = 0);
float valueNoise3(const glm::vec3& p, uint32_t seed);

// Fractal sums normalised to [0, 1]; each octave doubles frequency and period.
float fractal2(float x, float y, int octaves, uint32_t seed, int period = 0);
float fractal3(const glm::vec3& p, int octaves, uint32_t seed);

// Cellular noise: distances to the nearest (f1) and second nearest (f2) feature point,
// one point per lattice cell; periodic when period > 0.
void cellular2(float x, float y, uint32_t seed, int period, float& f1, float& f2);

float smoothStep(float edge0, float edge1, float x);
