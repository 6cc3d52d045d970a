// Gain ramp: a linear slide between two gains over a short time.
#include "sound/GainRamp.h"

#include <algorithm>

void GainRamp::set(float value)
{
    fromValue = value;
    toValue = value;
    length = 0.0f;
}

void GainRamp::to(float target, double now, float seconds)
{
    fromValue = at(now);
    toValue = target;
    start = now;
    length = std::max(seconds, 0.0f);
}

float GainRamp::at(double now) const
{
    if (length <= 0.0f || now >= start + length)
        return toValue;
    if (now <= start)
        return fromValue;
    const float share = static_cast<float>((now - start) / length);
    return fromValue + (toValue - fromValue) * share;
}
