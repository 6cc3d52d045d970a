// Occlusion geometry pass: the view-space position is all the occlusion reads. No texture,
// lighting or shadow code, since the software rasteriser would run all of it on every pixel.
#version 330 core

in vec3 viewPosition;

layout(location = 0) out vec4 fragViewPosition;

void main()
{
    fragViewPosition = vec4(viewPosition, 1.0);
}
