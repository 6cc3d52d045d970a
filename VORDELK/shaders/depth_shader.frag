// Plain light-space depth in the first channel.
#version 330 core

layout(location = 0) out vec4 depth;

void main()
{
    depth = vec4(gl_FragCoord.z, 0.0, 0.0, 1.0);
}
