#version 330 core
// Text: the glyph's coverage (red channel) becomes the alpha of the text colour, so blending
// draws anti-aliased edges, over a dark shadow of the same glyph: offset right and down and
// widened by a pixel, so that a line reads over a bright sky and a dark cave alike. The quad
// reaches past the bitmap by the shadow's reach; outside 0..1 there is no glyph. The bitmaps
// share one atlas, each inside a border that repeats its edge texels, so the linear filter
// at a bitmap's edge reads what a texture of its own clamped to its edge would.
in vec2 texCoord;
flat in vec4 glyphRect;      // texels: the bitmap's first texel in the atlas, its size
flat in vec3 textColor;
flat in vec2 shadowReach;    // offset right and down, spread: glyph texels

uniform sampler2D glyphAtlas;   // texture unit 0, never set
uniform vec4 shadowColor;       // RGB and its opacity under full cover

out vec4 fragColor;

float coverage(vec2 at)
{
    if (any(lessThan(at, vec2(0.0))) || any(greaterThan(at, vec2(1.0))))
        return 0.0;
    return texture(glyphAtlas, (glyphRect.xy + at * glyphRect.zw) / vec2(textureSize(glyphAtlas, 0))).r;
}

void main()
{
    vec2 texel = 1.0 / glyphRect.zw;
    float text = coverage(texCoord);
    vec2 shadowAt = texCoord - vec2(shadowReach.x) * texel;
    vec2 acrossU = vec2(shadowReach.y * texel.x, 0.0);
    vec2 acrossV = vec2(0.0, shadowReach.y * texel.y);
    float shade = max(max(coverage(shadowAt), max(coverage(shadowAt - acrossU), coverage(shadowAt + acrossU))),
                      max(coverage(shadowAt - acrossV), coverage(shadowAt + acrossV)));
    shade *= shadowColor.a;
    // The text over its shadow, as one colour and one coverage for the blending.
    float alpha = text + shade * (1.0 - text);
    vec3 colour = alpha > 0.0 ? (textColor * text + shadowColor.rgb * shade * (1.0 - text)) / alpha : textColor;
    fragColor = vec4(colour, alpha);
}
