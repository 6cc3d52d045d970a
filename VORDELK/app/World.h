// World construction: everything the game draws, steers and collides, built once after the
// window and its context exist and before the first frame.
#pragma once

// Builds every world object into the globals in dependency order and starts the game clock
// at 0. Needs the window's context current and GLEW initialised.
void init();
