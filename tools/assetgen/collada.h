// Writes a model as Collada through Assimp's exporter: one mesh, one material whose diffuse
// texture is named relative to the model's folder.
#pragma once

#include <string>

#include "mesh.h"

// Prints "ERROR ..." and returns false when the exporter fails.
bool writeCollada(const std::string& path, const ModelMesh& mesh, const std::string& diffuseTexture);
