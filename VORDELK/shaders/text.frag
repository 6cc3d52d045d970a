#version 330 core
// Text: the glyph's coverage (red channel) becomes the alpha of the text colour, so blending
// draws anti-aliased edges, over a dark shadow of the same glyph: offset right and down and
// widened by a pixel, so that a line reads over a bright sky and a dark cave alike. The quad
// reaches past the bitmap by the shadow's reach; outside 0..1 there is no glyph.
in vec2 texCoord;

uniform sampler2D glyphTexture;   // texture unit 0, never set
uniform vec3 textColor;
uniform vec2 shadowOffset;        // glyph texels, right and down
uniform float shadowSpread;       // glyph texels
uniform vec4 shadowColor;         // RGB and its opacity under full cover

out vec4 fragColor;

float coverage(vec2 at)
{
    if (any(lessThan(at, vec2(0.0))) || any(greaterThan(at, vec2(1.0))))
        return 0.0;
    return texture(glyphTexture, at).r;
}

void main()
{
    vec2 texel = 1.0 / vec2(textureSize(glyphTexture, 0));
    float text = coverage(texCoord);
    vec2 shadowAt = texCoord - shadowOffset * texel;
    vec2 acrossU = vec2(shadowSpread * texel.x, 0.0);
    vec2 acrossV = vec2(0.0, shadowSpread * texel.y);
    float shade = max(max(coverage(shadowAt), max(coverage(shadowAt - acrossU), coverage(shadowAt + acrossU))),
                      max(coverage(shadowAt - acrossV), coverage(shadowAt + acrossV)));
    shade *= shadowColor.a;
    // The text over its shadow, as one colour and one coverage for the blending.
    float alpha = text + shade * (1.0 - text);
    vec3 colour = alpha > 0.0 ? (textColor * text + shadowColor.rgb * shade * (1.0 - text)) / alpha : textColor;
    fragColor = vec4(colour, alpha);
}
