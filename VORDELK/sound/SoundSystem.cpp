// Sound: the OpenAL device and context, the sound buffers, a small pool of one-shot voices, the
// two ambience beds and a few sources for the chirps; the frame's events become voices, the
// camera becomes the listener.
#include "sound/SoundSystem.h"

#include <algorithm>
#include <chrono>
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
#include "scene/AssetRoot.h"
#include "sound/SoundFile.h"

namespace {

const int VOICE_COUNT = 8;         // one-shot sounds that can play at once
const int CHIRP_SOURCE_COUNT = 6;  // chirps that can sound at once
// The chirps sit a few units around the listener; the nearest are the loudest.
const DistanceModel CHIRP_DISTANCE = {4.0f, 1.0f, 30.0f};
// A frame's chirps catch up at most this much time (a stall does not pour out a flock at once).
const float MAX_CHIRP_STEP = 0.25f;   // seconds

// ALSA prints its own lines on standard error when it finds no card; OpenAL Soft asks it for
// one on a machine without sound. The game says once that sound is unavailable instead.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

void setPosition(unsigned int source, const glm::vec3& position)
{
    alSource3f(source, AL_POSITION, position.x, position.y, position.z);
}

void setDistanceModel(unsigned int source, const DistanceModel& model)
{
    alSourcef(source, AL_REFERENCE_DISTANCE, model.referenceDistance);
    alSourcef(source, AL_ROLLOFF_FACTOR, model.rolloff);
    alSourcef(source, AL_MAX_DISTANCE, model.maxDistance);
}

float dbToGain(float db) { return std::pow(10.0f, db / 20.0f); }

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
    case SOUND_DAY_BED: return "ambience_day.wav";
    case SOUND_NIGHT_BED: return "ambience_night.wav";
    case SOUND_BIRD_CHIRP: return "bird_chirp.wav";
    case SOUND_CRICKET_CHIRP: return "cricket_chirp.wav";
    case SOUND_COUNT: break;
    }
    return "";
}

int soundVariantCount(SoundName name)
{
    switch (name) {
    case SOUND_CARROT_EATEN: return 4;    // the crunch, the most frequent sound of the game
    case SOUND_EAGLE_CRY: return 3;
    case SOUND_CARROT_GATHERED: return 3;
    case SOUND_BIRD_CHIRP: return 6;
    case SOUND_CRICKET_CHIRP: return 3;
    default: return 1;
    }
}

std::string soundVariantFileName(SoundName name, int variant)
{
    const std::string first = soundFileName(name);
    if (variant <= 0 || first.size() < 4)
        return first;
    return first.substr(0, first.size() - 4) + "_" + std::to_string(variant + 1) + ".wav";
}

SoundPlace soundPlace(SoundName name)
{
    switch (name) {
    case SOUND_EAGLE_CRY:
    case SOUND_EAGLE_RETREAT: return SoundPlace::EAGLE;
    case SOUND_WON:
    case SOUND_EATEN:
    case SOUND_STARVED:
    case SOUND_DAY_BED:
    case SOUND_NIGHT_BED: return SoundPlace::LISTENER;
    default: return SoundPlace::SKUNK;
    }
}

DistanceModel distanceModel(SoundPlace place)
{
    switch (place) {
    // The skunk is about the camera's distance away: heard at full level there.
    case SoundPlace::SKUNK: return DistanceModel{6.0f, 1.0f, 200.0f};
    // The eagle's voice fades by at most 6 dB however far the dive starts (its circle is 45
    // units wide at 30 up, dives start 30-190 units from the camera): the warning stays
    // the loudest sound of the game (docs/sound.md), while near and far still differ.
    case SoundPlace::EAGLE: return DistanceModel{30.0f, 1.0f, 60.0f};
    case SoundPlace::LISTENER: break;
    }
    return DistanceModel{1.0f, 0.0f, 1.0f};
}

float distanceGain(const DistanceModel& model, float distance)
{
    const float d = std::clamp(distance, model.referenceDistance, model.maxDistance);
    return model.referenceDistance / (model.referenceDistance + model.rolloff * (d - model.referenceDistance));
}

double steadyClockSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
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
    ownsDevice = true;
    return createContext(nullptr);
}

bool SoundSystem::open(ALCdevice_struct* outputDevice, const int* attributes)
{
    if (isOpen())
        return true;
    if (outputDevice == nullptr) {
        std::cerr << "SOUND UNAVAILABLE: no audio output device was given" << std::endl;
        return false;
    }
    device = outputDevice;
    ownsDevice = false;
    deviceName.clear();
    return createContext(attributes);
}

bool SoundSystem::createContext(const int* attributes)
{
    const char* openedName = alcGetString(device, ALC_DEVICE_SPECIFIER);
    if (openedName != nullptr)
        deviceName = openedName;
    context = alcCreateContext(device, attributes);
    if (context == nullptr || alcMakeContextCurrent(context) != ALC_TRUE) {
        const char* reason = alcGetString(device, alcGetError(device));
        std::cerr << "SOUND UNAVAILABLE: the audio device gave no context (" << (reason ? reason : "")
                  << ", device '" << deviceName << "')" << std::endl;
        if (context != nullptr)
            alcDestroyContext(context);
        context = nullptr;
        if (ownsDevice)
            alcCloseDevice(device);
        device = nullptr;
        return false;
    }

    // Sounds fade with distance from the reference distance on; no Doppler shift.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    alDopplerFactor(0.0f);

    // The ambience's beds play at the listener, unplaced; its chirps around the listener,
    // wherever the camera turns.
    unsigned int ambience[2] = {};
    alGenSources(2, ambience);
    dayBedSource = ambience[0];
    nightBedSource = ambience[1];
    for (unsigned int source : ambience) {
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
        alSourcei(source, AL_LOOPING, AL_TRUE);
    }
    chirpSources.resize(CHIRP_SOURCE_COUNT);
    alGenSources(CHIRP_SOURCE_COUNT, chirpSources.data());
    for (unsigned int source : chirpSources) {
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        setDistanceModel(source, CHIRP_DISTANCE);
    }
    // A play may be up to 1.5 dB louder than its file: OpenAL's own cap of a source's gain is 1.
    voices.resize(VOICE_COUNT);
    for (Voice& voice : voices) {
        alGenSources(1, &voice.source);
        alSourcef(voice.source, AL_MAX_GAIN, 2.0f);
    }
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        std::cerr << "SOUND UNAVAILABLE: the audio device gave no sources (" << alGetString(error) << ")" << std::endl;
        cleanup();
        return false;
    }
    return true;
}

void SoundSystem::loadSounds(const std::string& soundFolder)
{
    // The folder under the one that holds the game's data.
    const std::string folder = assetPath(soundFolder);
    if (!isOpen())
        return;
    for (int n = 0; n < SOUND_COUNT; ++n) {
        const SoundName name = static_cast<SoundName>(n);
        buffers[n].assign(static_cast<size_t>(soundVariantCount(name)), 0);
        for (int variant = 0; variant < soundVariantCount(name); ++variant) {
            const std::string path = folder + "/" + soundVariantFileName(name, variant);
            SoundSamples sound = readSoundFile(path);
            if (sound.samples.empty())
                continue;
            // OpenAL places only mono sounds; stereo plays as it is, at the listener.
            if (soundPlace(name) != SoundPlace::LISTENER)
                sound = mixedToMono(sound);
            unsigned int& buffer = buffers[n][static_cast<size_t>(variant)];
            alGenBuffers(1, &buffer);
            alBufferData(buffer, sound.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, sound.samples.data(),
                         static_cast<ALsizei>(sound.samples.size() * sizeof(int16_t)), sound.sampleRate);
            const ALenum error = alGetError();
            if (error != AL_NO_ERROR) {
                std::cerr << "ERROR in SoundSystem: OpenAL refused the sound '" << path << "': " << alGetString(error)
                          << std::endl;
                alDeleteBuffers(1, &buffer);
                buffer = 0;
            }
        }
    }
    alSourcei(dayBedSource, AL_BUFFER, static_cast<ALint>(buffers[SOUND_DAY_BED][0]));
    alSourcei(nightBedSource, AL_BUFFER, static_cast<ALint>(buffers[SOUND_NIGHT_BED][0]));
}

void SoundSystem::seedRandom(uint32_t seed)
{
    variation.reseed(seed);
    scheduler = AmbienceScheduler(seed + 1, soundVariantCount(SOUND_BIRD_CHIRP), soundVariantCount(SOUND_CRICKET_CHIRP));
}

void SoundSystem::startDay()
{
    if (!isOpen())
        return;
    for (Voice& voice : voices) {
        alSourceStop(voice.source);
        alSourcei(voice.source, AL_BUFFER, 0);
    }
    for (unsigned int source : chirpSources) {
        alSourceStop(source);
        alSourcei(source, AL_BUFFER, 0);
    }
    // Both beds from their start; the mix of the frame sets how loud each is. The chirps
    // start again with new crickets.
    const AmbienceMix dawn = ambienceMix(0.0f);
    alSourcef(dayBedSource, AL_GAIN, dawn.birds);
    alSourcef(nightBedSource, AL_GAIN, dawn.crickets);
    for (unsigned int source : {dayBedSource, nightBedSource}) {
        alSourceStop(source);
        alSourceRewind(source);
    }
    if (hasSound(SOUND_DAY_BED))
        alSourcePlay(dayBedSource);
    if (hasSound(SOUND_NIGHT_BED))
        alSourcePlay(nightBedSource);
    scheduler.restart();
    lastUpdate = clock();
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

void SoundSystem::placeVoice(const Voice& voice, const SoundScene& scene)
{
    switch (voice.place) {
    case SoundPlace::EAGLE: setPosition(voice.source, scene.eaglePosition); break;
    case SoundPlace::SKUNK: setPosition(voice.source, scene.skunkPosition); break;
    case SoundPlace::LISTENER: setPosition(voice.source, glm::vec3(0.0f)); break;
    }
}

void SoundSystem::play(SoundName name, const SoundScene& scene)
{
    if (name == SOUND_COUNT || !hasSound(name))
        return;
    // This play's variant, pitch and gain; a variant whose file failed gives way to the first.
    lastChoice = variation.choose(name, soundVariantCount(name));
    unsigned int buffer = buffers[name][static_cast<size_t>(lastChoice.variant)];
    if (buffer == 0)
        buffer = buffers[name][0];
    Voice& voice = freeVoice();
    voice.place = soundPlace(name);
    voice.startedAt = ++playCount;
    alSourcei(voice.source, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcei(voice.source, AL_SOURCE_RELATIVE, voice.place == SoundPlace::LISTENER ? AL_TRUE : AL_FALSE);
    setDistanceModel(voice.source, distanceModel(voice.place));
    alSourcef(voice.source, AL_PITCH, lastChoice.pitch);
    alSourcef(voice.source, AL_GAIN, dbToGain(lastChoice.gainDb));
    placeVoice(voice, scene);
    alSourcePlay(voice.source);
}

void SoundSystem::playChirps(float seconds, const AmbienceMix& mix)
{
    for (const Chirp& chirp : scheduler.advance(seconds, mix)) {
        const SoundName name = chirp.kind == ChirpKind::BIRD ? SOUND_BIRD_CHIRP : SOUND_CRICKET_CHIRP;
        const unsigned int buffer = buffers[name].empty() ? 0 : buffers[name][static_cast<size_t>(chirp.variant)];
        if (buffer == 0)
            continue;
        // Around the listener, a little above: ahead is -z, right is +x.
        const unsigned int source = chirpSources[nextChirpSource];
        nextChirpSource = (nextChirpSource + 1) % chirpSources.size();
        alSourceStop(source);
        alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
        setPosition(source, glm::vec3(std::sin(chirp.azimuth), 0.3f, -std::cos(chirp.azimuth)) * chirp.distance);
        alSourcef(source, AL_PITCH, chirp.pitch);
        alSourcef(source, AL_GAIN, chirp.gain);
        alSourcePlay(source);
    }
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
        placeVoice(voice, scene);

    // The frame's events in order; a new day silences what the old one left.
    for (const GameEvent& event : events) {
        if (event.type == GameEventType::DAY_STARTED) {
            startDay();
        } else if (enabled) {
            play(soundOfEvent(event), scene);
        }
    }

    const AmbienceMix mix = ambienceMix(scene.dayFraction);
    alSourcef(dayBedSource, AL_GAIN, mix.birds);
    alSourcef(nightBedSource, AL_GAIN, mix.crickets);

    // The chirps due since the last frame (none while sound is off).
    const double now = clock();
    const float elapsed = static_cast<float>(now - lastUpdate);
    lastUpdate = now;
    if (enabled && !held)
        playChirps(std::clamp(elapsed, 0.0f, MAX_CHIRP_STEP), mix);
}

void SoundSystem::setPaused(bool hold)
{
    if (!isOpen())
        return;
    held = hold;
    if (hold) {
        std::vector<unsigned int> sources = {dayBedSource, nightBedSource};
        sources.insert(sources.end(), chirpSources.begin(), chirpSources.end());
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
        lastUpdate = clock();   // no chirps owed for the pause
    }
}

void SoundSystem::setClock(std::function<double()> seconds)
{
    clock = seconds ? std::move(seconds) : std::function<double()>(steadyClockSeconds);
    lastUpdate = clock();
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
        if (!chirpSources.empty()) {
            alSourceStopv(static_cast<ALsizei>(chirpSources.size()), chirpSources.data());
            alDeleteSources(static_cast<ALsizei>(chirpSources.size()), chirpSources.data());
        }
        chirpSources.clear();
        nextChirpSource = 0;
        unsigned int ambience[2] = {dayBedSource, nightBedSource};
        alSourceStopv(2, ambience);
        alDeleteSources(2, ambience);
        dayBedSource = 0;
        nightBedSource = 0;
        for (std::vector<unsigned int>& variants : buffers) {
            for (unsigned int& buffer : variants)
                if (buffer != 0)
                    alDeleteBuffers(1, &buffer);
            variants.clear();
        }
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        context = nullptr;
    }
    if (device != nullptr) {
        if (ownsDevice)
            alcCloseDevice(device);
        device = nullptr;
        ownsDevice = false;
    }
}

void startSound()
{
    soundSystem = new SoundSystem();
    if (soundSystem->open()) {
        // Each run its own variations.
        soundSystem->seedRandom(static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
        soundSystem->loadSounds("../data/sounds");
        soundSystem->startDay();
    }
}
