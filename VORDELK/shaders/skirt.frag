// The ground's skirt: the terrain's texture under the sun's ambient and diffuse light, as the
// lit pass has them (no shadow map or occlusion reaches out here), then the lit pass's fog.
#version 330 core

struct Fog {
    vec3 zenith;
    vec3 horizon;
    vec3 glow;
    vec3 sunDirection;
    float end;
};

in vec3 worldPosition;
in vec3 worldNormal;
in vec2 uv;

uniform sampler2D diffuse;   // texture unit 0
uniform vec3 lightPosition;
uniform vec3 lightAmbient;
uniform vec3 lightDiffuse;
uniform vec3 cameraPos;      // the eye
uniform Fog fog;

layout(location = 0) out vec4 fragColor;

// The same fading toward the sky as the lit pass's (textured_blinnphong), with the sky along
// the ray worked out per pixel: the skirt's triangles are too large for the sky's colour to be
// taken from their corners. Where it is deep in the fog it lies below the clouds' lowest rays,
// so they are left out.
vec3 fogged(vec3 color)
{
    if (fog.end <= 0.0)
        return color;
    vec3 ray = worldPosition - cameraPos;
    float distance = length(ray);
    float t = clamp(distance / fog.end, 0.0, 1.0);
    t *= t;
    float amount = t * t * (3.0 - 2.0 * t);
    vec3 direction = ray / max(distance, 1e-4);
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
    return mix(color, sky, amount);
}

void main()
{
    vec3 texel = texture(diffuse, uv).rgb;
    vec3 n = normalize(worldNormal);
    float lit = max(dot(n, normalize(lightPosition - worldPosition)), 0.0);
    vec3 color = texel * (lightAmbient + lightDiffuse * lit);
    fragColor = vec4(fogged(color), 1.0);
}
