// ModelLevels: a model's levels of detail as the asset generator writes them, a list beside the
// model ("tree.levels" beside "tree.dae") naming each level's file, triangles and error, and the
// surfaces of every level imported once (shared by every object of that model, like the full
// model's own). Also the count of what the levelled objects send, for the benchmark.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "scene/DetailLevels.h"

class Surface;
struct LevelCounters;

struct ModelLevel {
    std::string path;                               // the level's model file
    unsigned int triangles = 0;                     // as the list says
    float error = 0.0f;                             // model units; level 0's is 0
    std::vector<std::shared_ptr<Surface>> surfaces; // imported from path
};

class ModelLevels {
public:
    // The levels of the model at modelPath (level 0 is that model itself, its surfaces those
    // given), from its list; null with one "ERROR in ModelLevels: " line when the list cannot be
    // read, is malformed, or a level's model does not import. Needs a current GL context.
    // What its objects draw is counted in counters (the trees' and bushes' unless said otherwise).
    static std::shared_ptr<const ModelLevels> load(const std::string& modelPath,
                                                   const std::vector<std::shared_ptr<Surface>>& fullSurfaces,
                                                   LevelCounters* counters = nullptr);
    // Levels made in code (level 0 first, the full model; errors ascending from its 0), counted
    // in counters; null with one "ERROR in ModelLevels: " line, naming what, when they are not.
    static std::shared_ptr<const ModelLevels> made(const std::string& what, std::vector<ModelLevel> levels,
                                                   LevelCounters& counters);
    // The list's file for a model: its path with ".levels" for its extension.
    static std::string listPath(const std::string& modelPath);

    const std::vector<ModelLevel>& getLevels() const { return levels; }
    // Every level's error, in model units times scale (the object's): for chooseLevel.
    std::vector<float> errors(float scale) const;
    // Where what its objects draw is counted.
    LevelCounters& counters() const { return *counted; }

private:
    std::vector<ModelLevel> levels;
    LevelCounters* counted = nullptr;
};

// What the levelled objects sent since start-up: triangles, and draws per level; the trees' and
// bushes' (levelCounters), the carrots' and the boundary's rocks' apart, for the benchmark.
constexpr int COUNTED_LEVELS = 8;
struct LevelCounters {
    unsigned long long triangles = 0;
    unsigned long long draws[COUNTED_LEVELS] = {};
};
extern LevelCounters levelCounters;
extern LevelCounters carrotLevelCounters;
extern LevelCounters rockLevelCounters;
