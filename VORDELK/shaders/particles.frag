#version 330 core
// Smoke: the sprite tinted by "color", its alpha faded out over the particle's life (and in
// over its first moments, so a burst does not pop).
in vec2 texCoord;
in float lifeFraction;

uniform sampler2D particleTexture;   // texture unit 0
uniform vec3 color;

out vec4 fragColor;

void main()
{
    vec4 sprite = texture(particleTexture, texCoord);
    float fade = smoothstep(0.0, 0.6, lifeFraction) * (1.0 - smoothstep(0.97, 1.0, lifeFraction));
    float alpha = sprite.a * fade * 0.85;
    // Invisible texels must not write depth and hide puffs drawn after them.
    if (alpha < 0.01)
        discard;
    fragColor = vec4(color * sprite.rgb, alpha);
}
