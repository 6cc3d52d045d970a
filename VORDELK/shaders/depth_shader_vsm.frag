// Variance shadow pass: the moments of light-space depth (0..1 between the light's near and far
// planes). The second moment carries the depth's spread across the pixel, so sloped surfaces
// do not shadow themselves in the variance test.
#version 330 core

layout(location = 0) out vec2 moments;

void main()
{
    float depth = gl_FragCoord.z;
    float dx = dFdx(depth);
    float dy = dFdy(depth);
    moments = vec2(depth, depth * depth + 0.25 * (dx * dx + dy * dy));
}
