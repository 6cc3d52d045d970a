// Keyboard commands, resize and restart: the GLFW key and framebuffer-size callbacks (run from
// glfwPollEvents in the frame loop) and the restart of a game in the same world.
#pragma once

struct GLFWwindow;

// On every key event, whatever the key and action: reads each command key through queryKey
// and runs the command of every key held, in table order (Tab, Backspace, F, F2..F11). F1,
// F12, M and P run only on their own key's press, not on its repeats. Escape's press ends the frame
// loop, however soon it is released. Alt+Enter's press switches full screen (app/FullScreen) and
// Print Screen's asks for a screenshot of the next frame (app/Screenshot).
void keyCallback(GLFWwindow* window, int key, int scancode, int action, int mods);

// Holds the day (no step is taken, the day's sounds pause) or lets it go on, with the console
// line "GAME PAUSED" or "GAME RESUMED"; nothing when it already is so.
void setPaused(bool hold);

// Losing the window's focus or minimising it pauses the game; the player resumes with P. A
// focus-out is only noted; confirmFocusLoss, after the frame's events, pauses when the window
// is still without the focus (unfocusedNow), since the window system passes the focus on
// through a focus-out of its own.
void windowFocusCallback(GLFWwindow* window, int focused);
void confirmFocusLoss(bool unfocusedNow);
void windowIconifyCallback(GLFWwindow* window, int iconified);

// Follows a new framebuffer size: the console line, the window size globals, the viewport and
// the ambient-occlusion buffers. The camera's aspect and the text projection stay.
void framebufferSizeCallback(GLFWwindow* window, int width, int height);

// A new game in the same world: a new sun, the clock at 0, the skunk back at its start with
// its food reset (gathered carrots stay gathered), the eagle back to circling, gameOver false.
void restartGame();

// F's and Backspace's commands for other inputs (the gamepad's A and Back).
void runSprayCommand();
void runRestartCommand();
