// Start-up: the command line, GLFW, the window with its 3.3 core context, GLEW and the callbacks.
#pragma once

// Reads "width height fullscreen" (or nothing) into windowWidth, windowHeight and fullscreen.
// Returns false, after printing the usage line, for any other argument count or an unreadable
// argument. Leading digits followed by other characters read as their digits.
bool parseCommandLine(int argc, const char* const* argv, bool& fullscreen);

// "--help" (the usage line and what the keys do) or "--version" (the name and the version) as
// the only argument: printed to standard output, and true, after which the game ends with code 0.
// False for anything else, which parseCommandLine then reads.
bool answerInformationRequest(int argc, const char* const* argv);

// GLFW, the window (full-screen on the primary monitor or centred), the context, the cursor,
// the version lines, GLEW and the callbacks. Returns 0 when the game can start, else the exit code,
// after one line saying why: "no display: ..." without a display, an ERROR line when GLFW
// cannot start, the window cannot be made or the driver cannot draw a window of the asked size.
int openWindow(bool fullscreen);
