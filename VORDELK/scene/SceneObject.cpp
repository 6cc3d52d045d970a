// SceneObject transforms: each operation composes the inverse step instead of inverting again.
#include "scene/SceneObject.h"

#include <glm/gtc/matrix_transform.hpp>

namespace {
glm::mat4 translation(const glm::vec3& v) { return glm::translate(glm::mat4(1.0f), v); }
glm::mat4 rotation(float angle, const glm::vec3& axis) { return glm::rotate(glm::mat4(1.0f), angle, axis); }
const glm::vec3 X_AXIS(1.0f, 0.0f, 0.0f);
const glm::vec3 Y_AXIS(0.0f, 1.0f, 0.0f);
const glm::vec3 Z_AXIS(0.0f, 0.0f, 1.0f);
}

SceneObject::SceneObject(const glm::mat4& model)
    : modelMatrix(model), inverseModelMatrix(glm::inverse(model))
{
}

// An arbitrary matrix has no known inverse step, so this takes the full inverse; the model must be
// invertible.
void SceneObject::setModelMatrix(const glm::mat4& model)
{
    modelMatrix = model;
    inverseModelMatrix = glm::inverse(model);
}

void SceneObject::translate(const glm::vec3& offset, bool local)
{
    if (local) {
        // Multiplying on the right applies the offset in the object's own axes, rotation and scale
        // included: at scale 2, an offset of 1 moves it 2 units.
        modelMatrix = modelMatrix * translation(offset);
        // The inverse of a product reverses its order, so the opposite step goes on the other
        // side; otherwise the two matrices would stop matching.
        inverseModelMatrix = translation(-offset) * inverseModelMatrix;
    } else {
        modelMatrix = translation(offset) * modelMatrix;
        inverseModelMatrix = inverseModelMatrix * translation(-offset);
    }
}

void SceneObject::rotateX(float angle)
{
    modelMatrix = modelMatrix * rotation(angle, X_AXIS);
    inverseModelMatrix = rotation(-angle, X_AXIS) * inverseModelMatrix;
}

void SceneObject::rotateY(float angle, bool local)
{
    if (local) {
        modelMatrix = modelMatrix * rotation(angle, Y_AXIS);
        inverseModelMatrix = rotation(-angle, Y_AXIS) * inverseModelMatrix;
    } else {
        // This turns about the Y axis through the origin, so an object away from it also moves: a
        // quarter turn takes (1, 0, 0) to (0, 0, -1).
        modelMatrix = rotation(angle, Y_AXIS) * modelMatrix;
        inverseModelMatrix = inverseModelMatrix * rotation(-angle, Y_AXIS);
    }
}

void SceneObject::rotateZ(float angle)
{
    modelMatrix = modelMatrix * rotation(angle, Z_AXIS);
    inverseModelMatrix = rotation(-angle, Z_AXIS) * inverseModelMatrix;
}

void SceneObject::rotateAroundAxis(float angle, const glm::vec3& axis)
{
    // The axis passes through the origin, not the object's position; glm normalizes it, so it must
    // not be zero.
    modelMatrix = rotation(angle, axis) * modelMatrix;
    inverseModelMatrix = inverseModelMatrix * rotation(-angle, axis);
}
