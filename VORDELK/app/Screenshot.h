// Screenshots (Print Screen): the window's picture as a PNG, named by the date and time, in the
// player's pictures folder. The key only asks; the frame drawn next is read back after it is
// drawn, before the swap (after which the back buffer's content is undefined), so the picture is
// exactly the frame that goes on the screen, display and all.
#pragma once

#include <ctime>
#include <string>

// Print Screen's command: the next frame drawn is saved.
void requestScreenshot();
bool screenshotRequested();

// The folder screenshots go to: $XDG_PICTURES_DIR/vordelk when that is an absolute path, else
// the data folder's screenshots/ ($XDG_DATA_HOME/vordelk/screenshots or
// ~/.local/share/vordelk/screenshots); empty when none of them is known.
std::string screenshotFolder();

// A path in folder named by the local time, vordelk-2026-12-19_21-50-56.png, that no file has
// yet: a second one in the same second is ...-56-2.png, a third -3 and so on.
std::string freeScreenshotPath(const std::string& folder, const std::tm& localTime);

// With a screenshot asked for: the window's back buffer (width x height, the frame just drawn)
// written whole into screenshotFolder(), with "SCREENSHOT SAVED: " and the path on the console;
// one ERROR line when the folder cannot be made or written, or the file cannot be saved. The
// request is answered either way. Needs the window's context current.
void takeRequestedScreenshot(int width, int height);
