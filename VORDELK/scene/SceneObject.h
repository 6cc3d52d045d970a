// SceneObject: a model matrix and its inverse, kept in step by every transform operation.
// Base of Camera, Light, ParticleSystem and Geometry (and through it Player and Eagle).
#pragma once

#include <glm/glm.hpp>

class SceneObject {
public:
    explicit SceneObject(const glm::mat4& model);
    virtual ~SceneObject() = default;

    void setModelMatrix(const glm::mat4& model);
    // local true: the step is taken in the object's own frame; false: in the world frame.
    void translate(const glm::vec3& offset, bool local);
    void rotateX(float angle);                 // about the object's own x axis
    void rotateY(float angle, bool local);
    void rotateZ(float angle);                 // about the object's own z axis
    void rotateAroundAxis(float angle, const glm::vec3& axis);  // world axis through the origin

    glm::vec3 position() const { return glm::vec3(modelMatrix[3]); }

    glm::mat4 modelMatrix;          // object -> world
    glm::mat4 inverseModelMatrix;   // world -> object, kept in step by every transform
};
