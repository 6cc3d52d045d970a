// Shadow-map debug view: the stored light-space depth as grey, black at the light's near plane
// and white at its far plane. The light's projection is orthographic, so that depth is already
// linear in distance and needs no conversion through the planes.
#version 330 core

in vec2 uv;

uniform sampler2D shadowMap;   // unit 0

layout(location = 0) out vec4 color;

void main()
{
    color = vec4(vec3(texture(shadowMap, uv).r), 1.0);
}
