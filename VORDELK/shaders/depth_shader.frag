// Shadow pass of the percentage-closer mode: the depth buffer is the map, so there is nothing
// to write.
#version 330 core

void main()
{
}
