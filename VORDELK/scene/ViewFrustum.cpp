// The planes of a view-projection and the sphere and box tests against them.
#include "scene/ViewFrustum.h"

#include <algorithm>
#include <cmath>

namespace {
// A point this far outside a plane (world units, beyond the bound's own size) still counts as
// inside: the rounding of the planes and the matrices must never leave out a visible object.
const float MARGIN = 0.01f;
}

ViewFrustum::ViewFrustum(const glm::mat4& viewProjection)
{
    // A clip-space point is inside where -w <= x, y, z <= w; with r the matrix's rows, the
    // planes are r3 + r0 (left), r3 - r0 (right), and likewise for y and z.
    const glm::mat4 t = glm::transpose(viewProjection);
    const glm::vec4 rows[4] = {t[0], t[1], t[2], t[3]};
    for (int axis = 0; axis < 3; ++axis) {
        planes[2 * axis] = rows[3] + rows[axis];
        planes[2 * axis + 1] = rows[3] - rows[axis];
    }
    // Unit normals, so that a plane's value at a point is its distance in world units. A plane
    // that degenerates (a matrix without that bound) keeps everything inside.
    for (glm::vec4& plane : planes) {
        const float length = glm::length(glm::vec3(plane));
        plane = length > 0.0f ? plane / length : glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    }
}

bool ViewFrustum::mayReach(const glm::vec3& center, float radius) const
{
    for (const glm::vec4& plane : planes)
        if (glm::dot(glm::vec3(plane), center) + plane.w < -(radius + MARGIN))
            return false;
    return true;
}

bool ViewFrustum::mayReach(const glm::vec3& low, const glm::vec3& high) const
{
    // Per plane the box's corner farthest into the volume; outside when even that one is out.
    for (const glm::vec4& plane : planes) {
        const glm::vec3 corner(plane.x >= 0.0f ? high.x : low.x, plane.y >= 0.0f ? high.y : low.y,
                               plane.z >= 0.0f ? high.z : low.z);
        if (glm::dot(glm::vec3(plane), corner) + plane.w < -MARGIN)
            return false;
    }
    return true;
}

bool ViewFrustum::mayReach(const glm::vec3& center, const glm::vec3& boundPoint, const glm::mat4& model) const
{
    const float scale = std::max({glm::length(glm::vec3(model[0])), glm::length(glm::vec3(model[1])),
                                  glm::length(glm::vec3(model[2]))});
    const glm::vec3 worldCenter = glm::vec3(model * glm::vec4(center, 1.0f));
    return mayReach(worldCenter, glm::distance(center, boundPoint) * scale);
}
