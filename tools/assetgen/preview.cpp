// Software preview of an exported model (see preview.h).
#include "preview.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <glm/gtc/matrix_transform.hpp>

#include "image.h"

namespace {

// A vertex after projection. Texture coordinates and normals are stored divided by w because those
// quotients, like 1 / w, vary linearly across the screen, while the plain values do not.
struct ScreenVertex {
    glm::vec3 screen;    // pixel x, pixel y, depth
    float invW;
    glm::vec2 uvOverW;
    glm::vec3 normalOverW;
};

// One picture in progress. The depth buffer is row by row and shared by all meshes, so they hide
// one another whatever order they are drawn in.
struct Target {
    Image color;
    std::vector<float> depth;
};

// Projects every vertex once, then fills each front-facing triangle pixel by pixel against the
// depth buffer.
void drawMesh(Target& target, const aiMesh* mesh, const Image* texture, const glm::mat4& viewProjection)
{
    const int w = target.color.width, h = target.color.height;
    const glm::vec3 sun = glm::normalize(glm::vec3(-0.4f, 0.8f, 0.45f));
    std::vector<ScreenVertex> projected(mesh->mNumVertices);
    std::vector<bool> visible(mesh->mNumVertices);
    for (unsigned i = 0; i < mesh->mNumVertices; ++i) {
        const aiVector3D& p = mesh->mVertices[i];
        glm::vec4 clip = viewProjection * glm::vec4(p.x, p.y, p.z, 1.0f);
        // Triangles are not clipped: one vertex at or behind this distance drops the whole
        // triangle, so the quotients computed below for such a vertex are never used.
        visible[i] = clip.w > 0.05f;
        float invW = 1.0f / clip.w;
        ScreenVertex& s = projected[i];
        // Maps -1..1 to 0..w and 0..h without flipping y, so y = 0 is the bottom of the view.
        s.screen = glm::vec3((clip.x * invW * 0.5f + 0.5f) * w, (clip.y * invW * 0.5f + 0.5f) * h, clip.z * invW);
        s.invW = invW;
        glm::vec2 uv(0.0f);
        if (mesh->HasTextureCoords(0))
            uv = glm::vec2(mesh->mTextureCoords[0][i].x, mesh->mTextureCoords[0][i].y);
        glm::vec3 n(0, 1, 0);
        if (mesh->HasNormals())
            n = glm::vec3(mesh->mNormals[i].x, mesh->mNormals[i].y, mesh->mNormals[i].z);
        s.uvOverW = uv * invW;
        s.normalOverW = n * invW;
    }
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
        const aiFace& face = mesh->mFaces[f];
        // Triangulation leaves points and lines as they are, and these have no area to fill.
        if (face.mNumIndices != 3)
            continue;
        unsigned ia = face.mIndices[0], ib = face.mIndices[1], ic = face.mIndices[2];
        if (!visible[ia] || !visible[ib] || !visible[ic])
            continue;
        const ScreenVertex &a = projected[ia], &b = projected[ib], &c = projected[ic];
        // Twice the signed area, positive for counter-clockwise corners with y up. Rejecting zero
        // as well protects the divisions by area below.
        float area = (b.screen.x - a.screen.x) * (c.screen.y - a.screen.y) -
                     (c.screen.x - a.screen.x) * (b.screen.y - a.screen.y);
        if (area <= 0.0f)
            continue;   // back face (clockwise on screen), culled as in the game
        // The bounding box is clamped to the picture, so a triangle wholly outside gives an empty
        // loop.
        int x0 = glm::max(0, static_cast<int>(std::floor(glm::min(a.screen.x, glm::min(b.screen.x, c.screen.x)))));
        int x1 = glm::min(w - 1, static_cast<int>(std::ceil(glm::max(a.screen.x, glm::max(b.screen.x, c.screen.x)))));
        int y0 = glm::max(0, static_cast<int>(std::floor(glm::min(a.screen.y, glm::min(b.screen.y, c.screen.y)))));
        int y1 = glm::min(h - 1, static_cast<int>(std::ceil(glm::max(a.screen.y, glm::max(b.screen.y, c.screen.y)))));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                float px = x + 0.5f, py = y + 0.5f;
                // Each weight is the share of the area opposite its corner, measured from the
                // pixel centre; a negative one means the centre lies outside the triangle.
                float wa = ((b.screen.x - px) * (c.screen.y - py) - (c.screen.x - px) * (b.screen.y - py)) / area;
                float wb = ((c.screen.x - px) * (a.screen.y - py) - (a.screen.x - px) * (c.screen.y - py)) / area;
                float wc = 1.0f - wa - wb;
                if (wa < 0.0f || wb < 0.0f || wc < 0.0f)
                    continue;
                // Depth is already divided by w and so linear on screen; it needs no correction by
                // invW.
                float z = wa * a.screen.z + wb * b.screen.z + wc * c.screen.z;
                float& stored = target.depth[static_cast<size_t>(y) * w + x];
                // Drops what lies before the near plane or behind something drawn; at equal depth
                // the earlier pixel stays.
                if (z < -1.0f || z >= stored)
                    continue;
                stored = z;
                float invW = wa * a.invW + wb * b.invW + wc * c.invW;
                // Dividing by the interpolated 1 / w restores perspective: halfway between u = 0
                // at w = 1 and u = 1 at w = 3, this gives (1/6) / (2/3) = 0.25, not 0.5.
                glm::vec2 uv = (wa * a.uvOverW + wb * b.uvOverW + wc * c.uvOverW) / invW;
                glm::vec3 n = glm::normalize((wa * a.normalOverW + wb * b.normalOverW + wc * c.normalOverW) / invW);
                glm::vec3 albedo = texture && texture->width > 0 ? glm::vec3(texture->sample(uv.x, uv.y))
                                                                  : glm::vec3(1.0f, 0.0f, 1.0f);
                // Surfaces turned away from the sun keep 0.35 of their colour; those facing it
                // squarely reach 1.
                float light = 0.35f + 0.65f * glm::max(0.0f, glm::dot(n, sun));
                target.color.at(x, y) = glm::vec4(albedo * light, 1.0f);
            }
    }
}

} // namespace

// Reads the model back from disk, so the picture shows what was exported. A model that cannot be
// read returns false, while an unreadable texture is only reported and drawing goes on.
bool renderPreview(const std::string& modelPath, const PreviewView& view, const std::string& pngPath)
{
    Assimp::Importer importer;
    // Pre-transforming bakes the node transforms into the vertices, which lets the loop below walk
    // the meshes without the node tree. The importer owns the scene and must outlive its use.
    const aiScene* scene = importer.ReadFile(modelPath, aiProcess_Triangulate | aiProcess_PreTransformVertices);
    if (!scene || !scene->mRootNode) {
        std::fprintf(stderr, "ERROR ASSIMP: %s\n", importer.GetErrorString());
        return false;
    }
    // Texture paths are relative to the model's folder; modelPath needs a forward slash for this
    // to find it.
    std::string directory = modelPath.substr(0, modelPath.find_last_of('/'));
    Target target;
    target.color = Image(view.width, view.height, glm::vec4(0.62f, 0.76f, 0.9f, 1.0f));
    // Starting at the largest float lets the first surface at each pixel win.
    target.depth.assign(static_cast<size_t>(view.width) * view.height, std::numeric_limits<float>::max());
    glm::mat4 projection = glm::perspective(view.fieldOfView, static_cast<float>(view.width) / view.height, 0.1f, 500.0f);
    glm::mat4 viewProjection = projection * glm::lookAt(view.eye, view.target, glm::vec3(0, 1, 0));
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* mesh = scene->mMeshes[m];
        Image texture;
        aiString path;
        if (aiGetMaterialTexture(scene->mMaterials[mesh->mMaterialIndex], aiTextureType_DIFFUSE, 0, &path) == AI_SUCCESS)
            if (!loadImage(directory + "/" + path.C_Str(), texture))
                std::fprintf(stderr, "ERROR in assetgen preview: cannot read '%s/%s'\n", directory.c_str(), path.C_Str());
        drawMesh(target, mesh, &texture, viewProjection);
    }
    return saveRGB(target.color, pngPath);
}
