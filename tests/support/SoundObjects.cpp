// Counting OpenAL's live sources and buffers by name.
#include "SoundObjects.h"

#include <AL/al.h>
#include <AL/alc.h>

namespace {
// OpenAL Soft's names are an index into blocks of 64 plus one: 64 blocks of each kind.
const ALuint HIGHEST_NAME = 64 * 64;
}

SoundObjectCount liveSoundObjects()
{
    SoundObjectCount count;
    if (alcGetCurrentContext() == nullptr)
        return count;
    for (ALuint name = 1; name <= HIGHEST_NAME; ++name) {
        count.sources += alIsSource(name) ? 1 : 0;
        count.buffers += alIsBuffer(name) ? 1 : 0;
    }
    return count;
}
