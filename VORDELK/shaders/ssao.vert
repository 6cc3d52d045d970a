#version 330 core
// Ambient occlusion: the full-screen quad.
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 inTexCoord;

out vec2 texCoord;

void main()
{
    gl_Position = vec4(position, 0.0, 1.0);
    texCoord = inTexCoord;
}
