#version 330 core
// Smoke: one camera-facing quad per particle. The quad's corners are applied in view space,
// so the puff always faces the camera; it grows as it ages and fades with its life.
layout(location = 0) in vec4 corner;     // corner x, y and u, v (per vertex)
layout(location = 1) in vec4 instance;   // position in the emitter's space, life fraction (per instance)

uniform mat4 modelViewMat;
uniform mat4 projMat;
uniform float fogEnd;   // world units from the eye at which a puff is wholly in the fog; 0: no fog

out vec2 texCoord;
out float lifeFraction;
out float fogAmount;    // the share of the puff's colour the fog takes, as the lit pass's fog

void main()
{
    float life = clamp(instance.w, 0.0, 1.0);
    float halfSize = mix(2.8, 0.8, life);   // a small fresh puff that spreads out as it ages
    vec4 viewPosition = modelViewMat * vec4(instance.xyz, 1.0);
    viewPosition.xy += corner.xy * halfSize;
    gl_Position = projMat * viewPosition;
    texCoord = corner.zw;
    lifeFraction = life;
    float t = fogEnd > 0.0 ? clamp(length(viewPosition.xyz) / fogEnd, 0.0, 1.0) : 0.0;
    t *= t;
    fogAmount = t * t * (3.0 - 2.0 * t);
}
