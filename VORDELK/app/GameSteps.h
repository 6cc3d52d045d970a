// The game's fixed steps within a frame: the day's accumulator decides how many 1/60 s steps a
// frame takes, each step runs every rule of the game and ends with the one test of the day's
// end, and the frame then draws the moving things between their last two steps.
#pragma once

// One fixed step of every rule, in the game's order: the skunk's velocity from the keys, the
// collision step and its contact tests, the player's timers, the cave test, the eagle's hunt,
// the smoke, the sun, then the end of the game (caught, the day over, or won).
void gameStep();

// The game's rules after a collision step of dt seconds: the player's timers, cave distance,
// eagle, smoke, sun.
void update(float dt);

// The one place a day ends, after every step: caught by the eagle (the skunk is turned over),
// the day's game time past 59 s (likewise), or full and in the cave (won). It sets gameOver and
// dayEnding, records the end for the sound and keeps the day in the record file.
void endOfGameTest();

// The steps a frame's time calls for (up to half a second's worth), until the game ends;
// what is due after the end is dropped. Returns the steps taken.
int playSteps(double frameTime);

// The skunk, the eagle and the carrot being eaten put between their last two steps, where the
// frame stands between them, for drawing: the position along the line between the two, the
// turn along the shortest arc, the stepped size. A turn larger than any step's (the eagle
// facing the skunk), the eagle's change of state (a dive begun, a retreat ended at home) and
// its jump home are drawn at the new pose at once. restoreSteppedPoses puts their stepped poses back,
// so the rules and everything read after the frame see the game's own state. Nothing moves
// while the game is over or before a step of this day has been taken.
void placeForDrawing();
void restoreSteppedPoses();
