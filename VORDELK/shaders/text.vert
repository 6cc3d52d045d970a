#version 330 core
// Text: one glyph quad in window pixels (x, y) with its bitmap coordinates (u, v).
layout(location = 0) in vec4 vertex;

uniform mat4 projMat;

out vec2 texCoord;

void main()
{
    gl_Position = projMat * vec4(vertex.xy, 0.0, 1.0);
    texCoord = vertex.zw;
}
