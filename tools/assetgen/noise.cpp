// Noise for the asset generator (see noise.h).
#include "noise.h"

#include <cmath>

// Each coordinate has its own multiplier and a rotation follows x and y, so swapping two
// coordinates generally gives another hash. The closing shifts and multiplies carry low bits
// upward and high bits down. Changing a constant here changes all the noise below.
uint32_t hashInts(int x, int y, int z, uint32_t seed)
{
    uint32_t h = seed * 0x9E3779B1u;
    h ^= static_cast<uint32_t>(x) * 0x85EBCA77u;
    h = (h << 13) | (h >> 19);
    h ^= static_cast<uint32_t>(y) * 0xC2B2AE3Du;
    h = (h << 17) | (h >> 15);
    h ^= static_cast<uint32_t>(z) * 0x27D4EB2Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

float hashUnit(int x, int y, int z, uint32_t seed)
{
    // Dropping 8 bits leaves 24, which a float holds exactly, so the largest result is 16777215 /
    // 16777216 and cannot round up to 1.
    return static_cast<float>(hashInts(x, y, z, seed) >> 8) / 16777216.0f;
}

static int wrap(int i, int period)
{
    if (period <= 0)
        return i;
    // The remainder takes the sign of i, so wrap(-1, 4) first gets -1 and then returns 3.
    int m = i % period;
    return m < 0 ? m + period : m;
}

// The slope and curvature are zero at 0 and 1, which hides creases along the lattice lines.
static float fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }

float valueNoise2(float x, float y, uint32_t seed, int period)
{
    float fx = std::floor(x), fy = std::floor(y);
    int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    float tx = fade(x - fx), ty = fade(y - fy);
    // Both corners wrap separately: with period 4, x = 3.5 blends columns 3 and 0, just as x =
    // -0.5 does.
    int x0 = wrap(ix, period), x1 = wrap(ix + 1, period);
    int y0 = wrap(iy, period), y1 = wrap(iy + 1, period);
    float a = hashUnit(x0, y0, 0, seed), b = hashUnit(x1, y0, 0, seed);
    float c = hashUnit(x0, y1, 0, seed), d = hashUnit(x1, y1, 0, seed);
    return glm::mix(glm::mix(a, b, tx), glm::mix(c, d, tx), ty);
}

float valueNoise3(const glm::vec3& p, uint32_t seed)
{
    glm::vec3 f = glm::floor(p);
    glm::ivec3 i(f);
    glm::vec3 t(fade(p.x - f.x), fade(p.y - f.y), fade(p.z - f.z));
    // Indexed z, y, x, so the mixes below collapse x first, then y, then z.
    float v[2][2][2];
    for (int dz = 0; dz < 2; ++dz)
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx)
                v[dz][dy][dx] = hashUnit(i.x + dx, i.y + dy, i.z + dz, seed);
    float y0 = glm::mix(glm::mix(v[0][0][0], v[0][0][1], t.x), glm::mix(v[0][1][0], v[0][1][1], t.x), t.y);
    float y1 = glm::mix(glm::mix(v[1][0][0], v[1][0][1], t.x), glm::mix(v[1][1][0], v[1][1][1], t.x), t.y);
    return glm::mix(y0, y1, t.z);
}

float fractal2(float x, float y, int octaves, uint32_t seed, int period)
{
    float sum = 0.0f, weight = 0.0f, amplitude = 1.0f, frequency = 1.0f;
    for (int o = 0; o < octaves; ++o) {
        // The period grows with the frequency, so the sum still tiles: period 4 becomes 16 at
        // octave 2, where x is multiplied by 4.
        int p = period > 0 ? period << o : 0;
        sum += amplitude * valueNoise2(x * frequency, y * frequency, seed + 101u * o, p);
        weight += amplitude;
        amplitude *= 0.5f;
        frequency *= 2.0f;
    }
    // Three octaves weigh 1 + 0.5 + 0.25 = 1.75; octaves must be at least 1, or this is 0 / 0.
    return sum / weight;
}

float fractal3(const glm::vec3& p, int octaves, uint32_t seed)
{
    float sum = 0.0f, weight = 0.0f, amplitude = 1.0f, frequency = 1.0f;
    for (int o = 0; o < octaves; ++o) {
        sum += amplitude * valueNoise3(p * frequency, seed + 101u * o);
        weight += amplitude;
        amplitude *= 0.5f;
        frequency *= 2.0f;
    }
    return sum / weight;
}

void cellular2(float x, float y, uint32_t seed, int period, float& f1, float& f2)
{
    int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    f1 = f2 = 1e9f;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            int cx = ix + dx, cy = iy + dy;
            // Only the hash uses the wrapped cell. The point keeps its unwrapped position, so
            // distances stay short across the seam.
            int hx = wrap(cx, period), hy = wrap(cy, period);
            float px = cx + hashUnit(hx, hy, 1, seed);
            float py = cy + hashUnit(hx, hy, 2, seed);
            float d = std::sqrt((px - x) * (px - x) + (py - y) * (py - y));
            if (d < f1) {
                f2 = f1;
                f1 = d;
            } else if (d < f2) {
                f2 = d;
            }
        }
}

float smoothStep(float edge0, float edge1, float x)
{
    // The edges must differ. With edge0 above edge1 the curve falls instead: smoothStep(1, 0,
    // 0.25) has t = 0.75 and returns about 0.84.
    float t = glm::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}
