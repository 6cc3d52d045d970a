// Separable blur of the shadow moments, along x when "horizontal" is 1 and y when it is 0.
// The intermediate target is half precision, where depth squared minus the squared mean loses
// the whole variance; so the x pass stores (mean, variance) and the y pass turns them back into
// (mean, mean of squares) in full precision in the map.
#version 330 core

uniform sampler2D image;   // unit 0
uniform int horizontal;

layout(location = 0) out vec2 result;

const int RADIUS = 1;
const float WEIGHTS[3] = float[](0.25, 0.5, 0.25);

void main()
{
    ivec2 size = textureSize(image, 0);
    ivec2 texel = ivec2(gl_FragCoord.xy);
    ivec2 direction = horizontal == 1 ? ivec2(1, 0) : ivec2(0, 1);
    float mean = 0.0;
    float meanSquare = 0.0;
    for (int i = -RADIUS; i <= RADIUS; ++i) {
        vec2 taps = texelFetch(image, clamp(texel + i * direction, ivec2(0), size - 1), 0).rg;
        float second = horizontal == 1 ? taps.y : taps.y + taps.x * taps.x;
        mean += WEIGHTS[i + RADIUS] * taps.x;
        meanSquare += WEIGHTS[i + RADIUS] * second;
    }
    if (horizontal == 1)
        result = vec2(mean, max(meanSquare - mean * mean, 0.0));
    else
        result = vec2(mean, meanSquare);
}
