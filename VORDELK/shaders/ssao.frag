#version 330 core
// Ambient occlusion from the view-space positions of the geometry pass.
//
// Convention shared with the lit shader: the red channel is OPENNESS in 0..1 (the target is
// an 8-bit normalised texture). 1.0 = fully open, nothing nearby blocks the sky; smaller =
// more occluded. The lit shader multiplies its ambient term by this value.
//
// Cost: a software rasteriser pays for every fetch per pixel, so each pixel tests only an
// eighth of the 48 sample vectors, chosen by its place in a 4x2 pixel pattern; the blur
// passes average the pattern out. Sky pixels (no surface) are skipped. Per surface pixel:
// 1 + 4 fetches for the position and its normal, 6 for the samples.
in vec2 texCoord;

uniform mat4 projMat;
uniform int random_vector_array_size;   // 48
uniform sampler2D viewPosTexture;       // texture unit 4

// 48 tightly packed vec3 (576 bytes): read as 144 floats.
layout(std140) uniform RandomVectors {
    vec4 v[36];
};

out vec4 fragColor;

const float radius = 0.8;      // world units the samples reach
const float bias = 0.03;       // depth tolerance against self-occlusion
const float strength = 2.0;    // how dark a fully enclosed point gets

// Sample vectors 4k .. 4k+3 fill exactly the three vec4 slots 3k .. 3k+2; one of them is
// picked by `quarter`. Indexing the block only by the loop counter (the same for every pixel)
// keeps the reads cheap on a software rasteriser.
vec3 sampleVector(int group, int quarter)
{
    vec4 a = v[3 * group];
    vec4 b = v[3 * group + 1];
    vec4 c = v[3 * group + 2];
    if (quarter == 0)
        return a.xyz;
    if (quarter == 1)
        return vec3(a.w, b.xy);
    if (quarter == 2)
        return vec3(b.zw, c.x);
    return c.yzw;
}

// Of the two one-sided differences along an axis, the one that stays on this surface: the
// smaller depth step (a neighbour across a silhouette or in the sky jumps far).
vec3 surfaceTangent(vec3 position, vec3 before, vec3 after)
{
    vec3 backward = position - before;
    vec3 forward = after - position;
    // A neighbour clamped onto this pixel at the border gives no difference at all.
    bool backwardValid = before.z < 0.0 && before != position;
    bool forwardValid = after.z < 0.0 && after != position;
    if (backwardValid && (!forwardValid || abs(backward.z) < abs(forward.z)))
        return backward;
    return forwardValid ? forward : vec3(0.0);
}

void main()
{
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    vec3 position = texelFetch(viewPosTexture, pixel, 0).xyz;
    // Background pixels hold the clear colour, never a position in front of the camera.
    if (position.z >= 0.0) {
        fragColor = vec4(1.0, 1.0, 1.0, 1.0);
        return;
    }

    // The surface normal from the four direct neighbours (clamped at the border).
    ivec2 last = textureSize(viewPosTexture, 0) - 1;
    vec3 left = texelFetch(viewPosTexture, clamp(pixel - ivec2(1, 0), ivec2(0), last), 0).xyz;
    vec3 right = texelFetch(viewPosTexture, clamp(pixel + ivec2(1, 0), ivec2(0), last), 0).xyz;
    vec3 below = texelFetch(viewPosTexture, clamp(pixel - ivec2(0, 1), ivec2(0), last), 0).xyz;
    vec3 above = texelFetch(viewPosTexture, clamp(pixel + ivec2(0, 1), ivec2(0), last), 0).xyz;
    vec3 tangentX = surfaceTangent(position, left, right);
    vec3 tangentY = surfaceTangent(position, below, above);
    vec3 normal = cross(tangentX, tangentY);
    // Depth differences within one pixel's footprint are no occluders: far ground seen at a
    // grazing angle changes depth a lot from one pixel to the next.
    float tolerance = bias + max(abs(tangentX.z), abs(tangentY.z));
    float normalLength = length(normal);
    normal = normalLength > 1e-12 ? normal / normalLength : -normalize(position);
    if (dot(normal, position) > 0.0)   // face the camera
        normal = -normal;

    // This pixel's place in the 4x2 pattern picks vectors 8g + eighth (g = 0..5): vector
    // `quarter` of the four-vector group 2g on the pattern's lower row, of 2g + 1 on its upper.
    ivec2 size = textureSize(viewPosTexture, 0);
    int eighth = (pixel.x & 3) + 4 * (pixel.y & 1);
    int quarter = eighth & 3;
    bool secondGroup = eighth >= 4;
    int count = 0;
    float occlusion = 0.0;
    int groups = min(random_vector_array_size, 48) / 8;
    for (int group = 0; group < groups; ++group) {
        vec3 first = sampleVector(2 * group, quarter);
        vec3 second = sampleVector(2 * group + 1, quarter);
        vec3 offset = secondGroup ? second : first;
        if (dot(offset, normal) < 0.0)   // the hemisphere above the surface
            offset = -offset;
        vec3 samplePosition = position + normal * bias + offset * radius;
        vec4 clip = projMat * vec4(samplePosition, 1.0);
        ++count;
        if (clip.w <= 0.0)
            continue;
        vec2 uv = clip.xy / clip.w * 0.5 + 0.5;
        if (any(lessThan(uv, vec2(0.0))) || any(greaterThanEqual(uv, vec2(1.0))))
            continue;
        float sceneDepth = texelFetch(viewPosTexture, ivec2(uv * vec2(size)), 0).z;
        if (sceneDepth >= 0.0)   // sky behind the sample
            continue;
        // Geometry in front of the sample point blocks it; far-away geometry in front (a
        // silhouette much nearer the camera) fades out instead of casting a halo. Within the
        // radius the weight is 1, which also covers a sample landing on this very pixel, where
        // the depth difference is zero and dividing by it is undefined.
        float rangeWeight = smoothstep(0.0, 1.0, radius / max(abs(position.z - sceneDepth), radius));
        occlusion += (sceneDepth >= samplePosition.z + tolerance ? 1.0 : 0.0) * rangeWeight;
    }
    float openness = 1.0 - strength * occlusion / float(max(count, 1));
    openness = clamp(openness, 0.0, 1.0);
    fragColor = vec4(openness, openness, openness, 1.0);
}
