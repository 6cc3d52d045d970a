// ViewFrustum: the six planes of a pass's view-projection, for leaving out what lies wholly
// outside the pass's view. Conservative: it answers "outside" only for bounds that no point of
// the view volume can reach, so what it leaves out would never have touched a pixel.
#pragma once

#include <glm/glm.hpp>

class ViewFrustum {
public:
    // The planes of viewProjection (OpenGL clip space, -w..w on every axis): left, right,
    // bottom, top, near, far, each with its normal pointing into the volume and of unit length.
    explicit ViewFrustum(const glm::mat4& viewProjection);

    // False only when the sphere (world space) lies wholly outside one of the six planes.
    bool mayReach(const glm::vec3& center, float radius) const;
    // The same for a box of the world's axes from low to high.
    bool mayReach(const glm::vec3& low, const glm::vec3& high) const;
    // The same for a surface's sphere in its own space (centre, a bound point on it), placed by
    // model: the radius grows by model's largest axis scale, so a stretched object stays inside.
    bool mayReach(const glm::vec3& center, const glm::vec3& boundPoint, const glm::mat4& model) const;

    const glm::vec4& plane(int index) const { return planes[index]; }

private:
    glm::vec4 planes[6];   // xyz: unit normal into the volume, w: offset; inside where dot >= 0
};
