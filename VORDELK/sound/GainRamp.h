// Gain ramp: how a source's gain slides from one value to another over a short time instead of
// jumping, so that a sound stopped, paused, restarted, stolen or resumed mid-waveform leaves
// no step (a click) in the output. The sound system reads it at each update on the sound's own
// clock and hands OpenAL the value, which OpenAL Soft slides across its next mixing block in
// turn. Plain arithmetic, no OpenAL.
#pragma once

// A stop, pause or steal fades out over this long; a resume or a restarted loop fades in.
const float RAMP_SECONDS = 0.018f;

class GainRamp {
public:
    // At a value at once, nothing moving (a sound that starts from its own silence).
    void set(float value);
    // From wherever it is at `now` to `target` over `seconds` (by default the click-free ramp).
    void to(float target, double now, float seconds = RAMP_SECONDS);
    // Its value at a time (seconds on the sound's clock): linear between the two.
    float at(double now) const;
    float target() const { return toValue; }
    // The time it reaches its target.
    double endsAt() const { return start + length; }

private:
    float fromValue = 1.0f;
    float toValue = 1.0f;
    double start = 0.0;
    float length = 0.0f;
};
