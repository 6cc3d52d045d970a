// Options: the player's settings over the paused game. While the game is paused (P, or the
// window lost its focus) the paused picture stays and the HUD draws the options over it, one
// line per setting with its value and the chosen line marked; the options are navigated by a
// small set of actions (choose up or down, change down or up, toggle, resume), from the keys
// here or any other device. Every change takes effect at once and is saved. The mouse cursor
// is free while the options show and captured again on resume.
//
// Also the glue between the settings and the game: the settings applied to the game's globals
// and the sound, and the globals (changed by the F-keys and M) saved back when they change.
#pragma once

#include "app/Gamepad.h"

struct GLFWwindow;

// What the options screen can be asked to do.
enum class OptionsAction : int { UP, DOWN, DECREASE, INCREASE, ACCEPT, BACK };

// The options show while the game is paused, unless F1's controls list is shown in their place.
bool optionsShown();
// The chosen line (OptionLine, or a key line after them) and whether it waits for a key to bind.
int optionsChosenLine();
bool optionsWaitingForKey();

// Runs one action on the options: UP/DOWN choose the line above or below (round the ends),
// DECREASE/INCREASE step its value down or up, ACCEPT toggles it (on a key line: the next key
// pressed becomes the action's key), BACK resumes the game. Nothing while the options do not show.
void optionsAction(OptionsAction action);

// The pad's way into the options: its d-pad chooses and changes, A toggles, B resumes.
void optionsFromPad(MenuAction action);

// The keyboard's way into the options, first in the key callback: Up, Down, Left, Right and
// Enter while they show, and the key a key line waits for. True when the event was a key to
// bind, which nothing else may then take.
bool optionsKey(int key, int action);

// Once a frame, after the events: frees the cursor while the options show, captures it again
// (at the middle, as at start) once they go.
void followCursor(GLFWwindow* window);

// The run's settings: from the file (already read into the global settings), the command line's
// window when one was given, which wins for this run and is not written to the file unless the
// player changes it during the run.
void startSettings(bool windowFromCommandLine, int width, int height, bool fullScreen);
// The settings onto the globals (ambient occlusion, shadows, adaptive quality, the camera, the
// sound) and the sound's volumes.
void applySettings();
// The globals the keys change taken into the settings, and the settings written when anything
// differs from the file. The entry for every change made outside the options: set
// settings.fullScreen (and the window's size) and call this.
void saveSettings();
// The window's new size, kept as the windowed size when the window is not full screen.
void keepWindowSize(int width, int height, bool fullScreenNow);

// The full-screen setting changed with no switch to make it so: it takes effect at the next start.
bool fullScreenAtNextStart();

// Switches the running window to full screen or back; null while the game has no such switch,
// and then the full-screen setting takes effect at the next start.
extern void (*switchFullScreen)(bool on);
