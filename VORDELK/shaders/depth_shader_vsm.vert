// Variance shadow pass: the scene as seen from the sun.
#version 330 core

layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 texCoord;

uniform mat4 lightVP;
uniform mat4 modelMat;

void main()
{
    gl_Position = lightVP * modelMat * vec4(position, 1.0);
}
