// Ambience mix: the day's and the night's share of the ambience over the day.
#include "sound/AmbienceMix.h"

#include <algorithm>
#include <cmath>

AmbienceMix ambienceMix(float dayFraction)
{
    // Birds until 0.4 of the day (mid-afternoon), crickets from 0.6 (past sunset), the night
    // stays with the crickets until the next dawn.
    const float t = std::clamp((dayFraction - 0.4f) / 0.2f, 0.0f, 1.0f);
    const float quarterTurn = 1.5707963f;
    return AmbienceMix{std::cos(t * quarterTurn), std::sin(t * quarterTurn)};
}
