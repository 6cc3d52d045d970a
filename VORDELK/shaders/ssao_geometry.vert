// Occlusion geometry pass: only the view-space position, computed exactly as the lit pass does.
#version 330 core

layout(location = 0) in vec3 position;

uniform mat4 modelMat;
uniform mat4 viewMat;
uniform mat4 viewProjMat;

out vec3 viewPosition;

void main()
{
    vec4 world = modelMat * vec4(position, 1.0);
    viewPosition = (viewMat * world).xyz;
    gl_Position = viewProjMat * world;
}
