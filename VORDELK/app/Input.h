// Keyboard commands, resize and restart: the GLFW key and framebuffer-size callbacks (run from
// glfwPollEvents in the frame loop) and the restart of a game in the same world.
#pragma once

struct GLFWwindow;

// On every key event, whatever the key and action: reads each command key through queryKey
// and runs the command of every key held, in table order (Tab, Backspace, F, F2..F12, M).
void keyCallback(GLFWwindow* window, int key, int scancode, int action, int mods);

// Follows a new framebuffer size: the console line, the window size globals, the viewport and
// the ambient-occlusion buffers. The camera's aspect and the text projection stay.
void framebufferSizeCallback(GLFWwindow* window, int width, int height);

// A new game in the same world: a new sun, the clock at 0, the skunk back at its start with
// its food reset (gathered carrots stay gathered), the eagle back to circling, gameOver false.
void restartGame();
