// Lit pass: textured Blinn-Phong under the sun, shadowed through the moment map (percentage-
// closer or variance test), darkened by ambient occlusion. Output 1 is the view-space position
// that the occlusion geometry pass captures.
#version 330 core

struct Material {
    sampler2D diffuse;
    vec3 specular;
    float shininess;
};

struct Light {
    vec3 position;
    vec3 ambient;
    vec3 diffuse;
    vec3 specular;
};

in vec3 worldPosition;
in vec3 worldNormal;
in vec2 uv;
in vec3 viewPosition;
in vec3 lightSpacePosition;

uniform Material material;
uniform Light light;
uniform vec3 cameraPos;
uniform sampler2D shadowMap;     // unit 1: depth and depth squared, as seen from the sun
uniform sampler2D ssaoTexture;   // unit 2: 1 = open, 0 = fully occluded
uniform float useAlpha;
uniform bool useShadows;
uniform bool useSSAO;
uniform bool useVSM;

layout(location = 0) out vec4 fragColor;
layout(location = 1) out vec4 fragViewPosition;

// Depth tolerance of the percentage-closer test, in map depth (1 = 175 world units).
const float PCF_BIAS = 0.0004;
// Smallest variance trusted in the variance test, and the share of the Chebyshev bound cut
// away so that overlapping occluders do not bleed light into each other's shadows.
const float VSM_MIN_VARIANCE = 0.000001;
const float VSM_BLEEDING_CUT = 0.4;

// Fraction of sunlight at p: four depth comparisons around p weighted bilinearly, so the
// edge is smooth at the cost of four unfiltered fetches.
float pcfLight(vec3 p)
{
    ivec2 size = textureSize(shadowMap, 0);
    vec2 position = p.xy * vec2(size) - 0.5;
    vec2 cell = floor(position);
    vec2 f = position - cell;
    ivec2 base = ivec2(cell);
    ivec2 last = size - 1;
    float receiver = p.z - PCF_BIAS;
    float s00 = step(receiver, texelFetch(shadowMap, clamp(base, ivec2(0), last), 0).r);
    float s10 = step(receiver, texelFetch(shadowMap, clamp(base + ivec2(1, 0), ivec2(0), last), 0).r);
    float s01 = step(receiver, texelFetch(shadowMap, clamp(base + ivec2(0, 1), ivec2(0), last), 0).r);
    float s11 = step(receiver, texelFetch(shadowMap, clamp(base + ivec2(1, 1), ivec2(0), last), 0).r);
    return mix(mix(s00, s10, f.x), mix(s01, s11, f.x), f.y);
}

// Fraction of sunlight at p from the blurred moments: Chebyshev's upper bound, with the
// lowest part of its range cut away against light bleeding.
float vsmLight(vec3 p)
{
    vec2 moments = texture(shadowMap, p.xy).rg;
    if (p.z <= moments.x)
        return 1.0;
    float variance = max(moments.y - moments.x * moments.x, VSM_MIN_VARIANCE);
    float d = p.z - moments.x;
    float bound = variance / (variance + d * d);
    return clamp((bound - VSM_BLEEDING_CUT) / (1.0 - VSM_BLEEDING_CUT), 0.0, 1.0);
}

void main()
{
    vec4 texel = texture(material.diffuse, uv);
    vec3 n = dot(worldNormal, worldNormal) > 0.0 ? normalize(worldNormal) : vec3(0.0);
    vec3 toLight = normalize(light.position - worldPosition);
    vec3 toEye = normalize(cameraPos - worldPosition);
    vec3 halfway = normalize(toLight + toEye);

    float diffuse = max(dot(n, toLight), 0.0);
    float specular = diffuse > 0.0 ? pow(max(dot(n, halfway), 0.0), material.shininess) : 0.0;

    // Faces turned from the sun get no direct light anyway: no look-up for them. Beyond the
    // far plane of the light nothing can be in front of the receiver.
    float sunlight = 1.0;
    if (useShadows && diffuse > 0.0 && lightSpacePosition.z < 1.0)
        sunlight = useVSM ? vsmLight(lightSpacePosition) : pcfLight(lightSpacePosition);

    float occlusion = 1.0;
    if (useSSAO)
        occlusion = texture(ssaoTexture, gl_FragCoord.xy / vec2(textureSize(ssaoTexture, 0))).r;

    vec3 ambient = light.ambient * texel.rgb * occlusion;
    vec3 direct = light.diffuse * diffuse * texel.rgb + light.specular * material.specular * specular;
    // Occlusion darkens the sunlit part too, by half, so contacts still read in full sun.
    vec3 color = ambient + sunlight * direct * mix(1.0, occlusion, 0.5);

    fragColor = vec4(color, useAlpha > 0.5 ? texel.a : 1.0);
    fragViewPosition = vec4(viewPosition, 1.0);
}
