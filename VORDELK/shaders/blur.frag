#version 330 core
// Occlusion blur, one direction per pass (x when filterHorizontally is 1, y when 0).
// Five taps weighted 1/2, 1, 1, 1, 1/2: every residue modulo 4 gets the same total weight (the
// two outer taps share one), and so does each parity, so the occlusion pass's 4x2 sampling
// pattern cancels out exactly after the two passes.
in vec2 texCoord;

uniform sampler2D ssaoTexture;   // texture unit 4
uniform int filterHorizontally;

out vec4 fragColor;

void main()
{
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    ivec2 last = textureSize(ssaoTexture, 0) - 1;
    ivec2 stepDirection = filterHorizontally == 1 ? ivec2(1, 0) : ivec2(0, 1);
    float sum = 0.0;
    for (int k = -2; k <= 2; ++k) {
        float weight = (k == -2 || k == 2) ? 0.5 : 1.0;
        ivec2 tap = clamp(pixel + k * stepDirection, ivec2(0), last);
        sum += weight * texelFetch(ssaoTexture, tap, 0).r;
    }
    float value = sum * 0.25;
    fragColor = vec4(value, value, value, 1.0);
}
