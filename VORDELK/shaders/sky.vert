// Sky: one triangle over the whole viewport from the vertex index alone, at the far plane
// (depth 1), so the depth test leaves it only the pixels nothing else covers.
#version 330 core

out vec2 ndc;

void main()
{
    vec2 corner = vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0);
    ndc = corner;
    gl_Position = vec4(corner, 1.0, 1.0);
}
