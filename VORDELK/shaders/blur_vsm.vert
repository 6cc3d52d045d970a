// Separable blur of the shadow moments: a full-screen quad over the 2048 x 2048 target.
#version 330 core

layout(location = 0) in vec3 position;
layout(location = 1) in vec2 texCoord;

void main()
{
    gl_Position = vec4(position, 1.0);
}
