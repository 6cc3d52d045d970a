// The scene traversal and the lit pass. drawScene serves the lit programs and the occlusion's
// geometry program, so it sets every uniform by name and relies on OpenGL ignoring the names a
// program lacks.
#include "render/SceneRenderer.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <optional>
#include <vector>

#include <GL/glew.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "game/Eagle.h"
#include "game/Player.h"
#include "globals.h"
#include "render/LitPrograms.h"
#include "render/ObjectLevels.h"
#include "render/SSAOPostprocessor.h"
#include "render/SkyRenderer.h"
#include "render/TerrainLevels.h"
#include "render/TerrainRenderer.h"
#include "scene/Camera.h"
#include "scene/Geometry.h"
#include "scene/Light.h"
#include "scene/Shader.h"
#include "scene/ViewFrustum.h"

glm::mat4 sceneViewMatrix()
{
    if (player)
        return player->viewMatrix;
    if (camera)
        return camera->inverseModelMatrix;
    return glm::mat4(1.0f);
}

glm::mat4 sceneProjectionMatrix()
{
    if (player)
        return player->projectionMatrix;
    if (camera)
        return glm::perspective(camera->fieldOfView, camera->aspectRatio, camera->nearPlane, camera->farPlane);
    return glm::mat4(1.0f);
}

namespace {
void setShininess(GLuint program, float shininess)
{
    glUniform1f(glGetUniformLocation(program, "material.shininess"), shininess);
}

// The terrain detail a camera pass needs: under one pixel of the pass's own target, passHeight
// pixels high (the lit pass's at the render scale, the occlusion's at half of that), from the
// frame's eye with the camera's field of view, as the trees and bushes choose theirs. A pixel of
// a smaller target covers more of the view, so that pass may draw coarser pieces: the
// occlusion's positions are read at its own pixels, and the lit pass's picture is stretched to
// the window. Without a camera, the full detail.
TerrainDetail cameraTerrainDetail(const Camera* viewer, float passHeight)
{
    if (!viewer)
        return TerrainDetail::fromWorldError(0.0f);
    const glm::vec3 eye = glm::vec3(glm::inverse(sceneViewMatrix())[3]);
    return TerrainDetail::fromCamera(eye, viewer->fieldOfView, passHeight);
}

// What kind of world object an item is, for how the lit pass draws it.
enum class ObjectKind { other, carrot, bush };

// One thing the traversal draws: a world object or a piece of the terrain.
struct DrawItem {
    float distance;    // from the eye, world units
    float shininess;   // the material's exponent
    Geometry* object;  // null for a terrain piece
    int piece;         // the terrain piece, for those
    ObjectKind kind;
};

// The objects of the world in the order they have always been drawn, with their material's
// shininess; the terrain is not among them.
std::vector<DrawItem> worldObjects()
{
    std::vector<DrawItem> items;
    const auto add = [&](Geometry* object, float shininess, ObjectKind kind) {
        if (object)
            items.push_back({0.0f, shininess, object, -1, kind});
    };
    for (const std::shared_ptr<Geometry>& carrot : carrots)
        add(carrot.get(), 2.0f, ObjectKind::carrot);
    add(player, 16.0f, ObjectKind::other);
    for (const std::shared_ptr<Geometry>& shrub : shrubs)
        add(shrub.get(), 16.0f, ObjectKind::bush);
    add(cave, 16.0f, ObjectKind::other);
    for (const std::shared_ptr<Geometry>& tree : trees)
        add(tree.get(), 16.0f, ObjectKind::other);
    add(boundaryRocks, 4.0f, ObjectKind::other);
    add(eagle, 32.0f, ObjectKind::other);
    return items;
}

// ---- How the lit pass draws carrots and bushes, so that a new player finds both ----

// Carrots are small: 20 units away at the lowest render scale one covers a pixel or two, and
// the skunk's body hides the one it is about to pass. As drawn (never their colliders, their
// pickup or their matrices) the carrots on the ground float a little above where they lie,
// bob and turn, keep a least size on the screen, and glow (the looks program). Their shadows
// and the occlusion's positions stay those of the carrots where they lie.
const float CARROT_HOVER = 0.3f;         // world units the drawn carrot floats above its place
const float CARROT_BOB = 0.08f;          // world units up and down about that
const float CARROT_BOB_PERIOD = 2.0f;    // seconds; divides the sun's 60 s cycle, so its wrap at dawn is no jump
const float CARROT_TURN_PERIOD = 6.0f;   // seconds a full turn takes; divides the cycle likewise
// Their least size on the screen: CARROT_MIN_PIXELS and CARROT_MAX_GROWTH (render/ObjectLevels).
const float TWO_PI = 6.2831853f;

// Bushes: the skunk in or behind one is seen through it, within a cone from the eye whose
// radius at the skunk is the skunk's bounding radius; and a bush that the eye is inside fades
// out, from its bounding sphere inwards, gone by this share of its radius. Only the lit pass
// sees through them: a bush still casts its shadow and is in the occlusion's positions.
const float BUSH_FADE_DEPTH = 0.25f;

// The sphere around every surface of an object, world space: about the mean of its surfaces'
// centres, out to the farthest of their farthest vertices.
struct Bounds {
    glm::vec3 centre;
    float radius;   // world units; 0 for an object without surfaces
};

Bounds worldBounds(const Geometry& object)
{
    Bounds bounds{object.position(), 0.0f};
    if (object.surfaces.empty())
        return bounds;
    glm::vec3 sum(0.0f);
    for (const std::shared_ptr<Surface>& surface : object.surfaces)
        sum += glm::vec3(object.modelMatrix * glm::vec4(surface->center, 1.0f));
    bounds.centre = sum / static_cast<float>(object.surfaces.size());
    for (const std::shared_ptr<Surface>& surface : object.surfaces) {
        const glm::vec3 centre = glm::vec3(object.modelMatrix * glm::vec4(surface->center, 1.0f));
        const glm::vec3 farthest = glm::vec3(object.modelMatrix * glm::vec4(surface->boundPoint, 1.0f));
        bounds.radius = std::max(bounds.radius, glm::length(centre - bounds.centre) + glm::length(farthest - centre));
    }
    return bounds;
}

// Whether a sphere reaches into the cone from the eye to the skunk's centre, in front of that
// centre: the cone's radius grows from 0 at the eye to the skunk's bounding radius at its
// centre, as the lit shader cuts it. Only a bush that does can hide the skunk.
bool reachesSightCone(const Bounds& sphere, const glm::vec3& eye, const Bounds& skunk)
{
    const glm::vec3 axis = skunk.centre - eye;
    const float length = glm::length(axis);
    if (length <= 0.0f)
        return false;
    const glm::vec3 direction = axis / length;
    const float along = glm::dot(sphere.centre - eye, direction);   // world units from the eye
    if (along + sphere.radius <= 0.0f || along - sphere.radius >= length)
        return false;
    const float nearest = glm::clamp(along, 0.0f, length);
    const float across = glm::length(sphere.centre - (eye + nearest * direction));
    return across < sphere.radius + skunk.radius * nearest / length;
}

// How one object is drawn in the lit pass, in the looks program's terms: the default draws it
// where and as it stands, with the lit pass's own program.
struct ObjectLook {
    glm::mat4 motion{0.0f};     // "drawnMotion": the drawn pose less the identity
    float highlight = 0.0f;
    float cutaway = 0.0f;
    float fade = 0.0f;          // 1: not drawn at all
    bool showInside = false;    // its inner faces are drawn too: the skunk is inside it
    float growth = 1.0f;        // the drawn size over its own (a carrot's least size on the screen)

    bool operator==(const ObjectLook& o) const
    {
        return motion == o.motion && highlight == o.highlight && cutaway == o.cutaway && fade == o.fade &&
               showInside == o.showInside && growth == o.growth;
    }
    bool operator!=(const ObjectLook& o) const { return !(*this == o); }
};

// A rectangle of the pass's pixels, as glScissor takes it.
struct PixelRect {
    int x, y, width, height;
};

// What the looks of one lit pass are made from, read once per pass.
struct LookInputs {
    glm::mat4 view;
    glm::vec3 eye;                // world space
    float pixelsPerUnit;          // pixels of the pass's height one world unit covers, one unit ahead
    float time;                   // seconds of the day's cycle, for the carrots' bob and turn
    bool hasSkunk;
    Bounds skunk;                 // world space
    PixelRect viewport;           // the pass's
    PixelRect sightCone;          // the pixels the cone from the eye to the skunk can cover
};

// The pixels the cone from the eye to the skunk's centre covers, and the inside of a bush seen
// through it: no more than the skunk's bounding sphere covers (the cone's rays all pass through
// that sphere's middle disc). The bounds of a view-space cube around the sphere, a pixel to
// spare; the whole viewport when the cube reaches the eye's near side.
PixelRect sightConeRect(const Bounds& skunk, const glm::mat4& view, const glm::mat4& projection, const PixelRect& viewport)
{
    const glm::vec3 centre = glm::vec3(view * glm::vec4(skunk.centre, 1.0f));
    const float near = projection[3][2] / (projection[2][2] - 1.0f);   // of a perspective projection, positive
    if (!(centre.z + skunk.radius < -near))
        return viewport;
    glm::vec2 low(1.0f), high(-1.0f);
    for (int corner = 0; corner < 8; ++corner) {
        const glm::vec3 offset((corner & 1) ? skunk.radius : -skunk.radius, (corner & 2) ? skunk.radius : -skunk.radius,
                               (corner & 4) ? skunk.radius : -skunk.radius);
        const glm::vec4 clip = projection * glm::vec4(centre + offset, 1.0f);
        const glm::vec2 ndc = glm::vec2(clip) / clip.w;
        low = glm::min(low, ndc);
        high = glm::max(high, ndc);
    }
    const auto pixel = [&](float ndc, int origin, int size) {
        return origin + static_cast<int>(std::floor((glm::clamp(ndc, -1.0f, 1.0f) * 0.5f + 0.5f) * static_cast<float>(size)));
    };
    const int x0 = std::max(viewport.x, pixel(low.x, viewport.x, viewport.width) - 1);
    const int y0 = std::max(viewport.y, pixel(low.y, viewport.y, viewport.height) - 1);
    const int x1 = std::min(viewport.x + viewport.width, pixel(high.x, viewport.x, viewport.width) + 2);
    const int y1 = std::min(viewport.y + viewport.height, pixel(high.y, viewport.y, viewport.height) + 2);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

LookInputs lookInputs(const glm::mat4& view, const glm::mat4& projection)
{
    LookInputs inputs;
    inputs.view = view;
    inputs.eye = glm::vec3(glm::inverse(view)[3]);
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    inputs.viewport = {viewport[0], viewport[1], viewport[2], viewport[3]};
    inputs.pixelsPerUnit = projection[1][1] * 0.5f * static_cast<float>(viewport[3]);
    inputs.time = light ? light->dayFraction() * light->cycleDuration : 0.0f;
    inputs.hasSkunk = player != nullptr;
    inputs.skunk = player ? worldBounds(*player) : Bounds{glm::vec3(0.0f), 0.0f};
    inputs.sightCone = inputs.hasSkunk ? sightConeRect(inputs.skunk, view, projection, inputs.viewport) : inputs.viewport;
    return inputs;
}

// The parts of outer outside inner (both within the viewport): the rows below and above it,
// and the columns left and right of it between them. Empty ones are left out.
std::vector<PixelRect> around(const PixelRect& outer, const PixelRect& inner)
{
    std::vector<PixelRect> parts = {
        {outer.x, outer.y, outer.width, inner.y - outer.y},
        {outer.x, inner.y + inner.height, outer.width, outer.y + outer.height - (inner.y + inner.height)},
        {outer.x, inner.y, inner.x - outer.x, inner.height},
        {inner.x + inner.width, inner.y, outer.x + outer.width - (inner.x + inner.width), inner.height},
    };
    parts.erase(std::remove_if(parts.begin(), parts.end(), [](const PixelRect& r) { return r.width <= 0 || r.height <= 0; }),
                parts.end());
    return parts;
}

ObjectLook carrotLook(const Geometry& carrot, const LookInputs& inputs)
{
    ObjectLook look;
    // The carrot being eaten hovers over the skunk by the rules, the eaten ones are gone.
    if (player && (player->heldCarrot == &carrot ||
                   std::find(player->gatheredCarrots.begin(), player->gatheredCarrots.end(), &carrot) !=
                       player->gatheredCarrots.end()))
        return look;
    const glm::vec3 base = carrot.position();
    // Each carrot on a beat of its own, from where it lies.
    const float beat = 0.37f * base.x + 0.61f * base.z;
    const float lift = CARROT_HOVER + CARROT_BOB * std::sin(TWO_PI * inputs.time / CARROT_BOB_PERIOD + beat);
    const float turn = TWO_PI * inputs.time / CARROT_TURN_PERIOD + beat;
    // Grown about its base until it covers the least size on the screen.
    const Bounds bounds = worldBounds(carrot);
    const float depth = -(inputs.view * glm::vec4(bounds.centre, 1.0f)).z;
    const float growth = carrotGrowth(bounds.radius, depth, inputs.pixelsPerUnit);
    glm::mat4 pose = glm::translate(glm::mat4(1.0f), base + glm::vec3(0.0f, lift, 0.0f));
    pose = glm::rotate(pose, turn, glm::vec3(0.0f, 1.0f, 0.0f));
    pose = glm::scale(pose, glm::vec3(growth));
    pose = glm::translate(pose, -base);
    look.motion = pose - glm::mat4(1.0f);
    look.highlight = 1.0f;
    look.growth = growth;
    return look;
}

ObjectLook bushLook(const Geometry& bush, const LookInputs& inputs)
{
    ObjectLook look;
    const Bounds bounds = worldBounds(bush);
    if (bounds.radius <= 0.0f)
        return look;
    const float eyeDepth = 1.0f - glm::length(inputs.eye - bounds.centre) / bounds.radius;
    look.fade = glm::clamp(eyeDepth / BUSH_FADE_DEPTH, 0.0f, 1.0f);
    if (inputs.hasSkunk && reachesSightCone(bounds, inputs.eye, inputs.skunk)) {
        look.cutaway = 1.0f;
        // Its inside shows through the cut only around a skunk within it; a bush wholly in
        // front of the skunk is only cut, its inner faces culled as ever.
        look.showInside = glm::length(inputs.skunk.centre - bounds.centre) < bounds.radius;
    }
    return look;
}

// Every uniform of the program in use, to, that from has too, set to from's value: the looks
// program takes what the frame and the pass set on the lit program. Single values of the types
// the lit programs have.
void copyUniforms(GLuint from, GLuint to)
{
    GLint count = 0;
    glGetProgramiv(to, GL_ACTIVE_UNIFORMS, &count);
    for (GLint index = 0; index < count; ++index) {
        char name[128];
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(to, static_cast<GLuint>(index), sizeof name, &length, &size, &type, name);
        const GLint source = glGetUniformLocation(from, name);
        const GLint target = glGetUniformLocation(to, name);
        if (source < 0 || target < 0 || size != 1)
            continue;
        float values[16];
        GLint integer = 0;
        switch (type) {
        case GL_FLOAT:
            glGetUniformfv(from, source, values);
            glUniform1fv(target, 1, values);
            break;
        case GL_FLOAT_VEC2:
            glGetUniformfv(from, source, values);
            glUniform2fv(target, 1, values);
            break;
        case GL_FLOAT_VEC3:
            glGetUniformfv(from, source, values);
            glUniform3fv(target, 1, values);
            break;
        case GL_FLOAT_VEC4:
            glGetUniformfv(from, source, values);
            glUniform4fv(target, 1, values);
            break;
        case GL_FLOAT_MAT3:
            glGetUniformfv(from, source, values);
            glUniformMatrix3fv(target, 1, GL_FALSE, values);
            break;
        case GL_FLOAT_MAT4:
            glGetUniformfv(from, source, values);
            glUniformMatrix4fv(target, 1, GL_FALSE, values);
            break;
        case GL_INT:
        case GL_BOOL:
        case GL_SAMPLER_2D:
        case GL_SAMPLER_2D_SHADOW:
            glGetUniformiv(from, source, &integer);
            glUniform1i(target, integer);
            break;
        default:
            break;
        }
    }
}

// Takes out of the pass the terrain's pieces and the objects wholly beyond the fog's end (their
// box's nearest point, their bounding sphere), counting the triangles they would have sent.
void leaveOutBeyondFog(const FrameSky& sky, std::vector<TerrainRenderer::VisiblePiece>& pieces, std::vector<DrawItem>& items)
{
    if (sky.fogEnd <= 0.0f)
        return;
    pieces.erase(std::remove_if(pieces.begin(), pieces.end(),
                                [&](const TerrainRenderer::VisiblePiece& piece) {
                                    if (piece.distance < sky.fogEnd)
                                        return false;
                                    fogCulledTriangles += terrainRenderer->pieceTriangleCount(piece.piece);
                                    return true;
                                }),
                 pieces.end());
    items.erase(std::remove_if(items.begin(), items.end(),
                               [&](const DrawItem& item) {
                                   const Bounds bounds = worldBounds(*item.object);
                                   if (bounds.radius <= 0.0f || !beyondFog(sky, bounds.centre, bounds.radius))
                                       return false;
                                   for (const std::shared_ptr<Surface>& surface : item.object->surfaces)
                                       fogCulledTriangles += surface->indices.size() / 3;
                                   return true;
                               }),
                items.end());
}

void setLook(GLuint program, const ObjectLook& look)
{
    glUniformMatrix4fv(glGetUniformLocation(program, "drawnMotion"), 1, GL_FALSE, glm::value_ptr(look.motion));
    glUniform1f(glGetUniformLocation(program, "highlight"), look.highlight);
    glUniform1f(glGetUniformLocation(program, "cutaway"), look.cutaway);
    glUniform1f(glGetUniformLocation(program, "fade"), look.fade);
}
}

void drawScene()
{
    if (!currentShader)
        return;
    const GLuint program = currentShader->program;
    Camera* const viewer = camera;

    // Wireframe draws the outlines of what follows.
    if (drawWireframe)
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    // The pass's uniforms: transparency, the viewer's view-projection and position.
    glUniform1f(glGetUniformLocation(program, "useAlpha"), useTransparency ? 1.0f : 0.0f);
    const glm::mat4 view = sceneViewMatrix();
    const glm::mat4 viewProjection = sceneProjectionMatrix() * view;
    glUniformMatrix4fv(glGetUniformLocation(program, "viewProjMat"), 1, GL_FALSE, glm::value_ptr(viewProjection));
    // The viewer's position is the eye of the frame's view (the camera boom moves it off the
    // orbit's anchor), for the specular highlight, the bushes' cone and the fog.
    const FrameSky sky = frameSky();
    glUniform3f(glGetUniformLocation(program, "cameraPos"), sky.eye.x, sky.eye.y, sky.eye.z);
    setFogInputs(program, sky);
    // The HUD's count of drawn surfaces starts afresh each pass.
    drawnSurfaceCount = 0;
    // Seen by a camera, surfaces wholly outside this pass's view are not sent (they are counted
    // as before): no pixel changes, and the triangles are the software rasteriser's cost.
    const ViewFrustum passFrustum(viewProjection);
    struct PassView {
        explicit PassView(const ViewFrustum* frustum) { Geometry::passView = frustum; }
        ~PassView() { Geometry::passView = nullptr; }
    } const passView(viewer && Geometry::leaveOutOfView ? &passFrustum : nullptr);

    // Without a camera there is no frustum to test against, so nothing is culled. The
    // terrain and the cave are never culled as a whole; the terrain's pieces outside the
    // camera's view are left out whatever the setting, which changes no pixel.
    const bool culling = useFrustumCulling && viewer;
    const unsigned int samplingMode = static_cast<unsigned int>(textureSamplingMode);
    const auto drawObject = [&](Geometry* object, Shader* shader) {
        if (object == player)
            player->drawWithOwnCamera(shader, culling && player->camera, samplingMode, view);
        else
            object->draw(shader, viewer, culling && object != cave, samplingMode, view);
    };

    // The pass's own target: its height sets the detail of the terrain and of the trees and bushes.
    GLint passViewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, passViewport);

    // The terrain's pieces at the levels the pass needs. The terrain renderer holds the terrain's
    // only copy on the GPU: a terrain it was not built from is not drawn.
    std::vector<TerrainRenderer::VisiblePiece> pieces;
    if (terrain && terrainRenderer && terrainRenderer->draws(terrain->getSurface()))
        pieces = terrainRenderer->choosePieces(cameraTerrainDetail(viewer, static_cast<float>(passViewport[3])),
                                               terrain->modelMatrix, viewer, view);
    if (!pieces.empty())
        ++drawnSurfaceCount;
    std::vector<DrawItem> items = worldObjects();
    // Seen by a camera, whatever lies wholly beyond the fog's end would be the sky behind it to
    // the last pixel: neither the terrain's pieces nor the objects there are drawn.
    if (viewer)
        leaveOutBeyondFog(sky, pieces, items);

    // Seen by a camera, everything nearest first, so that the depth test skips what is
    // hidden before it is shaded. Blended texels must see what lies behind them drawn
    // already: with transparency the terrain goes first and the objects farthest first.
    // Without a camera there is no eye to sort from: the terrain, then the fixed order.
    if (viewer) {
        const glm::vec3 eye = glm::vec3(glm::inverse(view)[3]);
        for (DrawItem& item : items)
            item.distance = glm::length(glm::vec3(item.object->modelMatrix[3]) - eye);
        std::vector<DrawItem> terrainItems;
        for (const TerrainRenderer::VisiblePiece& piece : pieces)
            terrainItems.push_back({piece.distance, 64.0f, nullptr, piece.piece, ObjectKind::other});
        if (useTransparency) {
            std::stable_sort(items.begin(), items.end(),
                             [](const DrawItem& a, const DrawItem& b) { return a.distance > b.distance; });
            items.insert(items.begin(), terrainItems.begin(), terrainItems.end());
        } else {
            items.insert(items.end(), terrainItems.begin(), terrainItems.end());
            std::stable_sort(items.begin(), items.end(),
                             [](const DrawItem& a, const DrawItem& b) { return a.distance < b.distance; });
        }
    } else {
        std::vector<DrawItem> terrainItems;
        for (const TerrainRenderer::VisiblePiece& piece : pieces)
            terrainItems.push_back({0.0f, 64.0f, nullptr, piece.piece, ObjectKind::other});
        items.insert(items.begin(), terrainItems.begin(), terrainItems.end());
    }

    // A lit pass's program has a looks program beside it, which draws the carrots and the
    // bushes that must look otherwise (the occlusion's geometry program has none: it draws
    // everything where it stands). It takes the lit program's inputs of this frame and pass
    // when it is first needed. A bush keeps its place in the order, since a near one hides
    // much from the depth test; the carrots, small, come after the rest, so that the program
    // changes twice for all of them. A bush all around the eye is not drawn at all; a cut bush
    // with the skunk inside shows its inner faces through the cut.
    Shader* const looksProgram = looksProgramFor(currentShader);
    Shader* const insideProgram = looksProgram ? bushInsideProgramFor(currentShader) : nullptr;
    LookInputs inputs{};
    if (looksProgram)
        inputs = lookInputs(view, sceneProjectionMatrix());
    float shininess = -1.0f;   // the lit program's, as last set
    bool cullingFaces = false;
    // A looks program in use, with the lit program's inputs of this pass (taken when first
    // needed), the skunk's and the object's shininess.
    struct Prepared {
        bool ready = false;
        float shininess = -1.0f;
    };
    Prepared looksState, insideState;
    const auto use = [&](Shader* looks, Prepared& state, float objectShininess) {
        const GLuint name = looks->program;
        glUseProgram(name);
        if (!state.ready) {
            state.ready = true;
            copyUniforms(program, name);
            glUniform3f(glGetUniformLocation(name, "seeThroughTarget"), inputs.skunk.centre.x, inputs.skunk.centre.y,
                        inputs.skunk.centre.z);
            glUniform1f(glGetUniformLocation(name, "seeThroughRadius"), inputs.skunk.radius);
            GLint culledFaces = GL_BACK;
            glGetIntegerv(GL_CULL_FACE_MODE, &culledFaces);
            cullingFaces = glIsEnabled(GL_CULL_FACE) == GL_TRUE && culledFaces == GL_BACK;
        }
        if (objectShininess != state.shininess) {
            state.shininess = objectShininess;
            setShininess(name, objectShininess);
        }
    };
    const auto drawLooked = [&](const DrawItem& item, const ObjectLook& look) {
        // A cut bush that the eye is not inside differs from the plain one only where the cone
        // can reach: around that, the lit pass's own program draws it, at its own cost, the
        // looks program only within (scissored). Its surfaces count once.
        const bool confined = look.cutaway > 0.0f && look.fade <= 0.0f &&
                              (inputs.sightCone.width < inputs.viewport.width ||
                               inputs.sightCone.height < inputs.viewport.height);
        const int drawnBefore = drawnSurfaceCount;
        // A carrot drawn away from where it stands is left out where its drawn pose lies wholly
        // outside the view: the view's planes taken back through that pose test its own bounds.
        const ViewFrustum* const placedView = Geometry::passView;
        // Only a moved object needs the view taken back through its pose.
        std::optional<ViewFrustum> drawnView;
        if (look.motion != glm::mat4(0.0f)) {
            if (placedView)
                drawnView.emplace(viewProjection * (glm::mat4(1.0f) + look.motion));
            Geometry::passView = drawnView ? &*drawnView : nullptr;
        }
        if (confined) {
            if (item.shininess != shininess) {
                shininess = item.shininess;
                setShininess(program, shininess);
            }
            glEnable(GL_SCISSOR_TEST);
            for (const PixelRect& part : around(inputs.viewport, inputs.sightCone)) {
                glScissor(part.x, part.y, part.width, part.height);
                drawnSurfaceCount = drawnBefore;
                drawObject(item.object, currentShader);
            }
            const PixelRect& cone = inputs.sightCone;
            glScissor(cone.x, cone.y, cone.width, cone.height);
        }
        use(looksProgram, looksState, item.shininess);
        setLook(looksProgram->program, look);
        drawnSurfaceCount = drawnBefore;
        drawObject(item.object, looksProgram);
        // The inner faces after the outer ones, so that the depth test passes them only where
        // the cut left the outer faces out: nowhere else are they shaded. Lit evenly, they need
        // neither the shadow map nor the occlusion: the program without them draws them.
        if (look.showInside && cullingFaces) {
            Shader* const inside = insideProgram ? insideProgram : looksProgram;
            use(inside, inside == looksProgram ? looksState : insideState, item.shininess);
            setLook(inside->program, look);
            const int drawnOnce = drawnSurfaceCount;
            glCullFace(GL_FRONT);
            drawObject(item.object, inside);
            glCullFace(GL_BACK);
            drawnSurfaceCount = drawnOnce;
        }
        if (confined)
            glDisable(GL_SCISSOR_TEST);
        Geometry::passView = placedView;
    };
    struct LookedCarrot {
        const DrawItem* item;
        ObjectLook look;
        CameraLevel level;
    };
    std::vector<LookedCarrot> lookedCarrots;

    // Trees and bushes at the level of detail whose error this pass's pixels cannot show; a
    // change of level fades through a dither of the two in the lit pass, in the looks program.
    const DetailView detail = DetailView::perspective(sceneProjectionMatrix()[1][1], static_cast<float>(passViewport[3]));
    const bool occlusionPass = ssaoPostprocessor && currentShader == ssaoPostprocessor->geometryShader;
    const glm::vec3 eye = glm::vec3(glm::inverse(view)[3]);
    const double now = queryClock();
    static ViewCut viewCut;
    const bool cut = viewCut.jumped(view, now);

    // In that order; the terrain's state is made current again after any object.
    bool terrainBound = false;
    for (const DrawItem& item : items) {
        // The look first: a carrot's level is judged at the size it is drawn at.
        ObjectLook look;
        const bool looked = looksProgram && item.kind != ObjectKind::other;
        if (looked)
            look = item.kind == ObjectKind::carrot ? carrotLook(*item.object, inputs) : bushLook(*item.object, inputs);
        const CameraLevel level = item.object ? chooseCameraLevel(*item.object, detail, eye, viewer, view, now, cut,
                                                                  occlusionPass, look.growth)
                                              : CameraLevel{};
        if (looked) {
            if (look != ObjectLook()) {
                if (item.kind == ObjectKind::carrot) {
                    lookedCarrots.push_back({&item, look, level});
                } else if (look.fade < 1.0f) {
                    if (terrainBound)
                        terrainRenderer->endPieces();
                    terrainBound = false;
                    drawLooked(item, look);
                    glUseProgram(program);
                }
                continue;
            }
        }
        if (item.shininess != shininess) {
            shininess = item.shininess;
            setShininess(program, shininess);
        }
        if (item.object) {
            if (terrainBound)
                terrainRenderer->endPieces();
            terrainBound = false;
            if (looksProgram && level.fadingFrom >= 0) {
                // The level left drawn where the dither leaves it in, the new one exactly elsewhere.
                ObjectLook outgoing, incoming;
                outgoing.fade = std::max(level.progress, 1e-4f);
                incoming.fade = -outgoing.fade;
                item.object->drawnLevel = level.fadingFrom;
                drawLooked(item, outgoing);
                item.object->drawnLevel = level.level;
                drawLooked(item, incoming);
                glUseProgram(program);
                continue;
            }
            drawObject(item.object, currentShader);
            continue;
        }
        if (!terrainBound) {
            terrainRenderer->bind(*currentShader, terrain->modelMatrix, samplingMode);
            terrainBound = true;
        }
        terrainRenderer->drawPiece(item.piece);
    }
    if (terrainBound)
        terrainRenderer->endPieces();
    for (const LookedCarrot& carrot : lookedCarrots) {
        if (carrot.level.fadingFrom < 0) {
            drawLooked(*carrot.item, carrot.look);
            continue;
        }
        // A change of level dithers from the one to the other, as for any object.
        ObjectLook outgoing = carrot.look;
        ObjectLook incoming = carrot.look;
        outgoing.fade = std::max(carrot.level.progress, 1e-4f);
        incoming.fade = -outgoing.fade;
        carrot.item->object->drawnLevel = carrot.level.fadingFrom;
        drawLooked(*carrot.item, outgoing);
        carrot.item->object->drawnLevel = carrot.level.level;
        drawLooked(*carrot.item, incoming);
    }
    if (!lookedCarrots.empty())
        glUseProgram(program);
    glBindVertexArray(0);
    for (const DrawItem& item : items)
        if (item.object)
            item.object->drawnLevel = 0;

    // Filled polygons again for whatever is drawn next.
    if (drawWireframe)
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void renderScene()
{
    // The sky is the light's colour.
    const glm::vec3 sky = light ? light->currentColor : glm::vec3(0.0f);
    glClearColor(sky.r, sky.g, sky.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!currentShader)
        return;
    const GLuint program = currentShader->program;

    // The settings, for the every-setting program (the per-setting ones ignore them).
    glUniform1i(glGetUniformLocation(program, "useShadows"), useShadows ? 1 : 0);
    glUniform1i(glGetUniformLocation(program, "useSSAO"), useSSAO ? 1 : 0);
    glUniform1i(glGetUniformLocation(program, "useVSM"), useVSM ? 1 : 0);

    // The half-resolution occlusion and the positions it was made from, bound whether or
    // not occlusion is on; the shader ignores them when it is off.
    glUniform1i(glGetUniformLocation(program, "ssaoTexture"), 2);
    glUniform1i(glGetUniformLocation(program, "ssaoPositionTexture"), 4);
    if (ssaoPostprocessor) {
        const glm::vec2 scale = ssaoPostprocessor->upsampleScale();
        glUniform2f(glGetUniformLocation(program, "ssaoScale"), scale.x, scale.y);
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, ssaoPostprocessor->ssaoTexture);
        glActiveTexture(GL_TEXTURE4);
        glBindTexture(GL_TEXTURE_2D, ssaoPostprocessor->viewPosTexture);
    }
    glActiveTexture(GL_TEXTURE0);

    // Without transparency every fragment has alpha 1, and blending it over the
    // multisampled window would only read back each sample to keep none of it.
    if (!useTransparency)
        glDisable(GL_BLEND);
    drawScene();
    glEnable(GL_BLEND);
}

void renderQuad()
{
    // Made on the first call, kept until the clean-up releases it.
    if (quadVAO == 0) {
        const float vertices[] = {
            // position          texture coordinate
            -1.0f,  1.0f, 0.0f,  0.0f, 1.0f,
            -1.0f, -1.0f, 0.0f,  0.0f, 0.0f,
             1.0f,  1.0f, 0.0f,  1.0f, 1.0f,
             1.0f, -1.0f, 0.0f,  1.0f, 0.0f,
        };
        glGenVertexArrays(1, &quadVAO);
        glGenBuffers(1, &quadVBO);
        glBindVertexArray(quadVAO);
        glBindBuffer(GL_ARRAY_BUFFER, quadVBO);
        glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), reinterpret_cast<void*>(0));
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
    }
    // One strip of two triangles over the whole viewport.
    glBindVertexArray(quadVAO);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindVertexArray(0);
}

void releaseQuad()
{
    glDeleteVertexArrays(1, &quadVAO);
    glDeleteBuffers(1, &quadVBO);
    quadVAO = quadVBO = 0;
}
