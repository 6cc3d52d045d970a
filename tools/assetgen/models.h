// The game's models: each builder returns the mesh, its texture and the views for review pictures.
// Model space is the game's: y up, units are world units; see each builder for origin and facing.
#pragma once

#include <string>
#include <vector>

#include "image.h"
#include "mesh.h"
#include "preview.h"

struct ModelAsset {
    std::string name;            // short name for review pictures
    std::string modelPath;       // relative to the data folder, e.g. "models/world/tree.dae"
    std::string textureName;     // relative to the model's folder
    ModelMesh mesh;
    Image texture;
    std::vector<PreviewView> views;
};

// Terrain extent and grid, shared with the height-field picture.
constexpr float terrainHalfExtent = 100.0f;
constexpr int terrainCells = 204;   // per side: spacing 200 / 204 = 0.98
float terrainHeight(float x, float z);

ModelAsset buildTerrain();
ModelAsset buildCave();
// Carrots, trees and bushes come at levels of detail 0 (the full model) to detailLevelCount - 1, each
// written beside the full one under levelModelPath's name.
constexpr int detailLevelCount = 4;
ModelAsset buildCarrot(int level = 0);
ModelAsset buildTree(int level = 0);
ModelAsset buildShrub1(int level = 0);
ModelAsset buildShrub2(int level = 0);
// "models/world/tree.dae" at level 2: "models/world/tree_lod2.dae"; level 0 is the path itself.
std::string levelModelPath(const std::string& modelPath, int level);
ModelAsset buildSkunk();
ModelAsset buildEagle();
