// The strict reading of the game's text files' fields.
#include "game/TextFields.h"

#include <cstdlib>

bool parseCount(const std::string& text, int& value)
{
    if (text.empty() || text.size() > 9)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    value = std::atoi(text.c_str());
    return true;
}
