#version 330 core
// Text: the glyph's coverage (red channel) becomes the alpha of the text colour, so blending
// draws anti-aliased edges.
in vec2 texCoord;

uniform sampler2D glyphTexture;   // texture unit 0, never set
uniform vec3 textColor;

out vec4 fragColor;

void main()
{
    fragColor = vec4(textColor, texture(glyphTexture, texCoord).r);
}
