// The ground's skirt beyond the terrain: world-space positions already.
#version 330 core

layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 texCoord;

uniform mat4 viewProjMat;

out vec3 worldPosition;
out vec3 worldNormal;
out vec2 uv;

void main()
{
    worldPosition = position;
    worldNormal = normal;
    uv = texCoord;
    gl_Position = viewProjMat * vec4(position, 1.0);
}
