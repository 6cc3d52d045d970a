// Model import (Assimp) into surfaces with GPU buffers and culling bounds, the shared list of
// material textures, and the per-object draw with optional frustum culling.
#include "scene/Geometry.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <future>
#include <iostream>
#include <map>
#include <unordered_map>
#include <utility>

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <glm/gtc/type_ptr.hpp>

#include "globals.h"
#include "scene/AssetRoot.h"
#include "scene/Camera.h"
#include "scene/Shader.h"
#include "scene/Texture.h"
#include "scene/ViewFrustum.h"

std::vector<std::shared_ptr<Texture>> loadedTextures;

// ---- Surface ----

Surface::Surface(const std::vector<Vertex>& vertices_, const std::vector<unsigned int>& indices_,
                 std::shared_ptr<Texture> diffuseTexture_, std::shared_ptr<Texture> specularTexture_,
                 std::shared_ptr<Texture> normalTexture_, SurfaceStorage storage)
    : vertices(vertices_),
      indices(indices_),
      center(0.0f),
      boundPoint(0.0f),
      diffuseTexture(std::move(diffuseTexture_)),
      specularTexture(std::move(specularTexture_)),
      normalTexture(std::move(normalTexture_)),
      vao(0),
      vbo(0),
      ebo(0)
{
    computeBounds();
    if (storage == SurfaceStorage::gpu)
        createBuffers();
}

Surface::~Surface()
{
    glDeleteBuffers(1, &vbo);
    glDeleteBuffers(1, &ebo);
    glDeleteVertexArrays(1, &vao);
}

void Surface::computeBounds()
{
    // A surface without vertices has no mean; it keeps (0, 0, 0) for both.
    if (vertices.empty())
        return;

    // The mean of the positions.
    glm::vec3 sum(0.0f);
    for (const Vertex& vertex : vertices)
        sum += vertex.position;
    center = sum / static_cast<float>(vertices.size());

    // The first vertex at the greatest distance; none away from the centre keeps (0, 0, 0).
    float greatest = 0.0f;
    for (const Vertex& vertex : vertices) {
        const float distance = glm::length(vertex.position - center);
        if (distance > greatest) {
            greatest = distance;
            boundPoint = vertex.position;
        }
    }
}

namespace {
// A vertex record compared and hashed as its 32 bytes: only records the GPU cannot tell apart
// are joined (0.0 and -0.0 stay two vertices, as they are two different inputs to the shaders).
struct VertexBytes {
    std::uint32_t words[sizeof(Vertex) / 4];
    bool operator==(const VertexBytes& other) const { return std::memcmp(words, other.words, sizeof(words)) == 0; }
};
struct VertexBytesHash {
    size_t operator()(const VertexBytes& key) const
    {
        std::uint64_t hash = 1469598103934665603ull;   // FNV-1a over the eight words
        for (std::uint32_t word : key.words)
            hash = (hash ^ word) * 1099511628211ull;
        return static_cast<size_t>(hash ^ (hash >> 32));
    }
};

// The imported lists keep one vertex per triangle corner (the collision mesh and the height
// look-up read them in that order), but the GPU needs each distinct corner only once: then the
// driver's cache of recently shaded vertices shades a corner shared by up to six triangles once.
// Fills gpuVertices with the distinct vertices in the order of their first appearance in
// vertices (a list without repeats goes up unchanged; the rows of a grid keep their order, which
// the cache likes) and gpuIndices with the same triangles, in the same order, pointing into
// gpuVertices. An index past the end of vertices (never made by the import) stays past the end.
void shareIdenticalVertices(const std::vector<Vertex>& vertices, const std::vector<unsigned int>& indices,
                            std::vector<Vertex>& gpuVertices, std::vector<unsigned int>& gpuIndices)
{
    std::vector<unsigned int> slotOfVertex(vertices.size());   // imported index -> GPU index
    std::unordered_map<VertexBytes, unsigned int, VertexBytesHash> slotOfRecord;
    slotOfRecord.reserve(vertices.size());
    gpuVertices.clear();
    for (size_t i = 0; i < vertices.size(); ++i) {
        VertexBytes key;
        std::memcpy(key.words, &vertices[i], sizeof(Vertex));
        const auto inserted = slotOfRecord.emplace(key, static_cast<unsigned int>(gpuVertices.size()));
        if (inserted.second)
            gpuVertices.push_back(vertices[i]);
        slotOfVertex[i] = inserted.first->second;
    }
    gpuIndices.clear();
    gpuIndices.reserve(indices.size());
    for (unsigned int index : indices)
        gpuIndices.push_back(index < vertices.size() ? slotOfVertex[index] : ~0u);
}
}

void Surface::createBuffers()
{
    // What the GPU gets: each distinct vertex once, the triangles remapped onto them.
    std::vector<Vertex> gpuVertices;
    std::vector<unsigned int> gpuIndices;
    shareIdenticalVertices(vertices, indices, gpuVertices, gpuIndices);

    // The vertex array, then the vertex buffer and the element buffer it records.
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);

    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(gpuVertices.size() * sizeof(Vertex)),
                 gpuVertices.data(), GL_STATIC_DRAW);

    glGenBuffers(1, &ebo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(gpuIndices.size() * sizeof(unsigned int)),
                 gpuIndices.data(), GL_STATIC_DRAW);

    // Position at 0, normal at 1, texCoord at 2, all in one 32-byte record.
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, position)));
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, normal)));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, texCoord)));

    // The vertex array is unbound first, so it keeps its element buffer.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// ---- Geometry ----

Geometry::Geometry(const glm::mat4& model, const std::string& path, SurfaceStorage storage_)
    : SceneObject(model), modelPath(assetPath(path)), storage(storage_)
{
    importModel(modelPath);
}

Geometry::Geometry(const glm::mat4& model, std::vector<std::shared_ptr<Surface>> madeSurfaces)
    : SceneObject(model), surfaces(std::move(madeSurfaces))
{
}

Geometry::~Geometry() = default;

namespace {
// Surfaces never change after the import, so every Geometry of one model file can share them:
// the hundred placed trees, shrubs and carrots then import and upload each file once. Entries
// do not keep the surfaces alive (the last Geometry holding them releases their buffers) and
// are keyed by the file's size and time too, so a file written anew is imported anew.
struct ImportedModel {
    std::uintmax_t fileSize = 0;
    std::filesystem::file_time_type writeTime;
    std::string directory;
    unsigned int skippedFaceCount = 0;
    SurfaceStorage storage = SurfaceStorage::gpu;   // an import stored otherwise is not shared
    std::vector<std::weak_ptr<Surface>> surfaces;
};
std::map<std::string, ImportedModel> importedModels;

bool fileStamp(const std::string& path, std::uintmax_t& size, std::filesystem::file_time_type& writeTime)
{
    std::error_code error;
    size = std::filesystem::file_size(path, error);
    if (error)
        return false;
    writeTime = std::filesystem::last_write_time(path, error);
    return !error;
}
}

bool Geometry::reuseImport(const std::string& path)
{
    std::uintmax_t size = 0;
    std::filesystem::file_time_type writeTime;
    const auto entry = importedModels.find(path);
    if (entry == importedModels.end() || !fileStamp(path, size, writeTime) || entry->second.fileSize != size
        || entry->second.writeTime != writeTime || entry->second.storage != storage)
        return false;
    std::vector<std::shared_ptr<Surface>> shared;
    for (const std::weak_ptr<Surface>& surface : entry->second.surfaces) {
        shared.push_back(surface.lock());
        if (!shared.back())
            return false;   // released since: import again
    }
    // The import reported its skipped faces once; an object sharing it says nothing again.
    surfaces = std::move(shared);
    directory = entry->second.directory;
    skippedFaceCount = entry->second.skippedFaceCount;
    return true;
}

void Geometry::rememberImport(const std::string& path)
{
    ImportedModel model;
    if (!fileStamp(path, model.fileSize, model.writeTime))
        return;
    model.directory = directory;
    model.skippedFaceCount = skippedFaceCount;
    model.storage = storage;
    for (const std::shared_ptr<Surface>& surface : surfaces)
        model.surfaces.push_back(surface);
    importedModels[path] = std::move(model);
}

namespace {
// Triangulate and bake node transforms; nothing is generated, joined or flipped.
constexpr unsigned int IMPORT_FLAGS = aiProcess_Triangulate | aiProcess_PreTransformVertices;

std::unique_ptr<Assimp::Importer> readModel(const std::string& path)
{
    auto importer = std::make_unique<Assimp::Importer>();
    importer->ReadFile(path, IMPORT_FLAGS);
    return importer;
}

// Reads started by Geometry::prefetch and not yet taken, by path. Used from the main thread
// only; each worker touches nothing but its own importer.
std::map<std::string, std::future<std::unique_ptr<Assimp::Importer>>> prefetchedModels;
}

bool Geometry::isUsableScene(const aiScene* scene)
{
    return scene && scene->mRootNode && (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) == 0;
}

void Geometry::prefetch(const std::string& name)
{
    // Under the same name the import will ask for.
    const std::string path = assetPath(name);
    if (prefetchedModels.count(path) == 0)
        prefetchedModels[path] = std::async(std::launch::async, readModel, path);
}

void Geometry::importModel(const std::string& path)
{
    // The same file imported before, still in use and unchanged: share its surfaces.
    if (reuseImport(path))
        return;
    // The file as read by a prefetch of it, or read now.
    std::unique_ptr<Assimp::Importer> importer;
    const auto prefetched = prefetchedModels.find(path);
    if (prefetched != prefetchedModels.end()) {
        importer = prefetched->second.get();
        prefetchedModels.erase(prefetched);
    } else {
        importer = readModel(path);
    }
    const aiScene* scene = importer->GetScene();

    // A failed import leaves an object without surfaces.
    if (!isUsableScene(scene)) {
        std::cerr << "ERROR ASSIMP: " << importer->GetErrorString() << std::endl;
        return;
    }

    // Material textures are named relative to the model's directory.
    directory = path.substr(0, path.find_last_of('/'));

    // Every mesh of every node; points and lines are dropped and reported once per file.
    skippedFaceCount = 0;
    importNode(scene->mRootNode, scene);
    if (skippedFaceCount > 0)
        std::cerr << "ERROR in Geometry::importModel: skipped " << skippedFaceCount
                  << " faces that are not triangles in " << modelPath << std::endl;
    // The importer frees the scene on return; the surfaces hold their own copies.
    rememberImport(path);
}

void Geometry::importNode(aiNode* node, const aiScene* scene)
{
    for (unsigned int i = 0; i < node->mNumMeshes; ++i)
        importMesh(scene->mMeshes[node->mMeshes[i]], scene);
    for (unsigned int i = 0; i < node->mNumChildren; ++i)
        importNode(node->mChildren[i], scene);
}

void Geometry::importMesh(aiMesh* mesh, const aiScene* scene)
{
    // Vertices; a mesh without normals gets zero normals, one without coordinates (0, 0).
    std::vector<Vertex> vertices;
    vertices.reserve(mesh->mNumVertices);
    const bool hasNormals = mesh->HasNormals();
    const bool hasTexCoords = mesh->HasTextureCoords(0);
    for (unsigned int i = 0; i < mesh->mNumVertices; ++i) {
        Vertex vertex;
        vertex.position = glm::vec3(mesh->mVertices[i].x, mesh->mVertices[i].y, mesh->mVertices[i].z);
        vertex.normal = hasNormals ? glm::vec3(mesh->mNormals[i].x, mesh->mNormals[i].y, mesh->mNormals[i].z)
                                   : glm::vec3(0.0f);
        vertex.texCoord = hasTexCoords ? glm::vec2(mesh->mTextureCoords[0][i].x, mesh->mTextureCoords[0][i].y)
                                       : glm::vec2(0.0f);
        vertices.push_back(vertex);
    }

    // Triangles only: a point or line left by the triangulation would upset the list.
    std::vector<unsigned int> indices;
    indices.reserve(static_cast<size_t>(mesh->mNumFaces) * 3);
    for (unsigned int f = 0; f < mesh->mNumFaces; ++f) {
        const aiFace& face = mesh->mFaces[f];
        if (face.mNumIndices != 3) {
            ++skippedFaceCount;
            continue;
        }
        indices.insert(indices.end(), face.mIndices, face.mIndices + 3);
    }

    // The material's first diffuse, specular and normal-map textures.
    aiMaterial* material = scene->mMaterials[mesh->mMaterialIndex];
    std::shared_ptr<Texture> diffuse = importTexture(material, aiTextureType_DIFFUSE);
    std::shared_ptr<Texture> specular = importTexture(material, aiTextureType_SPECULAR);
    std::shared_ptr<Texture> normals = importTexture(material, aiTextureType_NORMALS);

    // The surface: its own GPU buffers, unless the import keeps it on the CPU alone.
    surfaces.push_back(std::make_shared<Surface>(vertices, indices, diffuse, specular, normals, storage));
}

std::shared_ptr<Texture> Geometry::importTexture(aiMaterial* material, int type)
{
    // The material's first texture of this kind; none is no texture.
    aiString texturePath;
    if (aiGetMaterialTexture(material, static_cast<aiTextureType>(type), 0, &texturePath) != AI_SUCCESS)
        return nullptr;

    // Shared by byte-equal full path.
    const std::string fullPath = directory + "/" + texturePath.C_Str();
    for (const std::shared_ptr<Texture>& texture : loadedTextures)
        if (texture->getPath() == fullPath)
            return texture;

    // Announced after the load, so a load error for the file comes first.
    std::shared_ptr<Texture> texture = std::make_shared<Texture>(fullPath, false);
    loadedTextures.push_back(texture);
    std::cout << "loaded texture: " << fullPath << std::endl;
    return texture;
}

const ViewFrustum* Geometry::passView = nullptr;
bool Geometry::leaveOutOfView = true;

void Geometry::draw(Shader* shader, Camera* camera, bool useCulling, unsigned int samplingMode,
                    const glm::mat4& view)
{
    // The object's matrices; the normal matrix is the transposed inverse's upper 3x3.
    glUniformMatrix4fv(glGetUniformLocation(shader->program, "modelMat"), 1, GL_FALSE,
                       glm::value_ptr(modelMatrix));
    const glm::mat3 normalMatrix = glm::transpose(glm::mat3(inverseModelMatrix));
    glUniformMatrix3fv(glGetUniformLocation(shader->program, "normalMat"), 1, GL_FALSE,
                       glm::value_ptr(normalMatrix));

    // Each surface on the GPU that may reach into the view, of the level drawn.
    const std::vector<std::shared_ptr<Surface>>& drawn = drawnSurfaces();
    if (levels)
        ++levels->counters().draws[std::min(std::max(drawnLevel, 0), COUNTED_LEVELS - 1)];
    for (const std::shared_ptr<Surface>& surface : drawn) {
        if (surface->vao == 0)
            continue;
        if (useCulling && camera) {
            const glm::vec3 c = glm::vec3(modelMatrix * glm::vec4(surface->center, 1.0f));
            const glm::vec3 p = glm::vec3(modelMatrix * glm::vec4(surface->boundPoint, 1.0f));
            if (!camera->isInViewFrustum(c, p, view))
                continue;
        }
        ++drawnSurfaceCount;
        if (passView && !passView->mayReach(surface->center, surface->boundPoint, modelMatrix))
            continue;

        if (surface->diffuseTexture) {
            glUniform1i(glGetUniformLocation(shader->program, "material.diffuse"), 0);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, surface->diffuseTexture->id);
            if (samplingMode <= 5)
                Texture::applySamplingMode(samplingMode);
        }

        glBindVertexArray(surface->vao);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(surface->indices.size()), GL_UNSIGNED_INT, nullptr);
        if (levels)
            levels->counters().triangles += surface->indices.size() / 3;
        glBindVertexArray(0);
    }
}

const std::vector<std::shared_ptr<Surface>>& Geometry::drawnSurfaces() const
{
    if (levels && drawnLevel > 0 && drawnLevel < static_cast<int>(levels->getLevels().size()))
        return levels->getLevels()[static_cast<size_t>(drawnLevel)].surfaces;
    return surfaces;
}

Surface* Geometry::getSurface()
{
    // The terrain is the only caller and has one surface; none or several has no answer.
    return surfaces.size() == 1 ? surfaces.front().get() : nullptr;
}
