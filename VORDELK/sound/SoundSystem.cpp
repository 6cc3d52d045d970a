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

const size_t VOICE_COUNT = 8;         // one-shot sounds that can play at once
const size_t CHIRP_SOURCE_COUNT = 6;  // chirps that can sound at once
// Sources beyond those, for the sounds that fade out while their successors start.
const size_t SPARE_SOURCES = 4;
// A fade's silence is handed to OpenAL at an update; OpenAL Soft takes it at its next mixing
// block and slides the gain across that block (about 23 ms at its usual 1024 frames), so the
// stop or pause waits this much longer, until the silence is surely in the output.
const double FADE_SETTLE = 0.05;   // seconds
// The ambience under an ending: 6 dB down, over a quarter of a second either way.
const float ENDING_DUCK = 0.5f;
const float DUCK_SECONDS = 0.25f;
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

// The whole mix's level over the files' own: the files keep their groups' distances and their
// headroom, and the mix is lifted to a listening level in OpenAL's float mix, where a mono
// source spread over two channels has room the file has not. Not the listener's gain (that is
// the master volume's) nor a group's (the effects' and the ambience's volumes).
const float MIX_GAIN = dbToGain(MIX_GAIN_DB);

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
    // The eagle's voice fades by at most 3.5 dB however far the dive starts (its circle is 45
    // units wide at 30 up, dives start 30-190 units from the camera): the warning stays
    // the loudest sound of the game (docs/sound.md), while near and far still differ.
    case SoundPlace::EAGLE: return DistanceModel{30.0f, 1.0f, 45.0f};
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
    // came of it, in words. From then on OpenAL's own errors reach the console.
    std::cerr.flush();
    const int console = dup(STDERR_FILENO);
    const int nowhere = ::open("/dev/null", O_WRONLY);
    if (console >= 0 && nowhere >= 0)
        dup2(nowhere, STDERR_FILENO);
    // The outputs OpenAL Soft's drivers can name (its plain list always names the library
    // itself): none means no card, sound server or audio library answered.
    const bool listsAll = alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT") == ALC_TRUE;
    const char* outputs = alcGetString(nullptr, listsAll ? ALC_ALL_DEVICES_SPECIFIER : ALC_DEVICE_SPECIFIER);
    const char* defaultName = alcGetString(nullptr, listsAll ? ALC_DEFAULT_ALL_DEVICES_SPECIFIER : ALC_DEFAULT_DEVICE_SPECIFIER);
    deviceName = defaultName != nullptr ? defaultName : "";
    const bool anyOutput = outputs != nullptr && outputs[0] != '\0';
    device = anyOutput ? alcOpenDevice(nullptr) : nullptr;
    if (console >= 0 && nowhere >= 0)
        dup2(console, STDERR_FILENO);
    if (nowhere >= 0)
        close(nowhere);
    if (console >= 0)
        close(console);
    if (device == nullptr) {
        // OpenAL's own error code says little (an output it cannot open reads "Out of Memory"):
        // what is known is whether there was any output to open.
        if (!anyOutput)
            std::cerr << "SOUND UNAVAILABLE: no audio output device was found (no sound card, sound server or "
                         "audio library answered)" << std::endl;
        else
            std::cerr << "SOUND UNAVAILABLE: the audio output device '" << deviceName
                      << "' could not be opened (no sound card answered, or another program holds it)" << std::endl;
        return false;
    }
    ownsDevice = true;
    // The mix's rare overs (a near cry to one side over a crunch and an ending) are limited by
    // OpenAL Soft's own output limiter rather than clipped, asked for where the library has it.
    if (alcIsExtensionPresent(device, "ALC_SOFT_output_limiter") == ALC_TRUE) {
        const int limited[] = {ALC_OUTPUT_LIMITER_SOFT, ALC_TRUE, 0};
        return createContext(limited);
    }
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
        std::cerr << "SOUND UNAVAILABLE: the audio output device '" << deviceName
                  << "' refused to mix for the game (it took none of the output formats asked for)" << std::endl;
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

    // The ambience's beds play at the listener, unplaced; its chirps in the world around the
    // listener, so they stay where they are when the camera turns. The voices and the chirps
    // have spare sources, for the ones fading out while their successors start.
    beds.resize(4);
    voices.resize(VOICE_COUNT + SPARE_SOURCES);
    chirps.resize(CHIRP_SOURCE_COUNT + SPARE_SOURCES);
    for (Voice* voice : allVoices()) {
        alGenSources(1, &voice->source);
        voice->ramp.set(1.0f);
    }
    for (Voice& bed : beds) {
        bed.ambience = true;
        bed.place = SoundPlace::LISTENER;
        alSourcei(bed.source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(bed.source, AL_POSITION, 0.0f, 0.0f, 0.0f);
        alSourcei(bed.source, AL_LOOPING, AL_TRUE);
    }
    for (Voice& chirp : chirps) {
        chirp.ambience = true;
        alSourcei(chirp.source, AL_SOURCE_RELATIVE, AL_FALSE);
        setDistanceModel(chirp.source, CHIRP_DISTANCE);
    }
    // A play may be up to 1.5 dB louder than its file and the mix is lifted over the files:
    // OpenAL's own cap of a source's gain is 1.
    for (Voice* voice : allVoices())
        alSourcef(voice->source, AL_MAX_GAIN, 2.0f);
    duck.set(1.0f);
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        std::cerr << "SOUND UNAVAILABLE: the audio output device '" << deviceName
                  << "' gave too few sources for the game's sounds" << std::endl;
        cleanup();
        return false;
    }
    return true;
}

std::vector<SoundSystem::Voice*> SoundSystem::allVoices()
{
    std::vector<Voice*> all;
    for (std::vector<Voice>* pool : {&beds, &voices, &chirps})
        for (Voice& voice : *pool) all.push_back(&voice);
    return all;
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
    for (size_t b = 0; b < beds.size(); ++b)
        alSourcei(beds[b].source, AL_BUFFER, static_cast<ALint>(buffers[b < 2 ? SOUND_DAY_BED : SOUND_NIGHT_BED][0]));
}

void SoundSystem::seedRandom(uint32_t seed)
{
    variation.reseed(seed);
    scheduler = AmbienceScheduler(seed + 1, soundVariantCount(SOUND_BIRD_CHIRP), soundVariantCount(SOUND_CRICKET_CHIRP));
}

bool SoundSystem::busy(unsigned int source) const
{
    ALint state = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING || state == AL_PAUSED;
}

void SoundSystem::fadeOut(Voice& voice, Fade fade)
{
    ALint state = AL_STOPPED;
    alGetSourcei(voice.source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING) {
        // Silent already (held by a pause, or over): a stop ends it at once, a pause leaves it.
        if (fade == Fade::STOP) {
            alSourceStop(voice.source);
            voice.held = false;
            voice.fade = Fade::NONE;
            voice.silentSince = -1.0;
        }
        return;
    }
    // A stop outranks a pause that is still fading.
    if (voice.fade == Fade::STOP)
        return;
    if (voice.fade == Fade::NONE) {
        voice.ramp.to(0.0f, clock());
        voice.silentSince = -1.0;
    }
    voice.fade = fade;
}

void SoundSystem::applyGain(const Voice& voice, double now) const
{
    const float group = voice.ambience ? ambienceGain * duck.at(now) : effectsGain;
    alSourcef(voice.source, AL_GAIN, MIX_GAIN * group * voice.ramp.at(now) * voice.level);
}

void SoundSystem::followRamps()
{
    const double now = clock();
    // The ambience ducks while an ending sounds.
    bool ending = false;
    for (const Voice& voice : voices)
        ending = ending || (voice.ending && voice.fade == Fade::NONE && busy(voice.source));
    const float duckTarget = ending ? ENDING_DUCK : 1.0f;
    if (duck.target() != duckTarget)
        duck.to(duckTarget, now, DUCK_SECONDS);
    for (Voice* voice : allVoices()) {
        applyGain(*voice, now);
        if (voice->fade == Fade::NONE || voice->ramp.at(now) > 0.0f)
            continue;
        // Silent now: a frame may have taken longer than the whole ramp, so the silence is
        // first handed over, and the source stops or pauses only once OpenAL has mixed it.
        if (voice->silentSince < 0.0) {
            voice->silentSince = now;
        } else if (now >= voice->silentSince + FADE_SETTLE) {
            ALint state = AL_STOPPED;
            alGetSourcei(voice->source, AL_SOURCE_STATE, &state);
            if (voice->fade == Fade::STOP) {
                alSourceStop(voice->source);
            } else if (state == AL_PLAYING) {
                // (A sound that ended during its fade is not held: the resume would start it
                // again from its beginning.)
                alSourcePause(voice->source);
                voice->held = true;
            }
            voice->fade = Fade::NONE;
            voice->silentSince = -1.0;
        }
    }
}

void SoundSystem::startBed(int bed)
{
    // The other of the bed's two sources, from its start, fading in; the old day's fades out.
    const int first = bed * 2;
    Voice& old = beds[static_cast<size_t>(activeBed[bed])];
    fadeOut(old, Fade::STOP);
    const int next = activeBed[bed] == first ? first + 1 : first;
    Voice& voice = beds[static_cast<size_t>(next)];
    activeBed[bed] = next;
    if (!hasSound(bed == 0 ? SOUND_DAY_BED : SOUND_NIGHT_BED))
        return;
    alSourceStop(voice.source);
    alSourceRewind(voice.source);
    voice.fade = Fade::NONE;
    voice.silentSince = -1.0;
    voice.held = false;
    voice.level = bed == 0 ? bedMix.birds : bedMix.crickets;
    voice.ramp.set(0.0f);
    voice.ramp.to(1.0f, clock());
    applyGain(voice, clock());
    alSourcePlay(voice.source);
}

void SoundSystem::startDay()
{
    if (!isOpen())
        return;
    // Whatever the ended day still plays fades out; a sound held by a pause is silent
    // already and simply stops.
    for (std::vector<Voice>* pool : {&voices, &chirps})
        for (Voice& voice : *pool) fadeOut(voice, Fade::STOP);
    // Both beds from their start; the mix of the frame sets how loud each is. The chirps
    // start again with new crickets. While paused the new day's beds wait for the resume.
    bedMix = ambienceMix(0.0f);
    if (held) {
        for (Voice& bed : beds) fadeOut(bed, Fade::STOP);
        bedsOnResume = true;
    } else {
        startBed(0);
        startBed(1);
    }
    scheduler.restart();
    lastUpdate = clock();
}

SoundSystem::Voice& SoundSystem::freeVoice(std::vector<Voice>& pool, size_t active)
{
    // The sounding ones (not fading), and the oldest of them.
    size_t sounding = 0;
    Voice* oldest = nullptr;
    for (Voice& voice : pool) {
        if (voice.fade != Fade::NONE || !busy(voice.source))
            continue;
        ++sounding;
        if (oldest == nullptr || voice.startedAt < oldest->startedAt)
            oldest = &voice;
    }
    if (sounding >= active && oldest != nullptr)
        fadeOut(*oldest, Fade::STOP);
    for (Voice& voice : pool)
        if (voice.fade == Fade::NONE && !busy(voice.source))
            return voice;
    // Every spare still fading out (a burst of plays within a fade's time): the one that began
    // fading first is all but silent; it ends now.
    Voice* quietest = nullptr;
    for (Voice& voice : pool)
        if (voice.fade == Fade::STOP && (quietest == nullptr || voice.ramp.endsAt() < quietest->ramp.endsAt()))
            quietest = &voice;
    Voice& taken = quietest != nullptr ? *quietest : pool.front();
    alSourceStop(taken.source);
    taken.fade = Fade::NONE;
    taken.silentSince = -1.0;
    taken.held = false;
    return taken;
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
    // The endings keep their written pitch (they are in a key).
    const bool ending = name == SOUND_WON || name == SOUND_EATEN || name == SOUND_STARVED;
    lastChoice = variation.choose(name, soundVariantCount(name), ending ? 0.0f : PITCH_SPREAD);
    unsigned int buffer = buffers[name][static_cast<size_t>(lastChoice.variant)];
    if (buffer == 0)
        buffer = buffers[name][0];
    Voice& voice = freeVoice(voices, VOICE_COUNT);
    voice.place = soundPlace(name);
    voice.startedAt = ++playCount;
    voice.ending = ending;
    voice.level = dbToGain(lastChoice.gainDb);
    // Every file starts from its own silence: no fade in.
    voice.ramp.set(1.0f);
    alSourcei(voice.source, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcei(voice.source, AL_SOURCE_RELATIVE, voice.place == SoundPlace::LISTENER ? AL_TRUE : AL_FALSE);
    setDistanceModel(voice.source, distanceModel(voice.place));
    alSourcef(voice.source, AL_PITCH, lastChoice.pitch);
    applyGain(voice, clock());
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
        // In the world around where the listener stands, a little above: azimuth 0 is the
        // world's -z, +pi/2 its +x. The camera's turn does not move it.
        Voice& voice = freeVoice(chirps, CHIRP_SOURCE_COUNT);
        voice.startedAt = ++playCount;
        voice.level = chirp.gain;
        voice.ramp.set(1.0f);
        alSourcei(voice.source, AL_BUFFER, static_cast<ALint>(buffer));
        setPosition(voice.source,
                    listenerAt + glm::vec3(std::sin(chirp.azimuth), 0.3f, -std::cos(chirp.azimuth)) * chirp.distance);
        alSourcef(voice.source, AL_PITCH, chirp.pitch);
        applyGain(voice, clock());
        alSourcePlay(voice.source);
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
    listenerAt = at;
    alListener3f(AL_POSITION, at.x, at.y, at.z);
    const float orientation[6] = {forward.x, forward.y, forward.z, up.x, up.y, up.z};
    alListenerfv(AL_ORIENTATION, orientation);
    enabled = scene.enabled;
    alListenerf(AL_GAIN, enabled ? masterVolume : 0.0f);

    // Voices already playing follow what made them.
    for (Voice& voice : voices)
        placeVoice(voice, scene);

    // The frame's events in order; a new day silences what the old one left.
    for (const GameEvent& event : events) {
        if (event.type == GameEventType::DAY_STARTED) {
            startDay();
        } else if (enabled && !held) {
            play(soundOfEvent(event), scene);
        }
    }

    // The beds' shares of the day's mix, on top of their fades.
    bedMix = ambienceMix(scene.dayFraction);
    beds[static_cast<size_t>(activeBed[0])].level = bedMix.birds;
    beds[static_cast<size_t>(activeBed[1])].level = bedMix.crickets;

    // The chirps due since the last frame (none while sound is off).
    const double now = clock();
    const float elapsed = static_cast<float>(now - lastUpdate);
    lastUpdate = now;
    if (enabled && !held)
        playChirps(std::clamp(elapsed, 0.0f, MAX_CHIRP_STEP), bedMix);
    followRamps();
}

void SoundSystem::setVolumes(float master, float effects, float ambience)
{
    masterVolume = std::clamp(master, 0.0f, 1.0f);
    effectsGain = std::clamp(effects, 0.0f, 1.0f);
    ambienceGain = std::clamp(ambience, 0.0f, 1.0f);
    // Every source takes its group's new gain at once, over its fade and its own level.
    if (isOpen()) {
        const double now = clock();
        for (Voice* voice : allVoices())
            applyGain(*voice, now);
    }
    if (isOpen())
        alListenerf(AL_GAIN, enabled ? masterVolume : 0.0f);
}

void SoundSystem::setPaused(bool hold)
{
    if (!isOpen() || hold == held)
        return;
    held = hold;
    const double now = clock();
    if (hold) {
        for (Voice* voice : allVoices())
            fadeOut(*voice, Fade::PAUSE);
    } else {
        // What the pause held fades in again from where it stopped; a pause still fading
        // turns back; a day begun during the pause starts its beds now.
        for (Voice* voice : allVoices()) {
            if (voice->fade == Fade::PAUSE) {
                voice->fade = Fade::NONE;
                voice->silentSince = -1.0;
                voice->ramp.to(1.0f, now);
            } else if (voice->held) {
                voice->held = false;
                voice->ramp.set(0.0f);
                voice->ramp.to(1.0f, now);
                applyGain(*voice, now);
                alSourcePlay(voice->source);
            }
        }
        if (bedsOnResume) {
            bedsOnResume = false;
            startBed(0);
            startBed(1);
        }
        lastUpdate = now;   // no chirps owed for the pause
    }
    followRamps();
}

void SoundSystem::setClock(std::function<double()> seconds)
{
    clock = seconds ? std::move(seconds) : std::function<double()>(steadyClockSeconds);
    lastUpdate = clock();
}

void SoundSystem::cleanup()
{
    if (context != nullptr) {
        for (Voice* voice : allVoices()) {
            alSourceStop(voice->source);
            alDeleteSources(1, &voice->source);
        }
        beds.clear();
        voices.clear();
        chirps.clear();
        activeBed[0] = 0;
        activeBed[1] = 2;
        held = false;
        bedsOnResume = false;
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
