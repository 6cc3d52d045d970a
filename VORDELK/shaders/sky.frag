// Sky: the gradient from the horizon (at and below it) to the zenith, the glow round the sun
// and the sun's disc, per pixel from the direction through it. The gradient and glow are the
// ones the fog of the lit pass, the skirt and the smoke fade toward (render/Sky.cpp has the
// same in C++), so a surface fully in the fog is the sky behind it.
#version 330 core

struct Fog {
    vec3 zenith;
    vec3 horizon;
    vec3 glow;
    vec3 sunDirection;   // unit, toward the sun
    float end;
};

in vec4 farPoint;   // the far plane's point behind the pixel, before the divide by w

uniform Fog fog;

layout(location = 0) out vec4 fragColor;

// The sun's disc: the cosine of the angle from its centre inside which it is whole, and the
// one at which its soft rim has faded out (about 1.1 and 1.4 degrees).
const float DISC_INNER = 0.99982;
const float DISC_OUTER = 0.99970;


// A few soft clouds (render/Sky.cpp has the same): waves over a plane of cloud high above,
// seen along the ray, none within about 5 degrees of the horizon; at most 0.7 of the sky.
float cloudCover(vec3 direction)
{
    if (direction.y <= 0.08)
        return 0.0;
    vec2 p = direction.xz / direction.y * 3.0;
    float waves = sin(p.x * 0.9 + 1.5 * sin(p.y * 0.6)) * sin(p.y * 0.8 + 1.3 * sin(p.x * 0.5));
    return 0.7 * smoothstep(0.35, 0.85, waves) * smoothstep(0.08, 0.3, direction.y);
}

void main()
{
    vec3 direction = normalize(farPoint.xyz / farPoint.w);

    float up = max(direction.y, 0.0);
    vec3 color = mix(fog.horizon, fog.zenith, up * (2.0 - up));
    float towardSun = max(dot(direction, fog.sunDirection), 0.0);
    float t2 = towardSun * towardSun;
    float t4 = t2 * t2;
    float t8 = t4 * t4;
    float t64 = t8 * t8;
    t64 *= t64;
    t64 *= t64;
    color += fog.glow * (0.22 * t4 * t2 + 0.35 * t64);
    color = mix(color, min(fog.horizon * 1.2 + 0.1 * fog.glow, vec3(1.0)), cloudCover(direction));
    // The disc, above the horizon only, in the glow's colour lifted toward white.
    float disc = smoothstep(DISC_OUTER, DISC_INNER, towardSun) * step(0.0, direction.y);
    color = mix(color, mix(fog.glow, vec3(1.0), 0.6) * 1.2, disc);
    fragColor = vec4(color, 1.0);
}
