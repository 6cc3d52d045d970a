// Sound: the OpenAL device and context, the sound buffers, a small pool of one-shot voices and
// the two ambience loops; the frame's events become voices, the camera becomes the listener.
#include "sound/SoundSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <unistd.h>

#include "game/GameEvents.h"
#include "globals.h"
#include "sound/SoundFile.h"

namespace {

const int VOICE_COUNT = 8;                   // one-shot sounds that can play at once
const float SKUNK_REFERENCE_DISTANCE = 6.0f;    // world units: the camera's usual distance, heard at full level
const float EAGLE_REFERENCE_DISTANCE = 30.0f;   // the cry stays clear across the eagle's circle
const float MAX_DISTANCE = 200.0f;

// ALSA prints its own lines on standard error when it finds no card; OpenAL Soft asks it for
// one on a machine without sound. The game says once that sound is unavailable instead.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

void setPosition(unsigned int source, const glm::vec3& position)
{
    alSource3f(source, AL_POSITION, position.x, position.y, position.z);
}

} // namespace

const char* soundFileName(SoundName name)
{
    switch (name) {
    case SOUND_CARROT_GATHERED: return "carrot_gathered.wav";
    case SOUND_CARROT_EATEN: return "carrot_eaten.wav";
    case SOUND_EAGLE_CRY: return "eagle_cry.wav";
    case SOUND_EAGLE_RETREAT: return "eagle_retreat.wav";
    case SOUND_SPRAY: return "spray.wav";
    case SOUND_SPRINT: return "sprint.wav";
    case SOUND_WON: return "end_won.wav";
    case SOUND_EATEN: return "end_eaten.wav";
    case SOUND_STARVED: return "end_starved.wav";
    case SOUND_BIRDS: return "ambience_birds.wav";
    case SOUND_CRICKETS: return "ambience_crickets.wav";
    case SOUND_COUNT: break;
    }
    return "";
}

SoundName soundOfEvent(const GameEvent& event)
{
    switch (event.type) {
    case GameEventType::CARROT_GATHERED: return SOUND_CARROT_GATHERED;
    case GameEventType::CARROT_EATEN: return SOUND_CARROT_EATEN;
    case GameEventType::DIVE_STARTED: return SOUND_EAGLE_CRY;
    case GameEventType::EAGLE_RETREAT: return SOUND_EAGLE_RETREAT;
    case GameEventType::SPRAY: return SOUND_SPRAY;
    case GameEventType::SPRINT_STARTED: return SOUND_SPRINT;
    case GameEventType::GAME_ENDED:
        switch (event.cause) {
        case GameEndCause::WON: return SOUND_WON;
        case GameEndCause::EATEN: return SOUND_EATEN;
        case GameEndCause::STARVED: return SOUND_STARVED;
        case GameEndCause::NONE: break;
        }
        return SOUND_COUNT;
    case GameEventType::DAY_STARTED: break;
    }
    return SOUND_COUNT;
}

AmbienceMix ambienceMix(float dayFraction)
{
    // Birds until 0.4 of the day (mid-afternoon), crickets from 0.6 (past sunset), the night
    // stays with the crickets until the next dawn.
    const float t = std::clamp((dayFraction - 0.4f) / 0.2f, 0.0f, 1.0f);
    const float quarterTurn = 1.5707963f;
    return AmbienceMix{std::cos(t * quarterTurn), std::sin(t * quarterTurn)};
}

SoundSystem::~SoundSystem()
{
    cleanup();
}

bool SoundSystem::open()
{
    if (isOpen())
        return true;
    snd_lib_error_set_handler(quietAlsa);

    // OpenAL reports what it finds while it probes for a device; the game says once what
    // came of it. From then on OpenAL's own errors reach the console.
    std::cerr.flush();
    const int console = dup(STDERR_FILENO);
    const int nowhere = ::open("/dev/null", O_WRONLY);
    if (console >= 0 && nowhere >= 0)
        dup2(nowhere, STDERR_FILENO);
    const char* defaultName = alcGetString(nullptr, ALC_DEFAULT_DEVICE_SPECIFIER);
    deviceName = defaultName != nullptr ? defaultName : "";
    device = alcOpenDevice(nullptr);
    if (console >= 0 && nowhere >= 0)
        dup2(console, STDERR_FILENO);
    if (nowhere >= 0)
        close(nowhere);
    if (console >= 0)
        close(console);
    if (device == nullptr) {
        const char* reason = alcGetString(nullptr, alcGetError(nullptr));
        std::cerr << "SOUND UNAVAILABLE: no audio output device could be opened (" << (reason ? reason : "")
                  << ", device '" << deviceName << "')" << std::endl;
        return false;
    }
    const char* openedName = alcGetString(device, ALC_DEVICE_SPECIFIER);
    if (openedName != nullptr)
        deviceName = openedName;
    context = alcCreateContext(device, nullptr);
    if (context == nullptr || alcMakeContextCurrent(context) != ALC_TRUE) {
        const char* reason = alcGetString(device, alcGetError(device));
        std::cerr << "SOUND UNAVAILABLE: the audio device gave no context (" << (reason ? reason : "")
                  << ", device '" << deviceName << "')" << std::endl;
        if (context != nullptr)
            alcDestroyContext(context);
        context = nullptr;
        alcCloseDevice(device);
        device = nullptr;
        return false;
    }

    // Sounds fade with distance from the reference distance on; no Doppler shift.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    alDopplerFactor(0.0f);

    // The ambience plays at the listener, unplaced.
    unsigned int ambience[2] = {};
    alGenSources(2, ambience);
    birdsSource = ambience[0];
    cricketsSource = ambience[1];
    for (unsigned int source : ambience) {
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
        alSourcei(source, AL_LOOPING, AL_TRUE);
    }
    voices.resize(VOICE_COUNT);
    for (Voice& voice : voices) {
        alGenSources(1, &voice.source);
        alSourcef(voice.source, AL_MAX_DISTANCE, MAX_DISTANCE);
    }
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        std::cerr << "SOUND UNAVAILABLE: the audio device gave no sources (" << alGetString(error) << ")" << std::endl;
        cleanup();
        return false;
    }
    return true;
}

void SoundSystem::loadSounds(const std::string& folder)
{
    if (!isOpen())
        return;
    for (int n = 0; n < SOUND_COUNT; ++n) {
        const SoundSamples sound = readSoundFile(folder + "/" + soundFileName(static_cast<SoundName>(n)));
        if (sound.samples.empty())
            continue;
        alGenBuffers(1, &buffers[n]);
        alBufferData(buffers[n], AL_FORMAT_MONO16, sound.samples.data(),
                     static_cast<ALsizei>(sound.samples.size() * sizeof(int16_t)), sound.sampleRate);
        const ALenum error = alGetError();
        if (error != AL_NO_ERROR) {
            std::cerr << "ERROR in SoundSystem: OpenAL refused the sound '" << folder << "/"
                      << soundFileName(static_cast<SoundName>(n)) << "': " << alGetString(error) << std::endl;
            alDeleteBuffers(1, &buffers[n]);
            buffers[n] = 0;
        }
    }
    alSourcei(birdsSource, AL_BUFFER, static_cast<ALint>(buffers[SOUND_BIRDS]));
    alSourcei(cricketsSource, AL_BUFFER, static_cast<ALint>(buffers[SOUND_CRICKETS]));
}

void SoundSystem::startDay()
{
    if (!isOpen())
        return;
    for (Voice& voice : voices) {
        alSourceStop(voice.source);
        alSourcei(voice.source, AL_BUFFER, 0);
    }
    // Both loops from their start; the mix of the frame sets how loud each is.
    const AmbienceMix dawn = ambienceMix(0.0f);
    alSourcef(birdsSource, AL_GAIN, dawn.birds);
    alSourcef(cricketsSource, AL_GAIN, dawn.crickets);
    for (unsigned int source : {birdsSource, cricketsSource}) {
        alSourceStop(source);
        alSourceRewind(source);
    }
    if (buffers[SOUND_BIRDS] != 0)
        alSourcePlay(birdsSource);
    if (buffers[SOUND_CRICKETS] != 0)
        alSourcePlay(cricketsSource);
}

SoundSystem::Voice& SoundSystem::freeVoice()
{
    Voice* oldest = &voices.front();
    for (Voice& voice : voices) {
        ALint state = AL_STOPPED;
        alGetSourcei(voice.source, AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING)
            return voice;
        if (voice.startedAt < oldest->startedAt)
            oldest = &voice;
    }
    alSourceStop(oldest->source);
    return *oldest;
}

void SoundSystem::play(SoundName name, const SoundScene& scene)
{
    if (name == SOUND_COUNT || buffers[name] == 0)
        return;
    Voice& voice = freeVoice();
    voice.followsEagle = name == SOUND_EAGLE_CRY || name == SOUND_EAGLE_RETREAT;
    voice.startedAt = ++playCount;
    alSourcei(voice.source, AL_BUFFER, static_cast<ALint>(buffers[name]));
    alSourcef(voice.source, AL_REFERENCE_DISTANCE,
              voice.followsEagle ? EAGLE_REFERENCE_DISTANCE : SKUNK_REFERENCE_DISTANCE);
    setPosition(voice.source, voice.followsEagle ? scene.eaglePosition : scene.skunkPosition);
    alSourcePlay(voice.source);
}

void SoundSystem::update(const std::vector<GameEvent>& events, const SoundScene& scene)
{
    if (!isOpen())
        return;

    // A device unplugged during play: said once, then silence for the rest of the run.
    if (alcIsExtensionPresent(device, "ALC_EXT_disconnect") == ALC_TRUE) {
        ALCint connected = ALC_TRUE;
        alcGetIntegerv(device, ALC_CONNECTED, 1, &connected);
        if (connected == ALC_FALSE) {
            std::cerr << "SOUND UNAVAILABLE: the audio device '" << deviceName << "' was lost" << std::endl;
            cleanup();
            return;
        }
    }

    // The listener stands at the camera and faces where it looks; off means silence.
    const glm::vec3 at(scene.cameraPose[3]);
    const glm::vec3 forward = -glm::vec3(scene.cameraPose[2]);
    const glm::vec3 up(scene.cameraPose[1]);
    alListener3f(AL_POSITION, at.x, at.y, at.z);
    const float orientation[6] = {forward.x, forward.y, forward.z, up.x, up.y, up.z};
    alListenerfv(AL_ORIENTATION, orientation);
    enabled = scene.enabled;
    alListenerf(AL_GAIN, enabled ? 1.0f : 0.0f);

    // Voices already playing follow what made them.
    for (Voice& voice : voices)
        setPosition(voice.source, voice.followsEagle ? scene.eaglePosition : scene.skunkPosition);

    // The frame's events in order; a new day silences what the old one left.
    for (const GameEvent& event : events) {
        if (event.type == GameEventType::DAY_STARTED) {
            startDay();
        } else if (enabled) {
            play(soundOfEvent(event), scene);
        }
    }

    const AmbienceMix mix = ambienceMix(scene.dayFraction);
    alSourcef(birdsSource, AL_GAIN, mix.birds);
    alSourcef(cricketsSource, AL_GAIN, mix.crickets);
}

void SoundSystem::setPaused(bool hold)
{
    if (!isOpen())
        return;
    if (hold) {
        std::vector<unsigned int> sources = {birdsSource, cricketsSource};
        for (const Voice& voice : voices)
            sources.push_back(voice.source);
        for (unsigned int source : sources) {
            ALint state = AL_STOPPED;
            alGetSourcei(source, AL_SOURCE_STATE, &state);
            if (state == AL_PLAYING) {
                alSourcePause(source);
                heldSources.push_back(source);
            }
        }
    } else {
        for (unsigned int source : heldSources)
            alSourcePlay(source);
        heldSources.clear();
    }
}

void SoundSystem::cleanup()
{
    heldSources.clear();
    if (context != nullptr) {
        for (Voice& voice : voices) {
            alSourceStop(voice.source);
            alDeleteSources(1, &voice.source);
        }
        voices.clear();
        unsigned int ambience[2] = {birdsSource, cricketsSource};
        alSourceStopv(2, ambience);
        alDeleteSources(2, ambience);
        birdsSource = 0;
        cricketsSource = 0;
        for (unsigned int& buffer : buffers) {
            if (buffer != 0)
                alDeleteBuffers(1, &buffer);
            buffer = 0;
        }
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        context = nullptr;
    }
    if (device != nullptr) {
        alcCloseDevice(device);
        device = nullptr;
    }
}

void startSound()
{
    soundSystem = new SoundSystem();
    if (soundSystem->open()) {
        soundSystem->loadSounds("../data/sounds");
        soundSystem->startDay();
    }
}
