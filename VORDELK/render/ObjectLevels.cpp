// The passes' levels of detail of the trees and bushes.
#include "render/ObjectLevels.h"

#include <algorithm>

#include "scene/Camera.h"
#include "scene/Geometry.h"

namespace {

// An object outside the view by more than this share of its distance (on top of its radius)
// is drawn at its coarsest level: about 17 degrees to spare, so that one the view turns onto has
// faded to its level before it is on the screen (at a turn of up to 60 degrees a second).
const float OUT_OF_VIEW_MARGIN = 0.3f;

float largestScale(const glm::mat4& matrix)
{
    const glm::mat3 linear(matrix);
    return std::max({glm::length(linear[0]), glm::length(linear[1]), glm::length(linear[2])});
}

// The sphere around the full model's surfaces, world space.
void worldSphere(const Geometry& object, glm::vec3& centre, float& radius)
{
    centre = object.position();
    radius = 0.0f;
    if (object.surfaces.empty())
        return;
    glm::vec3 sum(0.0f);
    for (const auto& surface : object.surfaces)
        sum += surface->center;
    const glm::vec3 modelCentre = sum / static_cast<float>(object.surfaces.size());
    for (const auto& surface : object.surfaces)
        radius = std::max(radius, glm::distance(modelCentre, surface->center) + glm::distance(surface->center, surface->boundPoint));
    centre = glm::vec3(object.modelMatrix * glm::vec4(modelCentre, 1.0f));
    radius *= largestScale(object.modelMatrix);
}

} // namespace

bool ViewCut::jumped(const glm::mat4& view, double now)
{
    if (known && now == time)
        return cut;   // the frame's second camera pass
    const glm::mat4 eyeToWorld = glm::inverse(view);
    const glm::vec3 eye = glm::vec3(eyeToWorld[3]);
    const glm::vec3 forward = -glm::vec3(eyeToWorld[2]);
    cut = !known || now < time || glm::distance(eye, lastEye) > CUT_DISTANCE ||
          glm::dot(glm::normalize(forward), glm::normalize(lastForward)) < CUT_COSINE;
    known = true;
    time = now;
    lastEye = eye;
    lastForward = forward;
    return cut;
}

CameraLevel chooseCameraLevel(Geometry& object, const DetailView& detail, const glm::vec3& eye, const Camera* viewer,
                              const glm::mat4& view, double now, bool cut, bool occlusionPass, float drawnGrowth)
{
    CameraLevel result;
    if (!object.levels) {
        object.drawnLevel = 0;
        return result;
    }
    LevelChoice& choice = occlusionPass ? object.occlusionLevel : object.cameraLevel;
    glm::vec3 centre;
    float radius = 0.0f;
    worldSphere(object, centre, radius);
    radius *= drawnGrowth;
    const float distance = glm::distance(eye, centre);
    // Well outside the view nothing of it shows: its coarsest level (pixels per unit 0).
    bool seen = true;
    if (viewer) {
        const float widened = radius + OUT_OF_VIEW_MARGIN * distance;
        seen = viewer->isInViewFrustum(centre, centre + glm::vec3(widened, 0.0f, 0.0f), view);
    }
    const float pixelsPerUnit = seen ? detail.pixelsPerUnit(distance - radius) : 0.0f;
    const int wanted = chooseLevel(object.levels->errors(largestScale(object.modelMatrix) * drawnGrowth), pixelsPerUnit,
                                   choice.level);
    choice.take(wanted, now);
    // The occlusion's positions change level at once: the lit pass's fade hides the change.
    if (cut || occlusionPass)
        choice.fadingFrom = -1;
    // A change that nobody can see (the object wholly outside the view) needs no fade.
    if (viewer && choice.fadingFrom >= 0 && !viewer->isInViewFrustum(centre, centre + glm::vec3(radius, 0.0f, 0.0f), view))
        choice.fadingFrom = -1;
    result.level = wanted;
    result.progress = choice.fadeProgress(now);
    result.fadingFrom = choice.fadingFrom;
    object.drawnLevel = wanted;
    return result;
}

float carrotGrowth(float radius, float depth, float pixelsAtUnit)
{
    if (!(depth > 0.0f && radius > 0.0f))
        return 1.0f;
    const float pixels = 2.0f * radius * pixelsAtUnit / depth;
    return pixels > 0.0f ? glm::clamp(CARROT_MIN_PIXELS / pixels, 1.0f, CARROT_MAX_GROWTH) : 1.0f;
}

int shadowLevel(const Geometry& object, const glm::mat4& lightVP, int mapSize)
{
    if (!object.levels)
        return 0;
    // Map units per world unit along the map's x and y (rows of the parallel projection), in texels.
    const float alongX = glm::length(glm::vec3(lightVP[0][0], lightVP[1][0], lightVP[2][0]));
    const float alongY = glm::length(glm::vec3(lightVP[0][1], lightVP[1][1], lightVP[2][1]));
    const float texelsPerUnit = std::max(alongX, alongY) * 0.5f * static_cast<float>(mapSize);
    return coarsestLevelWithin(object.levels->errors(largestScale(object.modelMatrix)),
                               DetailView::orthographic(texelsPerUnit).pixelsPerUnit(0.0f));
}
