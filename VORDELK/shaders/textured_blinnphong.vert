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

out vec3 worldPosition;
out vec3 worldNormal;
out vec2 uv;
out vec3 lightSpacePosition;   // shadow-map coordinates: x, y and depth in 0..1

// One shadow-map texel is 200 / 2048 world units wide.
const float SHADOW_TEXEL = 200.0 / 2048.0;

void main()
{
    vec4 world = modelMat * vec4(position, 1.0);
    world.xyz += (drawnMotion * world).xyz;
    worldPosition = world.xyz;
    worldNormal = normalMat * normal;
    worldNormal += mat3(drawnMotion) * worldNormal;
    uv = texCoord;
    gl_Position = viewProjMat * world;

    // Normal offset against shadow acne: look the map up from a point pushed off the surface,
    // more on slopes turned away from the sun, where a texel spans a larger depth range.
    vec3 n = dot(worldNormal, worldNormal) > 0.0 ? normalize(worldNormal) : vec3(0.0);
    vec3 toLight = normalize(light.position - world.xyz);
    float slope = 1.0 - clamp(dot(n, toLight), 0.0, 1.0);
    vec3 offsetPosition = world.xyz + n * SHADOW_TEXEL * (0.5 + 1.5 * slope) + vec3(0.0, shadowLift, 0.0);
    vec4 lightClip = lightVP * vec4(offsetPosition, 1.0);
    lightSpacePosition = lightClip.xyz / lightClip.w * 0.5 + 0.5;
}
