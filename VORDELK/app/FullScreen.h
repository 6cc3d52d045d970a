// Full screen and back (Alt+Enter): the window moved onto the monitor at its video mode and back
// to the size and place it last had as a window, at any time, the game going on as it was. The
// new framebuffer size reaches the game through its own resize (framebufferSizeCallback).
// The global fullScreen says which it is now.
#pragma once

// Once the window is open: whether it opened on the monitor, and the place it comes back to as a
// window (x, y: its top left corner on the desktop; width, height: its size). A window that
// opened windowed is measured instead when it first leaves for the monitor.
void noteWindowOpened(bool onMonitor, int x, int y, int width, int height);

// Onto the monitor under the window's middle (else the primary) at its current video mode, or
// back to the last windowed size and place; prints "FULL SCREEN ENABLED" or "FULL SCREEN DISABLED".
void toggleFullScreen();

// Full screen when on, a window when not; nothing when it already is so (the options' switch).
void setFullScreen(bool on);

// The window's size as a window: its size now when windowed, else the size it comes back to.
void lastWindowedSize(int& width, int& height);
