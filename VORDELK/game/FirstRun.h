// First run: whether the game has run before for this user, so that a new player's first day
// opens with a line of the main keys. The first run leaves a marker file ("first-run-done") in
// the data folder the record uses; any later run finds it. The marker is written atomically
// (a file of its own beside it, flushed to the disk and renamed into place), so a crash leaves
// it whole or absent. A folder or marker that cannot be made is reported in one ERROR line, and
// the run counts as a first one (the key line is shown again next time). No GL; owns no handle.
#pragma once

#include <string>

// The marker's name in the data folder.
constexpr const char* FIRST_RUN_MARKER = "first-run-done";

// Looks for the marker in folder (made, with its parents, if need be) and leaves one when there
// is none; true when there was none: this is the first run.
bool markFirstRun(const std::string& folder);
