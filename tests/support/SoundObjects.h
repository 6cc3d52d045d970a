// The OpenAL sources and buffers alive in the current OpenAL context, counted from outside the
// sound system, so that a source or buffer it loses shows up in a test.
#pragma once

struct SoundObjectCount {
    int sources = 0;
    int buffers = 0;
    bool operator==(const SoundObjectCount& o) const { return sources == o.sources && buffers == o.buffers; }
};

// Asks OpenAL about every name up to a bound far past what the game makes (OpenAL Soft hands
// out small names counting upwards, reusing freed ones). Zero counts without a current context.
SoundObjectCount liveSoundObjects();
