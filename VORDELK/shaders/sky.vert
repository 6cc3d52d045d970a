// Sky: one triangle over the whole viewport from the vertex index alone, at the far plane
// (depth 1), so the depth test leaves it only the pixels nothing else covers.
// The point on the far plane behind each corner, through the view's turn alone: it is an
// affine function of the pixel's place, so interpolated over the triangle it is, at every
// pixel, the point the pixel's own inverse projection would give, without a matrix per pixel.
#version 330 core

uniform mat4 inverseTurnProjection;   // the inverse of projection times the view's turn alone

out vec4 farPoint;

void main()
{
    vec2 corner = vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0);
    farPoint = inverseTurnProjection * vec4(corner, 1.0, 1.0);
    gl_Position = vec4(corner, 1.0, 1.0);
}
