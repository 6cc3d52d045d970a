// The scaled scene stretched over the window: the resolved picture, filtered linearly.
#version 330 core

in vec2 uv;

uniform sampler2D frame;   // unit 0: the resolved scene at the render scale

layout(location = 0) out vec4 color;

void main()
{
    color = vec4(texture(frame, uv).rgb, 1.0);
}
