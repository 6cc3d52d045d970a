// Plain light-space depth of the scene (kept for tools; the game's shadow pass stores moments).
#version 330 core

layout(location = 0) in vec3 position;

uniform mat4 lightVP;
uniform mat4 modelMat;

void main()
{
    gl_Position = lightVP * modelMat * vec4(position, 1.0);
}
