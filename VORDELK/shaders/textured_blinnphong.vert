// Lit pass: world and light-space positions.
#version 330 core

layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 texCoord;

struct Light {
    vec3 position;
    vec3 ambient;
    vec3 diffuse;
    vec3 specular;
};

uniform mat4 modelMat;
uniform mat3 normalMat;
uniform mat4 viewProjMat;
uniform mat4 lightVP;
uniform Light light;
// World units this surface may lie below the ground the shadow map holds: a terrain piece
// drawn at a coarser level than the map's full grid; 0 for everything else.
uniform float shadowLift;
// How this object is drawn away from where it stands, world space, as its matrix less the
// identity: a carrot's hover, bob, turn and growth, set on the looks program, so that it
// catches the eye (its collider and its matrices stay where they are). 0, the default, for
// everything else: the lit pass's own programs never set it and draw the world as it stands.
uniform mat4 drawnMotion;
// The distance fog's sky (as the fragment program has it) and the eye.
struct Fog {
    vec3 zenith;
    vec3 horizon;
    vec3 glow;
    vec3 sunDirection;
    float end;
};
uniform Fog fog;
uniform vec3 cameraPos;

out vec3 worldPosition;
out vec3 worldNormal;
out vec2 uv;
out vec3 lightSpacePosition;   // shadow-map coordinates: x, y and depth in 0..1
out vec3 fogSky;               // the sky along the ray from the eye to this vertex, which the fog fades toward

// One shadow-map texel is 200 / 2048 world units wide.
const float SHADOW_TEXEL = 200.0 / 2048.0;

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

// The sky's gradient, sun glow and clouds along a ray (shaders/sky.frag draws the same per pixel).
// It changes slowly with the ray's direction, so it is worked out per vertex and only the
// fog's share is taken per pixel.
vec3 skyAlong(vec3 direction)
{
    float up = max(direction.y, 0.0);
    vec3 sky = mix(fog.horizon, fog.zenith, up * (2.0 - up));
    float towardSun = max(dot(direction, fog.sunDirection), 0.0);
    float t2 = towardSun * towardSun;
    float t4 = t2 * t2;
    float t64 = t4 * t4;
    t64 *= t64;
    t64 *= t64;
    t64 *= t64;
    sky += fog.glow * (0.22 * t4 * t2 + 0.35 * t64);
    return mix(sky, min(fog.horizon * 1.2 + 0.1 * fog.glow, vec3(1.0)), cloudCover(direction));
}

void main()
{
    vec4 world = modelMat * vec4(position, 1.0);
    world.xyz += (drawnMotion * world).xyz;
    worldPosition = world.xyz;
    worldNormal = normalMat * normal;
    worldNormal += mat3(drawnMotion) * worldNormal;
    uv = texCoord;
    gl_Position = viewProjMat * world;
    vec3 ray = world.xyz - cameraPos;
    fogSky = skyAlong(ray / max(length(ray), 1e-4));

    // Normal offset against shadow acne: look the map up from a point pushed off the surface,
    // more on slopes turned away from the sun, where a texel spans a larger depth range.
    vec3 n = dot(worldNormal, worldNormal) > 0.0 ? normalize(worldNormal) : vec3(0.0);
    vec3 toLight = normalize(light.position - world.xyz);
    float slope = 1.0 - clamp(dot(n, toLight), 0.0, 1.0);
    vec3 offsetPosition = world.xyz + n * SHADOW_TEXEL * (0.5 + 1.5 * slope) + vec3(0.0, shadowLift, 0.0);
    vec4 lightClip = lightVP * vec4(offsetPosition, 1.0);
    lightSpacePosition = lightClip.xyz / lightClip.w * 0.5 + 0.5;
}
