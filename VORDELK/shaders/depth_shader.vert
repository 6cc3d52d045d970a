// Shadow pass of the percentage-closer mode: the scene's depth as seen from the sun.
#version 330 core

layout(location = 0) in vec3 position;

uniform mat4 lightVP;
uniform mat4 modelMat;

void main()
{
    gl_Position = lightVP * modelMat * vec4(position, 1.0);
}
