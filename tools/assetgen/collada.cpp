// Collada output through Assimp::Exporter (see collada.h).
#include "collada.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include <unistd.h>

#include <assimp/Exporter.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>

// The exporter stamps the clock time into <created> and <modified>; a fixed date keeps every run's
// files byte for byte the same.
static bool stampFixedDate(const std::string& path)
{
    std::string text;
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream buffer;
        buffer << in.rdbuf();
        text = buffer.str();
    }
    const std::string fixed = "2000-01-01T00:00:00";
    for (const char* tag : {"created", "modified"}) {
        std::string open = std::string("<") + tag + ">", close = std::string("</") + tag + ">";
        size_t begin = text.find(open);
        size_t end = begin == std::string::npos ? begin : text.find(close, begin);
        if (end != std::string::npos)
            text.replace(begin + open.size(), end - begin - open.size(), fixed);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) {
        std::fprintf(stderr, "ERROR in assetgen: could not rewrite '%s'\n", path.c_str());
        return false;
    }
    return true;
}

bool writeCollada(const std::string& path, const ModelMesh& mesh, const std::string& diffuseTexture)
{
    auto scene = std::make_unique<aiScene>();
    // The exporter is told the mesh is indexed, so shared vertices (the terrain's grid) stay shared
    // in the file and keep it small; the importer gives every triangle corner its own vertex again.
    scene->mFlags = AI_SCENE_FLAGS_NON_VERBOSE_FORMAT;

    scene->mRootNode = new aiNode(mesh.name);
    scene->mRootNode->mNumMeshes = 1;
    scene->mRootNode->mMeshes = new unsigned[1]{0};

    auto* material = new aiMaterial();
    aiString materialName(mesh.name + "_material");
    material->AddProperty(&materialName, AI_MATKEY_NAME);
    aiColor3D white(1.0f, 1.0f, 1.0f), grey(0.2f, 0.2f, 0.2f);
    material->AddProperty(&white, 1, AI_MATKEY_COLOR_DIFFUSE);
    material->AddProperty(&grey, 1, AI_MATKEY_COLOR_SPECULAR);
    aiString texture(diffuseTexture);
    material->AddProperty(&texture, AI_MATKEY_TEXTURE_DIFFUSE(0));
    scene->mNumMaterials = 1;
    scene->mMaterials = new aiMaterial*[1]{material};

    auto* out = new aiMesh();
    out->mName = aiString(mesh.name);
    out->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    out->mMaterialIndex = 0;
    out->mNumVertices = static_cast<unsigned>(mesh.vertices.size());
    out->mVertices = new aiVector3D[out->mNumVertices];
    out->mNormals = new aiVector3D[out->mNumVertices];
    out->mTextureCoords[0] = new aiVector3D[out->mNumVertices];
    out->mNumUVComponents[0] = 2;
    for (unsigned i = 0; i < out->mNumVertices; ++i) {
        const MeshVertex& v = mesh.vertices[i];
        out->mVertices[i] = aiVector3D(v.position.x, v.position.y, v.position.z);
        out->mNormals[i] = aiVector3D(v.normal.x, v.normal.y, v.normal.z);
        out->mTextureCoords[0][i] = aiVector3D(v.texCoord.x, v.texCoord.y, 0.0f);
    }
    out->mNumFaces = static_cast<unsigned>(mesh.triangles.size());
    out->mFaces = new aiFace[out->mNumFaces];
    for (unsigned f = 0; f < out->mNumFaces; ++f) {
        aiFace& face = out->mFaces[f];
        face.mNumIndices = 3;
        face.mIndices = new unsigned[3]{mesh.triangles[f].x, mesh.triangles[f].y, mesh.triangles[f].z};
    }
    scene->mNumMeshes = 1;
    scene->mMeshes = new aiMesh*[1]{out};

    // Written beside the target and renamed into place, so a reader (or another generator run
    // writing the same file) never sees half a file.
    const std::string partial = path + "." + std::to_string(getpid()) + ".part";
    Assimp::Exporter exporter;
    if (exporter.Export(scene.get(), "collada", partial) != AI_SUCCESS) {
        std::fprintf(stderr, "ERROR ASSIMP: %s\n", exporter.GetErrorString());
        return false;
    }
    if (!stampFixedDate(partial))
        return false;
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "ERROR in assetgen: could not move '%s' into place\n", partial.c_str());
        return false;
    }
    return true;
}
