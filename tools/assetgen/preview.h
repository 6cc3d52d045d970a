// Review pictures: a small z-buffer rasteriser that reads a model file back the way the game does
// (Assimp with triangulation and pre-transformed vertices, the diffuse texture from the model's
// folder) and draws it lit by a sun, culling back faces like the game.
#pragma once

#include <string>

#include <glm/glm.hpp>

struct PreviewView {
    glm::vec3 eye;
    glm::vec3 target;
    float fieldOfView = 0.7f;   // radians, vertical
    int width = 480;
    int height = 360;
};

// Returns false (with an "ERROR ..." line) when the model cannot be read.
bool renderPreview(const std::string& modelPath, const PreviewView& view, const std::string& pngPath);
