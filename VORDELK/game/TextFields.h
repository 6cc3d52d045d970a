// The fields of the game's own small text files (the record, the settings), read strictly: a
// field the game did not write as it writes them is no value.
#pragma once

#include <string>

// A whole number of up to nine digits and nothing else (no sign, no spaces).
bool parseCount(const std::string& text, int& value);
