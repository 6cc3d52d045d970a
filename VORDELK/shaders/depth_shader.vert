// Plain light-space depth of the scene. Built with the other shadow programs but not drawn
// with: the shadow pass stores depth moments through depth_shader_vsm.
#version 330 core

layout(location = 0) in vec3 position;

uniform mat4 lightVP;
uniform mat4 modelMat;

void main()
{
    gl_Position = lightVP * modelMat * vec4(position, 1.0);
}
