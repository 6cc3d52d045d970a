// Sound: the audio device, the game's sounds and the sources that play them. Each frame it
// plays the frame's game events (the eagle's cry and retreat where the eagle is, the endings at
// the listener, every other sound at the skunk), each play a little different in variant, pitch
// and gain; keeps the day's ambience (a long stereo bed of the day crossfading into the night's
// with the sun, with single bird and cricket chirps placed around the listener) and puts the
// listener where the camera is. Makes no GL call and changes no game state. docs/sound.md has
// the mix plan. Owns the OpenAL context, one buffer per sound file and every source, and the
// device it opened itself (a device handed to it stays its opener's); cleanup releases them all
// while the device is open (the destructor calls it when nobody did).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "sound/AmbienceMix.h"
#include "sound/AmbienceScheduler.h"
#include "sound/GainRamp.h"
#include "sound/SoundVariation.h"

struct GameEvent;
struct ALCdevice_struct;    // OpenAL's ALCdevice
struct ALCcontext_struct;   // OpenAL's ALCcontext

enum SoundName : int {
    SOUND_CARROT_GATHERED,
    SOUND_CARROT_EATEN,
    SOUND_EAGLE_CRY,
    SOUND_EAGLE_RETREAT,
    SOUND_SPRAY,
    SOUND_SPRINT,
    SOUND_WON,
    SOUND_EATEN,
    SOUND_STARVED,
    SOUND_DAY_BED,         // ambience loop of the morning and the day: a field breeze, stereo
    SOUND_NIGHT_BED,       // ambience loop of the evening and the night: a stiller air, stereo
    SOUND_BIRD_CHIRP,      // one bird's call, placed around the listener by day
    SOUND_CRICKET_CHIRP,   // one cricket's chirp, placed around the listener by night
    SOUND_COUNT
};

// The file of a sound's first variant under the sound folder, e.g. "eagle_cry.wav".
const char* soundFileName(SoundName name);
// How many generated variants a sound has, and the file of each: the first is
// soundFileName's, the others add "_2", "_3", ... before ".wav".
int soundVariantCount(SoundName name);
std::string soundVariantFileName(SoundName name, int variant);

// Where a sound is heard: at the listener (stereo files, no direction, the endings and the
// ambience's beds), at the skunk, or at the eagle.
enum class SoundPlace : int { LISTENER, SKUNK, EAGLE };
SoundPlace soundPlace(SoundName name);

// How a placed sound fades with distance: OpenAL's clamped inverse distance, full level up to
// the reference distance, reference / (reference + rolloff (d - reference)) beyond, and no
// further fall past the max distance.
struct DistanceModel {
    float referenceDistance;   // world units
    float rolloff;
    float maxDistance;         // world units
};
DistanceModel distanceModel(SoundPlace place);
// The whole mix's level over the generated files' own, dB: every source's gain carries it.
const float MIX_GAIN_DB = 3.0f;

// The gain the model gives at a distance (world units), 0..1.
float distanceGain(const DistanceModel& model, float distance);

// The sound a game event plays; SOUND_COUNT for an event that plays none (a new day).
SoundName soundOfEvent(const GameEvent& event);

// std::chrono::steady_clock's time in seconds: the sound's own clock in the game.
double steadyClockSeconds();

// What the sound needs of a frame.
struct SoundScene {
    glm::mat4 cameraPose = glm::mat4(1.0f);   // camera -> world: the listener's place and facing
    glm::vec3 skunkPosition = glm::vec3(0.0f);   // world
    glm::vec3 eaglePosition = glm::vec3(0.0f);   // world
    float dayFraction = 0.0f;                 // 0 at dawn .. 1 at the end of the night
    bool enabled = true;                      // false: silence (the M command)
};

class SoundSystem {
public:
    SoundSystem() = default;
    ~SoundSystem();
    SoundSystem(const SoundSystem&) = delete;
    SoundSystem& operator=(const SoundSystem&) = delete;

    // Opens the default output device and its context and makes the sources. Without a device
    // prints one line, "SOUND UNAVAILABLE: <reason>" with the reason in words (no output device
    // found, the device refused to open or to mix, sound switched off for the library), and
    // returns false; every later call then does nothing. What the audio libraries
    // print while OpenAL probes for a device is silenced; OpenAL's errors after that are not.
    bool open();
    // Opens on a device the caller opened and keeps open until after cleanup, such as OpenAL
    // Soft's loopback device that the sound tests render on demand; `attributes` are the
    // context's, zero-terminated (a loopback device takes its output format there), or null.
    // Without a device or a context prints one "SOUND UNAVAILABLE: " line and returns false.
    bool open(ALCdevice_struct* outputDevice, const int* attributes);
    bool isOpen() const { return context != nullptr; }

    // One buffer per sound file of the folder (e.g. "../data/sounds"); a missing or damaged
    // file prints its one ERROR line and that sound stays silent.
    void loadSounds(const std::string& folder);
    bool hasSound(SoundName name) const { return !buffers[name].empty() && buffers[name][0] != 0; }

    // Starts the random choices (variants, pitch, gain, chirps) from a seed: the same seed
    // plays a run the same way.
    void seedRandom(uint32_t seed);
    // The variant, pitch and gain of the last one-shot played.
    const PlayChoice& lastPlay() const { return lastChoice; }

    // A new day: every sound still playing fades out and stops, and the ambience starts from
    // its beginning, fading in (while paused: on resume).
    void startDay();

    // Plays the frame's events and follows the scene: listener, sources that follow the
    // eagle or the skunk, the ambience's mix, on or off. A device lost meanwhile (unplugged)
    // prints one "SOUND UNAVAILABLE: " line and the game goes on silent.
    void update(const std::vector<GameEvent>& events, const SoundScene& scene);

    // The paused game's sounds fade out and hold where they are, and fade in again from there
    // on resume; nothing else sounds while paused.
    void setPaused(bool hold);

    // The player's volumes, 0..1 each, over the mix (whose balance stays): master as the
    // listener's gain, effects and ambience as their groups' gains on every source, at once.
    void setVolumes(float master, float effects, float ambience);
    float masterGain() const { return masterVolume; }

    // The sound's own clock, seconds from any fixed start: read at each update, at a new day
    // and on resume, and the chirps are placed by the time it moved between updates. The game
    // keeps real time (steadyClockSeconds); a test that renders the mix on a loopback device
    // hands its rendered time, so the chirps keep the pace of the samples and not the wall's.
    // Its time now becomes the last update's; a null clock is the real one.
    void setClock(std::function<double()> seconds);

    // Releases every source and buffer, the context and the device.
    void cleanup();

private:
    // What a fading source does once its gain has reached silence.
    enum class Fade : int { NONE, STOP, PAUSE };
    // A source with its gain: its group's gain x its ramp x its own level.
    struct Voice {
        unsigned int source = 0;
        SoundPlace place = SoundPlace::SKUNK;
        unsigned long startedAt = 0;   // the play count when it started: the oldest is reused first
        bool ambience = false;         // of the ambience's group (beds, chirps), else the effects'
        float level = 1.0f;            // this play's own gain: its variation, a chirp's or a bed's share
        GainRamp ramp;                 // 0..1, the click-free fades
        Fade fade = Fade::NONE;
        double silentSince = -1.0;     // a fade's: when OpenAL was handed its silence (clock), or -1
        bool held = false;             // paused by a pause, played again on resume
        bool ending = false;           // an ending: the ambience ducks under it
    };

    void play(SoundName name, const SoundScene& scene);
    void playChirps(float seconds, const AmbienceMix& mix);
    void placeVoice(const Voice& voice, const SoundScene& scene);
    // A source of the pool to play on: a silent one; when `active` of them sound already, the
    // oldest fades out to make room.
    Voice& freeVoice(std::vector<Voice>& pool, size_t active);
    bool busy(unsigned int source) const;
    void fadeOut(Voice& voice, Fade fade);
    void startBed(int bed);
    void applyGain(const Voice& voice, double now) const;
    // Every source's gain for now, and the fades that reached silence stopped or paused.
    void followRamps();
    bool createContext(const int* attributes);
    std::vector<Voice*> allVoices();

    ALCdevice_struct* device = nullptr;
    bool ownsDevice = false;   // opened by open(), closed by cleanup; else the caller's
    ALCcontext_struct* context = nullptr;
    std::vector<unsigned int> buffers[SOUND_COUNT];   // one per variant; 0 where a file failed
    // The beds, two sources each (day 0, 1; night 2, 3): a new day's bed fades in on one while
    // the old day's fades out on the other.
    std::vector<Voice> beds;
    int activeBed[2] = {0, 2};
    std::vector<Voice> voices;
    std::vector<Voice> chirps;
    unsigned long playCount = 0;
    bool enabled = true;
    bool held = false;                       // paused: nothing new sounds, no chirp is placed
    bool bedsOnResume = false;               // a new day began while paused: its beds start on resume
    AmbienceMix bedMix{1.0f, 0.0f};          // the beds' shares of the last update
    GainRamp duck;                           // the ambience under an ending: 1, or 6 dB down
    // The player's volumes (setVolumes): master as the listener's gain, the groups' gains (the
    // effects', the ambience's) over every source of the group; 1 by default.
    float masterVolume = 1.0f;
    float effectsGain = 1.0f;
    float ambienceGain = 1.0f;
    glm::vec3 listenerAt = glm::vec3(0.0f);   // world: the chirps are placed around it
    std::string deviceName;
    SoundVariation variation;
    AmbienceScheduler scheduler{1, soundVariantCount(SOUND_BIRD_CHIRP), soundVariantCount(SOUND_CRICKET_CHIRP)};
    PlayChoice lastChoice;
    std::function<double()> clock = steadyClockSeconds;   // seconds; see setClock
    double lastUpdate = 0.0;   // the clock's time at the last update, new day or resume (seconds)
};

// Makes the global soundSystem, opens it, loads "../data/sounds" and starts the first day.
void startSound();
