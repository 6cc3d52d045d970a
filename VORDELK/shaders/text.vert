#version 330 core
// Text: one corner of a glyph quad in window pixels (x, y) with its bitmap coordinates (u, v),
// and what the whole quad shares: where its bitmap lies in the glyph atlas, its line's colour
// and its line's shadow, so that every line of a display goes in one draw.
layout(location = 0) in vec4 vertex;
layout(location = 1) in vec4 glyphCell;     // texels: the bitmap's first texel in the atlas, its size
layout(location = 2) in vec3 lineColour;
layout(location = 3) in vec2 lineShadow;    // offset right and down, spread: glyph texels

uniform mat4 projMat;

out vec2 texCoord;
flat out vec4 glyphRect;
flat out vec3 textColor;
flat out vec2 shadowReach;

void main()
{
    gl_Position = projMat * vec4(vertex.xy, 0.0, 1.0);
    texCoord = vertex.zw;
    glyphRect = glyphCell;
    textColor = lineColour;
    shadowReach = lineShadow;
}
