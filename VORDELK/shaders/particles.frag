#version 330 core
// Smoke: the sprite tinted by "color", its alpha faded out over the particle's life (and in
// over its first moments, so a burst does not pop).
in vec2 texCoord;
in float lifeFraction;
in float fogAmount;

uniform sampler2D particleTexture;   // texture unit 0
uniform vec3 color;
uniform vec3 fogColor;   // the sky toward the cloud, which distance fades it into

out vec4 fragColor;

void main()
{
    vec4 sprite = texture(particleTexture, texCoord);
    float fade = smoothstep(0.0, 0.6, lifeFraction) * (1.0 - smoothstep(0.97, 1.0, lifeFraction));
    float alpha = sprite.a * fade * 0.85;
    // Invisible texels must not write depth and hide puffs drawn after them.
    if (alpha < 0.01)
        discard;
    fragColor = vec4(mix(color * sprite.rgb, fogColor, fogAmount), alpha);
}
