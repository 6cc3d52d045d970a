// Lit pass: textured Blinn-Phong under the sun, shadowed through the shadow map (a hardware
// percentage-closer comparison against the depth map, or the variance test on the moments),
// darkened by ambient occlusion.
//
// Built two ways. Without definitions every setting is a uniform ("useShadows", "useVSM",
// "useSSAO", "useAlpha"): blinnPhongShader. With LIT_VARIANT defined, SHADOWS (0 off, 1
// percentage-closer, 2 variance), OCCLUSION and TRANSPARENCY (0 or 1) fix the settings as
// constants: the lit pass's program for those settings, from which the compiler drops whatever
// they turn off. A software rasteriser runs
// both sides of a branch on uniforms for every block of pixels, so a switched-off shadow or
// occlusion lookup would otherwise still be paid for.
// With LOOKS defined as well, the looks program of those settings: the carrots' glow and the
// bushes that open for the skunk and fade around the eye, drawn with it alone, so that the
// program of every other pixel has no such work (nor the discard, which costs the rasteriser
// its early depth writes).
#version 330 core
// Where the driver has it, the variance lookup gathers four texels of one channel in a single
// fetch; without it the same texels are fetched one by one.
#extension GL_ARB_gpu_shader5 : enable
// Where the driver has it, each sampler names its texture unit, so that the comparison sampler
// never shares unit 0 with the diffuse texture in a program whose units nobody set.
#extension GL_ARB_shading_language_420pack : enable
#ifdef GL_ARB_shading_language_420pack
#define ON_UNIT(unit) layout(binding = unit)
#else
#define ON_UNIT(unit)
#endif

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
in vec3 lightSpacePosition;
in vec3 fogSky;   // the sky along the ray to this point, from the vertices

uniform Material material;
uniform Light light;
uniform vec3 cameraPos;
ON_UNIT(1) uniform sampler2DShadow shadowMap;   // depth as seen from the sun, compared
ON_UNIT(2) uniform sampler2D ssaoTexture;       // 1 = open, 0 = fully occluded, at half resolution
ON_UNIT(3) uniform sampler2D shadowMoments;     // depth and depth squared, blurred
ON_UNIT(4) uniform sampler2D ssaoPositionTexture;   // the positions the occlusion was made from
uniform vec2 ssaoScale;                         // occlusion pixels per window pixel along x and y
// The distance fog: the sky's colours of the frame (as the sky program draws them) and the
// distance from the eye at which a surface is wholly faded into them; an end of 0 is no fog.
struct Fog {
    vec3 zenith;
    vec3 horizon;
    vec3 glow;
    vec3 sunDirection;
    float end;
};
uniform Fog fog;
#ifdef LOOKS
// What the traversal sets per object so that the player can find the skunk and the carrots
// (0, the default, draws the object plainly):
uniform float highlight;          // 1: a carrot on the ground, glowing and rimmed in orange
uniform float cutaway;            // 1: a bush reaching into the cone below; what of it lies in front
                                  // of the skunk within the cone is left out, and of its inner faces
                                  // (drawn when the skunk is inside it) only those behind the skunk show
uniform float fade;               // share of this object's pixels left out everywhere (the eye in a bush, a
                                  // level of detail fading out); negative: only those of its positive drawn
uniform vec3 seeThroughTarget;    // the skunk's centre, world space
uniform float seeThroughRadius;   // the cone's radius at the skunk, world units; it narrows to the eye
#endif
#ifdef LIT_VARIANT
const bool useShadows = SHADOWS != 0;
const bool useVSM = SHADOWS == 2;
const bool useSSAO = OCCLUSION != 0;
const float useAlpha = float(TRANSPARENCY);
#else
uniform float useAlpha;
uniform bool useShadows;
uniform bool useSSAO;
uniform bool useVSM;
#endif

layout(location = 0) out vec4 fragColor;

// Depth tolerance of the percentage-closer test, in map depth (1 = 175 world units).
const float PCF_BIAS = 0.0004;
// Smallest variance trusted in the variance test, and the share of the Chebyshev bound cut
// away so that overlapping occluders do not bleed light into each other's shadows.
const float VSM_MIN_VARIANCE = 0.000001;
const float VSM_BLEEDING_CUT = 0.4;

// The four moment texels around p, as bilinear filtering would weigh them: depths and
// squared depths of the texels at (i, j), (i + 1, j), (i, j + 1) and (i + 1, j + 1), with f
// the position of p between them. Texel indices are clamped to the map, as its edge wrap does.
struct ShadowTexels {
    vec4 depths;
    vec4 squares;
    vec2 f;
};

ShadowTexels shadowTexelsAt(vec2 p)
{
    ivec2 size = textureSize(shadowMoments, 0);
    vec2 position = p * vec2(size) - 0.5;
    vec2 cell = floor(position);
    ShadowTexels texels;
    texels.f = position - cell;
#ifdef GL_ARB_gpu_shader5
    // Gathering at the corner shared by the four texels selects exactly them; the result comes
    // in the order (i, j + 1), (i + 1, j + 1), (i + 1, j), (i, j).
    vec2 corner = (cell + 1.0) / vec2(size);
    texels.depths = textureGather(shadowMoments, corner, 0).wzxy;
    texels.squares = textureGather(shadowMoments, corner, 1).wzxy;
#else
    ivec2 base = ivec2(cell);
    ivec2 last = size - 1;
    vec2 m00 = texelFetch(shadowMoments, clamp(base, ivec2(0), last), 0).rg;
    vec2 m10 = texelFetch(shadowMoments, clamp(base + ivec2(1, 0), ivec2(0), last), 0).rg;
    vec2 m01 = texelFetch(shadowMoments, clamp(base + ivec2(0, 1), ivec2(0), last), 0).rg;
    vec2 m11 = texelFetch(shadowMoments, clamp(base + ivec2(1, 1), ivec2(0), last), 0).rg;
    texels.depths = vec4(m00.x, m10.x, m01.x, m11.x);
    texels.squares = vec4(m00.y, m10.y, m01.y, m11.y);
#endif
    return texels;
}

float bilinear(vec4 corners, vec2 f)
{
    return mix(mix(corners.x, corners.y, f.x), mix(corners.z, corners.w, f.x), f.y);
}

// Fraction of sunlight at p. The percentage-closer mode compares the receiver's depth with the
// four depth texels around p and weighs the results bilinearly, in one fetch from the
// comparison sampler, so the edge is smooth. The variance mode weighs the four moment texels
// around p bilinearly (what a linear filter would return) and applies Chebyshev's upper bound,
// with its lowest part cut away against light bleeding.
float sunlightAt(vec3 p)
{
    if (!useVSM)
        return texture(shadowMap, vec3(p.xy, p.z - PCF_BIAS));
    ShadowTexels texels = shadowTexelsAt(p.xy);
    vec2 moments = vec2(bilinear(texels.depths, texels.f), bilinear(texels.squares, texels.f));
    if (p.z <= moments.x)
        return 1.0;
    float variance = max(moments.y - moments.x * moments.x, VSM_MIN_VARIANCE);
    float d = p.z - moments.x;
    float bound = variance / (variance + d * d);
    return clamp((bound - VSM_BLEEDING_CUT) / (1.0 - VSM_BLEEDING_CUT), 0.0, 1.0);
}

#ifdef LOOKS
// A bush's inside, seen through the cutaway, lies in the shade of its own leaves: the ambient
// light and this share of the sun's, from no direction, so that the black skunk stands out.
const float BUSH_INSIDE_LIGHT = 0.5;
// Share of the cone's radius, at its wall, over which the cut bush thins out into leaves.
const float CUTAWAY_EDGE = 0.4;
// A carrot glows with this share of its texture's colour over its lit colour, its silhouette
// more, in its own orange; ambient occlusion dims the glow as it does the light.
const float CARROT_GLOW = 0.8;
const vec3 CARROT_RIM = vec3(1.0, 0.55, 0.12) * 0.7;

// This pixel's threshold in a 4 x 4 ordered dither, 1/32 .. 31/32: a share s of the pixels
// of a surface is left out where s exceeds it, evenly spread and without sorting or blending.
float ditherThreshold()
{
    ivec2 p = ivec2(gl_FragCoord.xy) & 3;
    int a = p.x ^ p.y;
    int rank = ((a & 1) << 3) | ((p.y & 1) << 2) | (a & 2) | ((p.y & 2) >> 1);
    return (float(rank) + 0.5) / 16.0;
}

// Whether this pixel of the object is left out so that the skunk shows: all of it as fade
// says, and for a cut bush its surfaces in front of the skunk inside the cone from the eye to
// the skunk's centre (thinning out towards the cone's wall), and its inner faces except where
// the cone, behind the skunk, looks into the bush.
bool seeThrough()
{
    float threshold = ditherThreshold();
    // A negative fade draws only the pixels that its positive would leave out: a level of detail
    // fading in where the one fading out (drawn with the positive) is left out.
    if (fade < 0.0 ? threshold >= -fade : fade > threshold)
        return true;
    if (cutaway <= 0.0)
        return false;
    vec3 axis = seeThroughTarget - cameraPos;
    vec3 fromEye = worldPosition - cameraPos;
    float along = dot(fromEye, axis) / max(dot(axis, axis), 1e-6);   // 0 at the eye, 1 at the skunk
    float across = length(fromEye - along * axis) / max(along * seeThroughRadius, 1e-6);   // 1 at the wall
    bool inCone = along > 0.0 && across < 1.0;
    if (!gl_FrontFacing)
        return !(inCone && along >= 1.0);
    float opening = clamp((1.0 - across) / CUTAWAY_EDGE, 0.0, 1.0);
    return inCone && along < 1.0 && opening > threshold;
}
#endif

// Depth difference, relative to this pixel's distance, at which an occlusion pixel's weight
// has fallen to a half; it falls with the eighth power beyond (a tenth at 13 %, a thousandth
// at 24 %), steep enough that a pixel at a silhouette's corner, with only a sixteenth of the
// bilinear weight on its own surface, still takes next to nothing from across it. Neighbours on the same surface
// keep their share (far ground seen at a grazing angle steps a few per cent from one occlusion
// pixel to the next), while those across a silhouette (another object well in front or
// behind, or the sky) drop out.
const float OCCLUSION_DEPTH_TOLERANCE = 0.1;

// Openness at this pixel from the half-resolution occlusion: the four occlusion pixels around
// it, weighted as bilinear filtering would and each cut down by how far its depth lies from
// this pixel's. The small floor under the bilinear weights lets the nearest depth win where
// none of the four is on this surface (a sliver thinner than an occlusion pixel).
float occlusionOpenness()
{
    vec2 position = gl_FragCoord.xy * ssaoScale - 0.5;
    vec2 cell = floor(position);
    vec2 f = position - cell;
    vec4 openness;
    vec4 depths;
#ifdef GL_ARB_gpu_shader5
    // As in the shadow lookup: gathered in the order (i, j + 1), (i + 1, j + 1), (i + 1, j), (i, j).
    vec2 corner = (cell + 1.0) / vec2(textureSize(ssaoTexture, 0));
    openness = textureGather(ssaoTexture, corner, 0).wzxy;
    depths = textureGather(ssaoPositionTexture, corner, 2).wzxy;
#else
    ivec2 base = ivec2(cell);
    ivec2 last = textureSize(ssaoTexture, 0) - 1;
    ivec2 p00 = clamp(base, ivec2(0), last);
    ivec2 p10 = clamp(base + ivec2(1, 0), ivec2(0), last);
    ivec2 p01 = clamp(base + ivec2(0, 1), ivec2(0), last);
    ivec2 p11 = clamp(base + ivec2(1, 1), ivec2(0), last);
    openness = vec4(texelFetch(ssaoTexture, p00, 0).r, texelFetch(ssaoTexture, p10, 0).r,
                    texelFetch(ssaoTexture, p01, 0).r, texelFetch(ssaoTexture, p11, 0).r);
    depths = vec4(texelFetch(ssaoPositionTexture, p00, 0).z, texelFetch(ssaoPositionTexture, p10, 0).z,
                  texelFetch(ssaoPositionTexture, p01, 0).z, texelFetch(ssaoPositionTexture, p11, 0).z);
#endif
    // The perspective projection's w is the distance along the view axis: 1 / gl_FragCoord.w.
    float distance = 1.0 / gl_FragCoord.w;
    vec4 bilinearWeights = vec4((1.0 - f.x) * (1.0 - f.y), f.x * (1.0 - f.y), (1.0 - f.x) * f.y, f.x * f.y);
    // Sky pixels hold the clear colour (z >= 0), far from any surface's depth (z < 0).
    vec4 relative = abs(depths + distance) / (OCCLUSION_DEPTH_TOLERANCE * distance);
    vec4 relative2 = relative * relative;
    vec4 relative4 = relative2 * relative2;
    vec4 weights = (bilinearWeights + 0.001) / (1.0 + relative4 * relative4);
    return dot(weights, openness) / dot(weights, vec4(1.0));
}

// The colour faded toward the sky behind the surface with its distance from the eye, once per
// pixel: the sky along the ray (the vertex program's, at and below the horizon its horizon
// colour) taken more and more, smoothly, until at the fog's end the surface is the sky itself.
vec3 fogged(vec3 color)
{
    if (fog.end <= 0.0)
        return color;
    float t = clamp(length(worldPosition - cameraPos) / fog.end, 0.0, 1.0);
    t *= t;
    return mix(color, fogSky, t * t * (3.0 - 2.0 * t));
}

void main()
{
#ifdef LOOKS
    // First, so that a pixel left out costs no texture fetch.
    if ((fade != 0.0 || cutaway > 0.0) && seeThrough())
        discard;
#endif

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
        sunlight = sunlightAt(lightSpacePosition);

    float occlusion = 1.0;
    if (useSSAO)
        occlusion = occlusionOpenness();

    vec3 ambient = light.ambient * texel.rgb * occlusion;
    vec3 direct = light.diffuse * diffuse * texel.rgb + light.specular * material.specular * specular;
    // Occlusion darkens the sunlit part too, by half, so contacts still read in full sun.
    vec3 color = ambient + sunlight * direct * mix(1.0, occlusion, 0.5);
#ifdef LOOKS
    // An inner face (only a cut bush shows any) is in the even, dim light under the leaves.
    if (!gl_FrontFacing)
        color = texel.rgb * (light.ambient + BUSH_INSIDE_LIGHT * light.diffuse);

    // A carrot glows, in shade and at dusk too, its outline most: a few pixels of it still read
    // as a bright orange point.
    float rim = 1.0 - abs(dot(n, toEye));
    color += highlight * occlusion * (CARROT_GLOW * texel.rgb + CARROT_RIM * rim * rim);
#endif

    fragColor = vec4(fogged(color), useAlpha > 0.5 ? texel.a : 1.0);
}
