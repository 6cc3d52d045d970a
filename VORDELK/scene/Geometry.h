// Geometry: a scene object whose shape is imported from a model file with Assimp; each mesh
// becomes a Surface (GPU buffers unless it is kept on the CPU alone, culling bounds, shared
// material textures).
// Geometries of one model file share its surfaces (imported once while any of them lives);
// a Surface owns its vao/vbo/ebo, if it has them; material textures are shared with the global list
// loadedTextures, which keeps each file loaded once for the whole run.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <GL/glew.h>
#include <glm/glm.hpp>

#include "scene/ModelLevels.h"
#include "scene/SceneObject.h"

struct aiNode;
struct aiMesh;
struct aiScene;
struct aiMaterial;
class Shader;
class Camera;
class Texture;

// The vertex buffer's record: 32 bytes, position at location 0, normal at 1, texCoord at 2.
struct Vertex {
    glm::vec3 position;
    glm::vec3 normal;
    glm::vec2 texCoord;
};
static_assert(sizeof(Vertex) == 32, "the vertex record is 32 tightly packed bytes");

// Where an imported surface is kept: on the GPU as well, for drawing it (every model), or on
// the CPU alone, for a model that its own renderer draws from a copy laid out for it (the
// terrain: its renderer uploads it in the order its levels of detail are drawn in).
enum class SurfaceStorage { gpu, cpuOnly };

class Surface {
public:
    // With SurfaceStorage::cpuOnly the surface makes no GL object: vao, vbo and ebo stay 0.
    Surface(const std::vector<Vertex>& vertices, const std::vector<unsigned int>& indices,
            std::shared_ptr<Texture> diffuseTexture, std::shared_ptr<Texture> specularTexture,
            std::shared_ptr<Texture> normalTexture, SurfaceStorage storage = SurfaceStorage::gpu);
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    std::vector<Vertex> getVertices() const { return vertices; }
    std::vector<unsigned int> getIndices() const { return indices; }
    // A triangle list with one vertex per triangle corner, in triangle order, as the terrain's
    // readers need it: a vertex count that is a multiple of 3.
    bool hasOneVertexPerCorner() const { return vertices.size() % 3 == 0; }

    std::vector<Vertex> vertices;        // model space
    std::vector<unsigned int> indices;   // three per triangle
    glm::vec3 center;                    // mean vertex position, model space
    glm::vec3 boundPoint;                // vertex farthest from center, model space
    std::shared_ptr<Texture> diffuseTexture;
    std::shared_ptr<Texture> specularTexture;
    std::shared_ptr<Texture> normalTexture;
    GLuint vao;   // 0 for a surface kept on the CPU alone
    GLuint vbo;
    GLuint ebo;

private:
    void computeBounds();
    void createBuffers();
};

class ViewFrustum;

class Geometry : public SceneObject {
public:
    // storage: where every surface of the import is kept (see SurfaceStorage).
    Geometry(const glm::mat4& model, const std::string& path, SurfaceStorage storage = SurfaceStorage::gpu);
    // A geometry made in code, not imported: these surfaces, no model file.
    Geometry(const glm::mat4& model, std::vector<std::shared_ptr<Surface>> madeSurfaces);
    ~Geometry() override;
    Geometry(const Geometry&) = delete;
    Geometry& operator=(const Geometry&) = delete;

    virtual void advance(float deltaTime) { (void)deltaTime; }
    // Draws every surface with shader (already current); applies samplingMode (0..5) to each
    // diffuse texture bound. With useCulling, camera's frustum test (with view) leaves out the
    // surfaces outside its view; a null camera draws everything, as the sun's pass must.
    // Surfaces kept on the CPU alone are never drawn.
    virtual void draw(Shader* shader, Camera* camera, bool useCulling, unsigned int samplingMode,
                      const glm::mat4& view);

    // The model's only surface; null when it has none or more than one.
    Surface* getSurface();

    // Starts reading a model file on a worker thread; the next Geometry made from the same
    // path takes the result (waiting for the rest of the read) instead of reading the file
    // itself, and reports a failed read at that point as usual. Start-up reads the terrain,
    // by far the largest file, this way while the window and its context are created.
    static void prefetch(const std::string& path);

    // Whether an imported scene can be read: it exists, has a root node, and its flags do not
    // contain the incomplete bit (whatever other bits they carry).
    static bool isUsableScene(const aiScene* scene);

    std::vector<std::shared_ptr<Surface>> surfaces;   // one per mesh, import order
    std::string directory;                            // model path up to its last "/"

    // A tree's or bush's levels of detail (null: the model alone, always drawn whole); the level
    // that draw uses (0, the full model, unless the pass drawing it set another and sets it back
    // after); and the lit pass's and the occlusion's choices over time (the traversal's).
    std::shared_ptr<const ModelLevels> levels;
    int drawnLevel = 0;
    LevelChoice cameraLevel;
    LevelChoice occlusionLevel;
    // The surfaces draw uses: those of drawnLevel, or the model's own.
    const std::vector<std::shared_ptr<Surface>>& drawnSurfaces() const;

    // The view of the camera pass drawing now (the lit pass's or the occlusion's, set by the scene
    // traversal for its length; null in every other pass, the sun's among them): draw leaves out
    // each surface wholly outside it, which could not reach a pixel. It still counts it in
    // drawnSurfaceCount as before, so the count does not change with this.
    static const ViewFrustum* passView;
    // Whether the scene traversal sets passView (true); cleared only to draw the same frame with
    // every surface sent, to compare the two.
    static bool leaveOutOfView;

protected:
    void importModel(const std::string& path);
    void importNode(aiNode* node, const aiScene* scene);
    void importMesh(aiMesh* mesh, const aiScene* scene);
    std::shared_ptr<Texture> importTexture(aiMaterial* material, int type);
    // Shares the surfaces of an earlier, still living import of the same unchanged file, kept
    // alike; false when there is none. rememberImport records a successful import for that.
    bool reuseImport(const std::string& path);
    void rememberImport(const std::string& path);

    std::string modelPath;              // for error lines that name the file
    SurfaceStorage storage = SurfaceStorage::gpu;   // handed to every surface of the import
    unsigned int skippedFaceCount = 0;  // points and lines dropped during the import
};

// Every material texture loaded for a model, in load order; grows during the run and is emptied
// by the clean-up, while the context lives.
extern std::vector<std::shared_ptr<Texture>> loadedTextures;
